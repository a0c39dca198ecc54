// The replay code: what goes in comes out, any damage is caught, and every refusal says why.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "game/replay/replay_code.h"

namespace {

using game::replay::decode;
using game::replay::encode;
using game::replay::Replay;
using V = engine::Vec2i;

// A walk of n steps that turns the way a player does: runs of a few steps, some U-turns.
std::vector<V> walk(int n, unsigned seed) {
    // The standard fixes what mt19937 yields, and no distribution is put on top of it, so a seed
    // gives the same walk with every library.
    std::mt19937 rng(seed);
    std::vector<V> steps;
    V d{0, 1};
    for (int i = 0; i < n; ++i) {
        // About one step in five turns, always by a quarter: from {0, 1} to {-1, 0} or {1, 0}. No
        // step directly reverses the one before, which encode would refuse; a U-turn takes two
        // turns in a row.
        if (rng() % 5 == 0) d = rng() % 2 ? V{-d.y, d.x} : V{d.y, -d.x};
        steps.push_back(d);
    }
    return steps;
}

Replay sample(const std::string& map, int steps, unsigned seed) {
    Replay r;
    r.map = map;
    r.board = 0xbeef;
    // The 32-bit seed changes the low half only, so the high bits stay set and a code that kept
    // just 32 bits of the seed would fail the round trip.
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
    empty.map = "MapEasy";
    Replay firstStepTurns = sample("MapHard", 3, 1);
    firstStepTurns.steps = {{-1, 0}, {0, -1}, {1, 0}};  // left, then a U-turn to the right side
    Replay expiries = sample("MapUltra", 400, 2);
    expiries.expiries = {0, 0, 17, 399, 400};  // before the first step, twice at once, after the last
    Replay adFree = sample("GameManager", 50, 3);
    adFree.adFree = true;
    adFree.over = false;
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
        // The code has to survive inside a link, hence letters, digits, - and _ alone. The cast
        // matters because isalnum is undefined for a negative char.
        for (const char ch : code)
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_')
                << c.name << ": " << code;
        const auto back = decode(code);
        ASSERT_TRUE(back.replay) << c.name << ": " << back.error;
        EXPECT_EQ(*back.replay, c.r) << c.name;
    }
}

TEST(ReplayCode, StraightRunsCostLittle) {
    // A game's turns are what it costs: 2,000 steps in long straight runs take a fraction of
    // what a random walk of as many steps needs.
    Replay straight = sample("MapEasy", 0, 5);
    // The direction changes every 100 steps, which makes 19 turns in 2,000 steps against roughly
    // 400 in the random walk. Both replays come from sample with seed 5, so they differ in their
    // steps alone.
    for (int i = 0; i < 2000; ++i) straight.steps.push_back((i / 100) % 2 ? V{1, 0} : V{0, 1});
    EXPECT_LT(encode(straight).size() * 3, encode(sample("MapEasy", 2000, 5)).size());
}

TEST(ReplayCode, AnyChangedOrMissingCharacterIsCaught) {
    const std::string code = encode(sample("MapHard", 300, 6));
    for (std::size_t i = 0; i < code.size(); ++i) {
        std::string bad = code;
        // The replacement always differs from the original and is itself a letter codes use, so
        // the refusal can't come from a foreign character.
        bad[i] = bad[i] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(decode(bad).replay) << "a change at " << i << " went through";
        // Starting at 0 and stopping before the full size covers every proper prefix, the empty
        // one included.
        EXPECT_FALSE(decode(code.substr(0, i)).replay) << "cut to " << i << " went through";
    }
}

TEST(ReplayCode, BadInputIsRefusedWithItsReason) {
    Replay otherRules = sample("MapHard", 10, 7);
    // encode writes the foreign version without complaint; refusing it is left to decode.
    otherRules.rules = game::replay::kRulesVersion + 1;
    std::mt19937 rng(8);
    std::string noise(3000, '\0');
    for (auto& ch : noise) ch = static_cast<char>(rng());
    std::string letters(5000, 'Q');
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    };
    // Positions in a reason count from 1: the + below has index 8 and is reported at position 9.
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
        EXPECT_NE(d.error.find(c.reason), std::string::npos) << c.name << ": " << d.error;
        // Holds even where the input itself contains line breaks, as the blanks do.
        EXPECT_EQ(d.error.find('\n'), std::string::npos) << c.name << ": one line";
    }
}

TEST(ReplayCode, ALinkOrALineAroundTheCodeIsRead) {
    const Replay r = sample("MapUltra", 40, 10);
    const std::string code = encode(r);
    for (const std::string& text : {"https://snake.example/#r=" + code, "  " + code + "\r\n", "#r=" + code}) {
        const auto d = decode(text);
        ASSERT_TRUE(d.replay) << text << ": " << d.error;
        EXPECT_EQ(*d.replay, r);
    }
}

TEST(ReplayCode, WhatTheRulesCannotMakeIsNotEncoded) {
    // Each replay here is valid but for one fault, so the throw can only come from that fault.
    Replay reverse = sample("MapEasy", 0, 11);
    reverse.steps = {{0, 1}, {0, -1}};
    Replay unknown = sample("MapEasy", 3, 11);
    unknown.map = "MapNowhere";
    Replay late = sample("MapEasy", 3, 11);
    // With 3 steps the last time allowed is 3, just after the final step; 4 is one too many.
    late.expiries = {4};
    for (const Replay& r : {reverse, unknown, late}) EXPECT_THROW(encode(r), std::invalid_argument);
}

}  // namespace
