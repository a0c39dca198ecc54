// The replay code: what goes in comes out, any damage is caught, and every refusal says why.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "game/replay/replay_code.h"
#include "support/cli.h"

namespace {

using game::replay::decode;
using game::replay::encode;
using game::replay::kMaxCodeChars;
using game::replay::kMaxSteps;
using game::replay::kRulesVersion;
using game::replay::putVarint;
using game::replay::Replay;
using game::replay::SeedOrigin;
using game::replay::tryEncode;
using Bytes = std::vector<std::uint8_t>;
using V = engine::Vec2i;

// A walk of n steps that turns the way a player does: runs of a few steps, some U-turns.
std::vector<V> walk(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<V> steps;
    V d{0, 1};
    for (int i = 0; i < n; ++i) {
        // About one step in five turns, by a quarter either way: {0, 1} becomes {-1, 0} or {1, 0}.
        // A quarter turn can't reverse the direction, so every walk is one the encoder accepts; a
        // step straight back would make it throw. The test comes before the push, so the very
        // first step may already be a turn.
        if (rng() % 5 == 0) d = rng() % 2 ? V{-d.y, d.x} : V{d.y, -d.x};
        steps.push_back(d);
    }
    // The same seed draws the same numbers, so a shorter walk is the beginning of a longer one.
    // The search for the longest code that fits counts on this.
    return steps;
}

// A finished game with a board and no fingerprint, which makes it a format 1 replay. Tests change
// single fields from here, so a refusal can be traced to the field they changed.
Replay sample(const std::string& map, int steps, unsigned seed) {
    Replay r;
    r.map = map;
    r.board = 0xbeef;
    // The XOR keeps the high bits set, so the seed needs its full 64 bits on the way through the
    // code, and gives each test seed its own value: 1 makes the last digits 3211.
    r.seed = 0xfedcba9876543210ULL ^ seed;
    r.score = 123;
    r.over = true;
    r.steps = walk(steps, seed);
    return r;
}

TEST(ReplayCode, WhatIsEncodedDecodesUnchanged) {
    struct Case {
        const char* name;
        Replay r;
    };
    Replay empty;
    // The map is the one field that must be set even for a game without steps, since the encoder
    // refuses a map it doesn't know.
    empty.map = "MapEasy";
    Replay firstStepTurns = sample("MapHard", 3, 1);
    firstStepTurns.steps = {{-1, 0}, {0, -1}, {1, 0}};  // left, then a U-turn to the right side
    Replay expiries = sample("MapUltra", 400, 2);
    expiries.expiries = {0, 0, 17, 399, 400};  // before the first step, twice at once, after the last
    Replay adFree = sample("GameManager", 50, 3);
    adFree.adFree = true;
    adFree.over = false;
    // The largest seed there is, so that a seed cut to fewer bits would show in the comparison.
    adFree.seed = ~0ULL;
    const Case cases[] = {
        {"no step at all", empty},
        {"turns from the first step", firstStepTurns},
        {"rainbow times at both ends", expiries},
        {"the ad-free edition, left unfinished", adFree},
        {"a long game", sample("MapEasy", 20000, 4)},
    };
    for (const auto& c : cases) {
        const std::string code = encode(c.r);
        // These characters need no escaping in a link's fragment or on a command line. The cast is
        // needed because isalnum is undefined for a negative char.
        for (const char ch : code)
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_')
                << c.name << ": " << code;
        // The assertion has to come before the dereference below: on a refusal there is no replay
        // to read, only the error.
        const auto back = decode(code);
        ASSERT_TRUE(back.replay) << c.name << ": " << back.error;
        EXPECT_EQ(*back.replay, c.r) << c.name;
    }
}

TEST(ReplayCode, StraightRunsCostLittle) {
    // A game's turns are what it costs: 2,000 steps in long straight runs take a fraction of
    // what a random walk of as many steps needs.
    Replay straight = sample("MapEasy", 0, 5);
    // Twenty runs of 100 steps, by turns {0, 1} and {1, 0}: steps 0 to 99 go one way, 100 to 199
    // the other. That is 19 turns, none of them a reversal, where the random walk turns about 400
    // times.
    for (int i = 0; i < 2000; ++i) straight.steps.push_back((i / 100) % 2 ? V{1, 0} : V{0, 1});
    // Both replays come from seed 5 and have the same number of steps, so their headers are equal
    // and the difference in size is all steering. Multiplying by 3 asks for less than a third
    // without rounding.
    EXPECT_LT(encode(straight).size() * 3, encode(sample("MapEasy", 2000, 5)).size());
}

TEST(ReplayCode, AnyChangedOrMissingCharacterIsCaught) {
    const std::string code = encode(sample("MapHard", 300, 6));
    // Each position is used twice: as the one letter changed and as the length the code is cut to.
    // At 0 the cut leaves an empty string.
    for (std::size_t i = 0; i < code.size(); ++i) {
        std::string bad = code;
        // An 'A' has to become something else, or nothing would have changed. Both letters are in
        // the code's alphabet, so the refusal can't come from a foreign character.
        bad[i] = bad[i] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(decode(bad).replay) << "a change at " << i << " went through";
        EXPECT_FALSE(decode(code.substr(0, i)).replay) << "cut to " << i << " went through";
    }
}

TEST(ReplayCode, BadInputIsRefusedWithItsReason) {
    Replay otherRules = sample("MapHard", 10, 7);
    // Encoding accepts a replay of other rules and writes their version down; it is decoding that
    // turns it away.
    otherRules.rules = game::replay::kRulesVersion + 1;
    std::mt19937 rng(8);
    std::string noise(3000, '\0');
    // The generator has a fixed seed, so these are the same 3,000 bytes in every run and the
    // expected reason stays stable.
    for (auto& ch : noise) ch = static_cast<char>(rng());
    // Every letter is in the alphabet, 5,000 is below the length limit, and a multiple of 4 leaves
    // no spare bits. The text therefore gets as far as the checksum, which is the check meant
    // here.
    std::string letters(5000, 'Q');
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"nothing", "", "no replay code given"},
        {"blanks", " \n\t", "no replay code given"},
        {"a link cut before its code", "https://example.org/#r=", "no replay code given"},
        {"another rules version", encode(otherRules), "rules version " + std::to_string(otherRules.rules)},
        {"a code cut short", encode(sample("MapHard", 10, 9)).substr(0, 12), "cut short"},
        {"a letter outside the code's alphabet", "AQEJt9YD+QAJAAAAAAAAABS28FU", "+ at position 9"},
        {"random bytes", noise, "not a replay code"},
        {"well-formed letters of no replay", letters, "checksum"},
        {"10 MB of text", std::string(10 << 20, 'x'), "too long"},
    };
    for (const auto& c : cases) {
        const auto d = decode(c.text);
        EXPECT_FALSE(d.replay) << c.name;
        // The reason is looked for as a part of the message, so the words around it may change
        // without breaking the test.
        EXPECT_NE(d.error.find(c.reason), std::string::npos) << c.name << ": " << d.error;
        EXPECT_EQ(d.error.find('\n'), std::string::npos) << c.name << ": one line";
    }
}

TEST(ReplayCode, ALinkOrALineAroundTheCodeIsRead) {
    const Replay r = sample("MapUltra", 40, 10);
    const std::string code = encode(r);
    // A whole link, a line pasted with blanks and a Windows line end, and the bare fragment must
    // all give the same replay.
    for (const std::string& text : {"https://snake.example/#r=" + code, "  " + code + "\r\n", "#r=" + code}) {
        const auto d = decode(text);
        ASSERT_TRUE(d.replay) << text << ": " << d.error;
        EXPECT_EQ(*d.replay, r);
    }
}

TEST(ReplayCode, WhatTheRulesCannotMakeIsNotEncoded) {
    Replay reverse = sample("MapEasy", 0, 11);
    // The second step goes straight back on the first, which no snake can do. The codec has no way
    // to write it, so the encoder must throw rather than write some other turn.
    reverse.steps = {{0, 1}, {0, -1}};
    Replay unknown = sample("MapEasy", 3, 11);
    unknown.map = "MapNowhere";
    Replay late = sample("MapEasy", 3, 11);
    // Three steps allow the times 0 to 3, where 3 means after the last step, so 4 is the first one
    // out of range.
    late.expiries = {4};
    for (const Replay& r : {reverse, unknown, late}) EXPECT_THROW(encode(r), std::invalid_argument);
}

// A body written field by field with the codec's own varints, for codes its encoder never makes.
struct Forge {
    // The body as written so far, without a checksum. The writers below append to it and return
    // the object, so that fields can be chained in the order of the format.
    Bytes b;
    Forge& byte(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Forge& varint(std::uint64_t v) {
        putVarint(b, v);
        return *this;
    }
    // Eight bytes, lowest first, whatever the value: 5 becomes 05 and seven zeros. Format 2 stores
    // its fingerprint this way and not as a varint.
    Forge& fixed64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Appends the bytes as they are, with no length before them. This lets a test put in a varint
    // that putVarint would not write.
    Forge& bytes(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // Format 1 up to the rainbow times' count, for a free game of `steps` steps on board 0xbeef.
    static Forge boardHeader(std::uint64_t steps, std::uint64_t expiries = 0, std::uint8_t flags = 8) {
        // The chain ends in a reference to a temporary, so a plain return would copy the body; the
        // move takes it over before the temporary is gone. The order of the fields is the format:
        // version of the format, rules, flags, board, seed, score, steps, rainbow times.
        return std::move(Forge{}
                             .byte(1)
                             .varint(kRulesVersion)
                             .byte(flags)
                             .varint(0xbeef)
                             .varint(99)
                             .varint(7)
                             .varint(steps)
                             .varint(expiries));
    }
    // Sealing the forged body gives it a valid checksum. Without that every forged code would be
    // refused as damaged and the check of the field in question would not be reached.
    std::string code() const { return game::replay::seal(b); }
};

// The range coder's bytes for these steps, cut from the body the encoder writes.
Bytes steering(const std::vector<V>& steps) {
    // All but the map and the steps keep their defaults, so the header is mostly zeros and can be
    // written out again below. With no rainbow times, the coder's bytes follow it directly.
    Replay r;
    r.map = "MapEasy";
    r.steps = steps;
    const Bytes body = game::replay::encodeBody(r);
    const Bytes header =
        Forge{}.byte(1).varint(kRulesVersion).byte(0).varint(0).varint(0).varint(0).varint(steps.size()).varint(0).b;
    // The cut below relies on this header's length, which varies: 10 steps take one varint byte,
    // 300 take two. If the format's layout changes, this reports it instead of letting the tests
    // forge codes from bytes cut in the wrong place.
    EXPECT_TRUE(std::equal(header.begin(), header.end(), body.begin())) << "format 1's header as the codec writes it";
    return {body.begin() + static_cast<std::ptrdiff_t>(header.size()), body.end()};
}

Replay ofOrigin(SeedOrigin origin, std::uint64_t value, std::uint64_t fingerprint = 0x0123456789abcdefULL) {
    Replay r = sample("MapHard", 120, 12);
    // The board must be cleared, because the encoder refuses a replay that has both a board and a
    // fingerprint.
    r.board = 0;
    r.fingerprint = fingerprint;
    r.origin = origin;
    r.originValue = value;
    return r;
}

TEST(ReplayCode, AFingerprintedReplayIsWrittenInFormatTwoWithItsOrigin) {
    Replay relaxed = ofOrigin(SeedOrigin::Free, 0);
    relaxed.relaxed = true;
    // The range's two ends and its middle: before the first of the 120 steps, half way, and after
    // the last.
    relaxed.expiries = {0, 60, 120};
    Replay unfinished = ofOrigin(SeedOrigin::Server, 1, ~0ULL);
    unfinished.over = false;
    unfinished.adFree = true;
    unfinished.steps.clear();
    struct Case {
        const char* name;
        Replay r;
    };
    const Case cases[] = {
        {"a free game, relaxed rules", relaxed},
        {"a server's first ticket, no step, the largest fingerprint", unfinished},
        {"a server's largest ticket", ofOrigin(SeedOrigin::Server, ~0ULL)},
        {"the daily of a leap day", ofOrigin(SeedOrigin::Daily, 20280229)},
        {"the last daily there can be", ofOrigin(SeedOrigin::Daily, 99991231)},
        {"a fingerprint of one", ofOrigin(SeedOrigin::Daily, 20270104, 1)},
    };
    for (const auto& c : cases) {
        // The body's first byte is its format. The encoder picks it by the fingerprint: with one
        // it writes 2, without one 1.
        EXPECT_EQ(game::replay::encodeBody(c.r)[0], 2) << c.name;
        const std::string code = encode(c.r);
        const auto back = decode(code);
        ASSERT_TRUE(back.replay) << c.name << ": " << back.error;
        EXPECT_EQ(*back.replay, c.r) << c.name;
        // A replay has one spelling only, so encoding what was read must give the same letters
        // back.
        EXPECT_EQ(encode(*back.replay), code) << c.name;
    }
    // Without a fingerprint the same game is format 1, and its board counts again.
    Replay old = sample("MapHard", 120, 12);
    EXPECT_EQ(game::replay::encodeBody(old)[0], 1);
    EXPECT_EQ(decode(encode(old)).replay->board, 0xbeefu);
}

TEST(ReplayCode, EveryRecordedCodeIsWrittenBackLetterForLetter) {
    const auto corpus = testing_support::replayCorpus();
    ASSERT_FALSE(corpus["games"].empty());
    for (const auto& g : corpus["games"]) {
        const std::string code = g["code"];
        const auto d = decode(code);
        ASSERT_TRUE(d.replay) << g["name"] << ": " << d.error;
        // The recorded games are format 1, which holds neither a fingerprint nor an origin. Both
        // must come back as their defaults, or encoding again would pick format 2 or refuse.
        EXPECT_EQ(d.replay->fingerprint, 0u) << g["name"];
        EXPECT_EQ(d.replay->origin, SeedOrigin::Free) << g["name"];
        const auto again = tryEncode(*d.replay);
        EXPECT_EQ(again.error, "") << g["name"];
        EXPECT_EQ(again.code, code) << g["name"];
    }
}

TEST(ReplayCode, ForgedFieldsAreRefusedWithTheirReason) {
    // Honest steering shared by the forged codes, which claim 10 steps unless the count is what's
    // wrong. This way the one bad field is the reason for the refusal.
    const Bytes ten = steering(walk(10, 13));
    auto byFingerprint = [&](std::uint64_t fingerprint, std::uint8_t origin) {
        return std::move(Forge{}.byte(2).varint(kRulesVersion).byte(8).fixed64(fingerprint).byte(origin));
    };
    // Adds what follows the origin in format 2: seed, score, step count, no rainbow times,
    // steering. An origin with a value must have it written before this is called, as daily does
    // with its date.
    auto tail = [&](Forge f) { return f.varint(99).varint(7).varint(10).varint(0).bytes(ten).code(); };
    auto daily = [&](std::uint64_t date) { return tail(std::move(byFingerprint(5, 2).varint(date))); };
    auto varint = [](std::uint64_t v) { return Forge{}.varint(v).b; };
    // Takes seed and score as raw bytes to allow varints the codec doesn't write. {0x80, 0} is a 0
    // stretched to two bytes. In the ten-byte seed, nine bytes carry 63 bits, so the tenth may add
    // one more, and its 2 is already bit 64.
    auto oldHeader = [&](const Bytes& seed, const Bytes& score) {
        return Forge{}
            .byte(1)
            .varint(kRulesVersion)
            .byte(8)
            .varint(1)
            .bytes(seed)
            .bytes(score)
            .varint(10)
            .varint(0)
            .bytes(ten)
            .code();
    };
    struct Case {
        const char* name;
        std::string code;
        std::string reason;
    };
    // In the wrapping case the gaps are 5 and 2^64 - 3, whose sum comes out as 2: within the 10
    // steps, but before the first time. A check of the final sum against the step count alone
    // would let it through.
    const Case cases[] = {
        {"an origin past the daily's", tail(byFingerprint(5, 3)), "unknown seed origin 3"},
        {"the 30th of February", daily(20270230), "no real date 20270230"},
        {"the 29th of February of a common year", daily(21000229), "no real date 21000229"},
        {"month zero", daily(20270001), "no real date 20270001"},
        {"a date before the game", daily(19991231), "no real date 19991231"},
        {"a seven-digit date", daily(2027011), "no real date 2027011"},
        {"format 2 without a fingerprint", tail(byFingerprint(0, 0)), "no rules fingerprint"},
        {"a format to come", Forge{}.byte(3).varint(kRulesVersion).bytes(Bytes(20, 0)).code(), "unknown format 3"},
        {"relaxed rules in format 1", Forge::boardHeader(10, 0, 8 | 16).bytes(ten).code(), "unknown flags"},
        {"a flag past relaxed in format 2",
         tail(std::move(Forge{}.byte(2).varint(kRulesVersion).byte(32).fixed64(5).byte(0))), "unknown flags"},
        {"a score past 2^31 - 1", oldHeader(varint(99), varint(1ULL << 31)), "bad header"},
        {"a score of 0 in two bytes", oldHeader(varint(99), {0x80, 0}), "bad header"},
        {"a seed past 64 bits", oldHeader(Bytes{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 2}, varint(7)),
         "bad header"},
        {"more steps than a replay holds", Forge::boardHeader(kMaxSteps + 1).bytes(ten).code(),
         "too long: 200001 steps"},
        {"more rainbow times than steps and one", Forge::boardHeader(10, 12).bytes(Bytes(12, 0)).bytes(ten).code(),
         "bad rainbow times"},
        {"rainbow times whose sum wraps to before the last",
         Forge::boardHeader(10, 2).varint(5).varint(~0ULL - 2).bytes(ten).code(), "bad rainbow times"},
        {"a rainbow time after the last step", Forge::boardHeader(10, 1).varint(11).bytes(ten).code(),
         "bad rainbow times"},
    };
    for (const auto& c : cases) {
        const auto d = decode(c.code);
        EXPECT_FALSE(d.replay) << c.name;
        EXPECT_NE(d.error.find(c.reason), std::string::npos) << c.name << ": " << d.error;
        EXPECT_EQ(d.error.find('\n'), std::string::npos) << c.name << ": one line";
    }
    // The same forge makes codes that open, so the refusals above are each for its own field.
    for (const std::string& fine : {daily(20270228), tail(byFingerprint(5, 1).varint(0)),
                                    Forge::boardHeader(10, 2).varint(5).varint(5).bytes(ten).code()}) {
        // Each of these sits just inside a limit tested above: the last day of February 2027, a
        // server ticket of 0, and gaps of 5 and 5, whose second time is 10, right after the last
        // step.
        const auto d = decode(fine);
        ASSERT_TRUE(d.replay) << d.error;
        EXPECT_EQ(encode(*d.replay), fine);
    }
}

TEST(ReplayCode, ACoderStateThatNoSteeringMakesIsRefused) {
    const auto steps = walk(300, 14);
    const Bytes honest = steering(steps);
    Bytes firstByteSet = honest;
    // The header stays honest in all but one of the cases below and only the coder's bytes are
    // changed, so the refusal has to come from reading the steering.
    firstByteSet[0] = 1;
    Bytes beyondRange = honest;
    std::fill(beyondRange.begin() + 1, beyondRange.begin() + 5, 0xff);
    Bytes extra = honest;
    extra.push_back(0);
    const Bytes cut(honest.begin(), honest.end() - 1);
    Bytes lastByteOff = honest;
    // Flipping the lowest bit leaves the length as it was. The steps might still read the same, so
    // only a comparison with the encoder's own bytes can tell the two apart.
    lastByteOff.back() ^= 1;
    struct Case {
        const char* name;
        std::uint64_t steps;
        Bytes coder;
        std::string reason;
    };
    const Case cases[] = {
        // A short code claiming a replay's most steps, read out of zeros past its end: its own
        // code would be far longer than the letters it came in.
        {"the most steps out of ten steps' bytes", kMaxSteps, steering(walk(10, 15)), "steps run past its end"},
        {"a first byte the encoder never writes", 300, firstByteSet, "not coded as the game codes them"},
        {"a code past the top of the range", 300, beyondRange, "steps"},
        {"a byte after the steering's end", 300, extra, "not coded as the game codes them"},
        {"the steering's last byte cut", 300, cut, "steps"},
        {"a last byte off the range's low end", 300, lastByteOff, "not coded as the game codes them"},
        {"no coder bytes at all", 300, {}, "cut short"},
    };
    for (const auto& c : cases) {
        // The step count comes from the header and not from the coder's bytes, which is how a few
        // bytes can claim 200,000 steps.
        const std::string code = Forge::boardHeader(c.steps).bytes(c.coder).code();
        const auto d = decode(code);
        // The message is built only when the expectation fails, which is when a replay exists, so
        // reading its steps here is valid.
        EXPECT_FALSE(d.replay) << c.name << ": " << code.size() << " letters read as " << d.replay->steps.size()
                               << " steps";
        EXPECT_NE(d.error.find(c.reason), std::string::npos) << c.name << ": " << d.error;
    }
    // The unchanged bytes under the same header must open, which shows that the refusals come from
    // the changes and not from the forging.
    const auto d = decode(Forge::boardHeader(300).bytes(honest).code());
    ASSERT_TRUE(d.replay) << d.error;
    EXPECT_EQ(d.replay->steps, steps);
}

TEST(ReplayCode, StrayBitsInTheLastLetterAreRefused) {
    int checked = 0;
    // Looks through growing games until two have a code whose length isn't a multiple of 4. For
    // example, 22 bytes are 176 bits and take 30 letters of 6 bits, which leaves 4 bits unused.
    for (int n = 20; checked < 2; ++n) {
        const std::string code = encode(sample("MapEasy", n, 16));
        if (code.size() % 4 == 0) continue;  // no bits past the last byte
        ++checked;
        std::string stray = code;
        // The unused bits are written as zeros, so the next letter sets the lowest of them and
        // leaves the bytes, and with them the checksum, as they were. The refusal must come from
        // looking at those bits.
        stray.back() = stray.back() == 'A' ? 'B' : static_cast<char>(stray.back() + 1);
        // '[' follows 'Z' in ASCII. Reaching it would mean a letter outside the alphabet, refused
        // for another reason than the one tested.
        ASSERT_NE(stray.back(), '[');
        const auto d = decode(stray);
        EXPECT_FALSE(d.replay) << stray;
        EXPECT_NE(d.error.find("damaged"), std::string::npos) << d.error;
    }
}

TEST(ReplayCode, EncodingRefusesWhatDecodingWouldRefuseAndSaysWhy) {
    Replay crowded = sample("MapEasy", 1, 17);
    // One step leaves room for two times, 0 and 1. Each of these three is in range and they are in
    // order, so their number alone is wrong.
    crowded.expiries = {0, 0, 1};
    Replay tooMany = sample("MapEasy", 0, 17);
    tooMany.steps.assign(kMaxSteps + 1, V{0, 1});
    // The step count is exactly the most allowed, so this passes that check and fails on the
    // length of its code.
    Replay hours = sample("MapEasy", static_cast<int>(kMaxSteps), 18);  // a random walk: every step a choice
    Replay oldWithOrigin = sample("MapEasy", 5, 19);
    oldWithOrigin.origin = SeedOrigin::Daily;
    // The date is a real one, so the refusal can only be about the missing fingerprint.
    oldWithOrigin.originValue = 20270104;
    Replay oldRelaxed = sample("MapEasy", 5, 19);
    oldRelaxed.relaxed = true;
    Replay twoBoards = ofOrigin(SeedOrigin::Free, 0);
    twoBoards.board = 0xbeef;
    Replay unknownOrigin = ofOrigin(static_cast<SeedOrigin>(7), 0);
    struct Case {
        const char* name;
        Replay r;
        std::string reason;
    };
    const Case cases[] = {
        {"more rainbow times than steps and one", crowded, "more rainbow times than steps"},
        {"more steps than a replay holds", tooMany, "200001 steps"},
        {"a game whose code outgrows the limit", hours, "characters, at most 16384"},
        {"a seed origin in format 1", oldWithOrigin, "without a rules fingerprint"},
        {"relaxed rules in format 1", oldRelaxed, "without a rules fingerprint"},
        {"a board and a fingerprint", twoBoards, "rules fingerprint alone"},
        {"a free game with an origin value", ofOrigin(SeedOrigin::Free, 3), "no origin value"},
        {"a daily of no real date", ofOrigin(SeedOrigin::Daily, 20271301), "no real date 20271301"},
        {"an origin of no meaning", unknownOrigin, "unknown seed origin 7"},
    };
    for (const auto& c : cases) {
        // Both ways in are checked: tryEncode returns an empty code with the reason, while encode
        // throws for the same replay.
        const auto e = tryEncode(c.r);
        EXPECT_EQ(e.code, "") << c.name;
        EXPECT_NE(e.error.find(c.reason), std::string::npos) << c.name << ": " << e.error;
        EXPECT_THROW(encode(c.r), std::invalid_argument) << c.name;
    }
}

TEST(ReplayCode, EveryCodeTheEncoderMakesUpToTheLimitOpens) {
    // The random walk of so many steps whose code is the longest allowed: one step more, and the
    // encoder has no code; every code below opens.
    auto attempt = [](int n) { return tryEncode(sample("MapUltra", n, 20)); };
    int fits = 0, over = static_cast<int>(kMaxSteps);
    ASSERT_TRUE(attempt(fits).error.empty());
    ASSERT_FALSE(attempt(over).error.empty());
    // A binary search: a walk of `fits` steps has a code and one of `over` steps has none, as
    // asserted above and kept by each round. It ends when the two are neighbours, after about 18
    // halvings of 200,000. Longer walks only add steps to shorter ones, so the limit is crossed as
    // they grow.
    while (over - fits > 1) {
        const int mid = (fits + over) / 2;
        (attempt(mid).error.empty() ? fits : over) = mid;
    }
    const auto longest = attempt(fits);
    // One more step adds very little to a code, so the longest one that fits must end within a few
    // letters of the limit. A shorter one would mean the encoder gives up too early.
    EXPECT_GT(longest.code.size(), kMaxCodeChars - 4);
    EXPECT_LE(longest.code.size(), kMaxCodeChars);
    const auto d = decode(longest.code);
    ASSERT_TRUE(d.replay) << d.error;
    EXPECT_EQ(d.replay->steps.size(), static_cast<std::size_t>(fits));
    EXPECT_NE(attempt(over).error.find("characters"), std::string::npos) << attempt(over).error;
}

TEST(ReplayCode, ADailysDateIsADayOfTheCalendar) {
    struct Case {
        std::uint64_t date;
        bool real;
    };
    const Case cases[] = {
        {20270104, true},  {20240229, true}, {20000229, true},  {21000229, false}, {20230229, false},
        {20270431, false}, {20271231, true}, {20271232, false}, {20270100, false}, {20271301, false},
        {20270001, false}, {20000101, true}, {19991231, false}, {99991231, true},  {100000101, false},
        {0, false},        {2027014, false}, {~0ULL, false},
    };
    // The table pairs neighbours across each limit: 29 February in 2000 and in 2100, since a
    // century is a leap year only when 400 divides it, December 31 and 32, and the first and last
    // dates accepted.
    for (const auto& c : cases) EXPECT_EQ(game::replay::isDailyDate(c.date), c.real) << c.date;
}

TEST(ReplayCode, SharingAnOpenedCodeNeverAbortsTheGame) {
    // A recorded game on Hard, its rainbow times forged: two gaps whose sum wraps past 2^64 to
    // a time before the first (such a code used to open, and SHARE on its card to abort the
    // game), beside the same game with honest gaps, which opens and shares its own code.
    const auto corpus = testing_support::replayCorpus();
    std::string recorded;
    for (const auto& g : corpus["games"])
        if (g["name"] == "hard-edge-first-step") recorded = g["code"];
    ASSERT_FALSE(recorded.empty());
    const Replay r = *decode(recorded).replay;
    // The forged header has a fixed flags byte that goes with this map. With a recorded game of
    // another map, the code would describe a different game.
    ASSERT_EQ(r.map, "MapHard");
    // Writes the recorded game again field by field, with two rainbow gaps in place of its own.
    // Gaps add up: 5 and 1 are the times 5 and 6, while 5 and 2^64 - 3 wrap round to 2.
    auto withGaps = [&](std::uint64_t first, std::uint64_t second) {
        return Forge{}
            .byte(1)
            .varint(kRulesVersion)
            .byte(1 | 8)
            .varint(r.board)
            .varint(r.seed)
            .varint(static_cast<std::uint64_t>(r.score))
            .varint(r.steps.size())
            .varint(2)
            .varint(first)
            .varint(second)
            .bytes(steering(r.steps))
            .code();
    };
    struct Case {
        const char* name;
        std::string code;
        bool opens;
    };
    const Case cases[] = {
        {"rainbow gaps that wrap", withGaps(5, ~0ULL - 2), false},
        {"the same game with honest gaps", withGaps(5, 1), true},
    };
    for (const auto& c : cases) {
        // A new directory for each case, so that a replay saved by one can't be counted for the
        // other.
        testing_support::TempDir dir;
        // The played-back game ends on its card by frame 150; SHARE there, as a player taps it.
        dir.write("in.txt", "150 press shareButton\n");
        const auto data = dir.path / "data";
        // Runs the real program, since an abort would end the test process itself. The 20 frames
        // after the tap leave time for the share to be written. The code needs no quotes, as its
        // alphabet has nothing special to a shell.
        const auto run =
            testing_support::snake("--headless --frames 170 --replay " + c.code + " --input '" +
                                       (dir.path / "in.txt").string() + "' --data-dir '" + data.string() + "'",
                                   dir);
        // The status must be 0 in both cases: a refused code is reported on the error output and
        // the game carries on.
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        std::vector<std::string> saved;
        // The iterator throws on a missing directory, and a run that shared nothing need not have
        // made one.
        if (std::filesystem::exists(data / "replays"))
            for (const auto& f : std::filesystem::directory_iterator(data / "replays"))
                saved.push_back(testing_support::slurp(f.path()));
        if (c.opens) {
            ASSERT_EQ(saved.size(), 1u) << c.name << ": " << run.err;
            // The "#r=" before and the line end after the code make this match the whole code, not
            // one that merely begins or ends like it.
            EXPECT_NE(saved[0].find("#r=" + c.code + "\n"), std::string::npos) << c.name << ": " << saved[0];
        } else {
            EXPECT_NE(run.err.find("bad rainbow times"), std::string::npos) << c.name << ": " << run.err;
            EXPECT_TRUE(saved.empty()) << c.name;
        }
    }
}

}  // namespace
