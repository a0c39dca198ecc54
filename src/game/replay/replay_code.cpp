/*
 * Packs a recorded game into URL-safe text and unpacks it again. encode lays down a header of
 * flags and varints, the rainbow expiries as gaps and the steps as range-coded turns, then appends
 * a CRC-32 and spells the bytes in base64url; decode takes those layers off in reverse. Both
 * directions must agree on field order, on the starting Model and on the context chosen for each
 * bit, since one differing bit garbles every step after it. encode throws on a game it can't
 * express, while decode hands back a message instead.
 */
#include "game/replay/replay_code.h"

#include <array>
#include <stdexcept>

namespace game::replay {

namespace {

// The first byte of every code. The reader refuses any other value, so codes already stored or
// shared stay readable only while this number and the layout it stands for hold.
constexpr int kFormat = 1;

// A map's position here is its two-bit number in the flags byte, so reordering the names would
// change which map existing codes mean. Four names fill the two bits; the next bit is adFree.
constexpr const char* kMaps[] = {"MapEasy", "MapHard", "MapUltra", "GameManager"};

// --- bytes: CRC-32, varints ------------------------------------------------------------

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

// The usual reflected CRC-32: it starts from all ones so that leading zero bytes count, and
// inverts the result at the end.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) c = kCrcTable[(c ^ p[i]) & 0xffu] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xac 0x02.
// Zero still takes one byte.
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// Reads borrowed bytes in order. Running past the end yields zeros and sets `failed`, which stays
// set, so a caller can read several fields and check once afterwards.
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t at = 0;
    bool failed = false;
    std::uint8_t byte() {
        if (at >= n) {
            failed = true;
            return 0;
        }
        return p[at++];
    }
    std::uint64_t varint() {
        std::uint64_t v = 0;
        // Ten bytes reach shift 63 and so cover 64 bits; a tenth byte that still asks for more is
        // a failure. Past the end byte() gives 0, which has no continuation bit and ends the loop.
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        failed = true;
        return 0;
    }
};

// --- base64url ---------------------------------------------------------------------------

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string toBase64Url(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    // Rounds 8n/6 up: 17 bytes need 23 letters. No padding is written.
    s.reserve((bytes.size() * 4 + 2) / 3);
    // Six bits a letter, the last one's missing bits zero.
    std::uint32_t acc = 0;
    int bits = 0;
    for (const auto b : bytes) {
        // Old bits fall off the top of `acc` harmlessly, since fewer than six are ever waiting
        // when the next byte comes in.
        acc = (acc << 8) | b;
        for (bits += 8; bits >= 6;) {
            bits -= 6;
            s += kAlphabet[(acc >> bits) & 63];
        }
    }
    if (bits > 0) s += kAlphabet[(acc << (6 - bits)) & 63];
    return s;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// --- the steering: an adaptive binary range coder ----------------------------------------
//
// Most steps go straight on, and a player's turns come in habits (a run of so many steps, a
// U-turn made of two turns to one side), so each step's choice is coded with a probability
// learnt from the steps before it, in contexts: how many steps since the last turn, and which
// way the last turn went. Integer arithmetic only, the same bits everywhere.

constexpr int kProbBits = 11;
// Even odds, 1024 out of 2048. With kAdapt at 5 each coded bit moves its probability 1/32 of the
// way: a 0 takes 1024 to 1056, a 1 takes it to 992. Rounding stops it between 31 and 2017, so
// neither choice ever loses its whole share of the range.
constexpr std::uint16_t kProbHalf = 1 << (kProbBits - 1);
constexpr int kAdapt = 5;
constexpr std::uint32_t kTop = 1u << 24;

// Each entry is the chance of a 0 bit, meaning straight on in `turn` and left in `side`. Encoder
// and decoder each start with a new Model and adapt it after every bit, which keeps them equal
// without sending any probabilities.
struct Model {
    static constexpr int kRuns = 12;
    std::array<std::uint16_t, kRuns> turn;  // a turn after so many straight steps (in buckets)
    std::array<std::uint16_t, 4> side;      // left or right, by the last side and a fresh run
    Model() {
        turn.fill(kProbHalf);
        side.fill(kProbHalf);
    }
    static int runContext(std::uint32_t run) {
        // One context for each of the short runs that matter most, then wider buckets.
        if (run < 6) return static_cast<int>(run);
        if (run < 8) return 6;
        if (run < 12) return 7;
        if (run < 16) return 8;
        if (run < 24) return 9;
        return run < 40 ? 10 : 11;
    }
};

class RangeEncoder {
public:
    explicit RangeEncoder(std::vector<std::uint8_t>& out) : out_(out) {}
    // Splits the range in proportion to p, the lower part for 0 and the upper for 1. At first p is
    // 1024, so bound is 0x1fffff * 1024 = 0x7ffffc00: a 0 shrinks the range to that, a 1 moves
    // low_ up by it.
    void bit(std::uint16_t& p, int b) {
        const std::uint32_t bound = (range_ >> kProbBits) * p;
        if (b == 0) {
            range_ = bound;
            p = static_cast<std::uint16_t>(p + (((1u << kProbBits) - p) >> kAdapt));
        } else {
            low_ += bound;
            range_ -= bound;
            p = static_cast<std::uint16_t>(p - (p >> kAdapt));
        }
        // Keeps the range at 2^24 or more, so that the next split has enough precision and its
        // bound can't be zero.
        while (range_ < kTop) {
            range_ <<= 8;
            shiftLow();
        }
    }
    // Five shifts push out the held byte and all four bytes of low_, enough for the decoder to
    // settle the last bits.
    void finish() {
        for (int i = 0; i < 5; ++i) shiftLow();
    }

private:
    // A later addition may still carry into bytes already produced, so the last one waits in
    // cache_ and cacheSize_ counts it together with the 0xff bytes behind it. Once a carry has
    // come, or can no longer pass, they all go out: 12 ff ff becomes 13 00 00 with a carry and
    // stays as it is without.
    void shiftLow() {
        if (static_cast<std::uint32_t>(low_) < 0xff000000u || (low_ >> 32) != 0) {
            const auto carry = static_cast<std::uint8_t>(low_ >> 32);
            std::uint8_t temp = cache_;
            do {
                out_.push_back(static_cast<std::uint8_t>(temp + carry));
                temp = 0xff;
            } while (--cacheSize_ != 0);
            cache_ = static_cast<std::uint8_t>(low_ >> 24);
        }
        ++cacheSize_;
        // Drops the carry and the byte just cached or counted, leaving bit 32 free to catch the
        // next carry.
        low_ = (low_ & 0x00ffffffu) << 8;
    }
    std::vector<std::uint8_t>& out_;
    std::uint64_t low_ = 0;
    std::uint32_t range_ = 0xffffffffu;
    std::uint8_t cache_ = 0;
    std::uint64_t cacheSize_ = 1;
};

class RangeDecoder {
public:
    explicit RangeDecoder(Reader& in) : in_(in) {
        // Five bytes go into 32 bits, so the first falls off the top: it is the encoder's initial
        // cache_, which is zero.
        for (int i = 0; i < 5; ++i) code_ = (code_ << 8) | in_.byte();
    }
    int bit(std::uint16_t& p) {
        const std::uint32_t bound = (range_ >> kProbBits) * p;
        int b;
        // code_ is the coded value measured from the encoder's low_, so comparing it with the same
        // bound tells which part was chosen. The range and p must then change exactly as in
        // RangeEncoder::bit.
        if (code_ < bound) {
            range_ = bound;
            p = static_cast<std::uint16_t>(p + (((1u << kProbBits) - p) >> kAdapt));
            b = 0;
        } else {
            code_ -= bound;
            range_ -= bound;
            p = static_cast<std::uint16_t>(p - (p >> kAdapt));
            b = 1;
        }
        while (range_ < kTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | in_.byte();
        }
        return b;
    }

private:
    Reader& in_;
    std::uint32_t code_ = 0;
    std::uint32_t range_ = 0xffffffffu;
};

// Directions as turns: left of (x, y) is (-y, x).
engine::Vec2i leftOf(engine::Vec2i d) { return {-d.y, d.x}; }
engine::Vec2i rightOf(engine::Vec2i d) { return {d.y, -d.x}; }

// The snake heads up before its first step.
constexpr engine::Vec2i kFirstHeading{0, 1};

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

// "<before><n><after>": the decoder's messages that carry a number.
std::string said(const char* before, std::uint64_t n, const char* after = "") {
    return before + std::to_string(n) + after;
}

std::string tooLong(std::size_t chars) {
    return said("replay code too long: ", chars, " characters, at most ") + std::to_string(kMaxCodeChars);
}

}  // namespace

// The match is exact. A -1 makes encode throw and makes a best-run key count as no map's.
int mapIndex(const std::string& className) {
    for (int i = 0; i < 4; ++i)
        if (className == kMaps[i]) return i;
    return -1;
}

const char* mapClass(int index) { return index >= 0 && index < 4 ? kMaps[index] : nullptr; }

// MapUltra, GameManager and any unknown name share the last scene, as they share the last display
// name below.
const char* sceneOfMap(const std::string& className) {
    if (className == "MapEasy") return "MapEasy";
    if (className == "MapHard") return "MapHard";
    return "PlayinScene";
}

const char* displayName(const std::string& className) {
    if (className == "MapEasy") return "EASY";
    if (className == "MapHard") return "HARD";
    return "ULTRA";
}

// Throws std::invalid_argument for an unknown map, too many steps, expiries out of order or a step
// that is no straight, left or right move. A negative score is written as 0.
std::string encode(const Replay& r) {
    const int map = mapIndex(r.map);
    if (map < 0) refuse("replay of an unknown map " + r.map);
    if (r.steps.size() > kMaxSteps) refuse("replay too long");
    std::vector<std::uint8_t> out;
    out.push_back(kFormat);
    putVarint(out, static_cast<std::uint64_t>(r.rules));
    // Map in the low two bits, adFree as 4, over as 8: a finished MapUltra game without adFree
    // gives 2 + 8 = 10. The reader insists that the top four bits are zero.
    out.push_back(static_cast<std::uint8_t>(map | (r.adFree ? 4 : 0) | (r.over ? 8 : 0)));
    putVarint(out, r.board);
    putVarint(out, r.seed);
    putVarint(out, static_cast<std::uint64_t>(r.score < 0 ? 0 : r.score));
    putVarint(out, r.steps.size());
    putVarint(out, r.expiries.size());
    std::uint32_t last = 0;
    for (const auto e : r.expiries) {
        if (e < last || e > r.steps.size()) refuse("rainbow expiries out of order");
        // Gaps are smaller than the step counts themselves: expiries 10, 25, 25 are written as 10,
        // 15, 0. Equal neighbours are allowed, and so is one equal to the number of steps.
        putVarint(out, e - last);
        last = e;
    }
    RangeEncoder rc(out);
    Model m;
    engine::Vec2i heading = kFirstHeading;
    std::uint32_t run = 0;
    int lastSide = 0;
    for (const auto d : r.steps) {
        std::uint16_t& turn = m.turn[static_cast<std::size_t>(Model::runContext(run))];
        if (d == heading) {
            rc.bit(turn, 0);
            ++run;
            continue;
        }
        const int side = d == leftOf(heading) ? 0 : d == rightOf(heading) ? 1 : -1;
        if (side < 0) refuse("a replay step reverses the snake");
        rc.bit(turn, 1);
        // The context is the last side plus whether this turn directly follows another: 1 right
        // after a left turn, 2 when straight steps came since a right one. Before the first turn
        // the last side counts as left.
        rc.bit(m.side[static_cast<std::size_t>(lastSide * 2 + (run == 0 ? 1 : 0))], side);
        lastSide = side;
        run = 0;
        heading = d;
    }
    rc.finish();
    // Covers everything before it, the format byte included, and is stored low byte first.
    const std::uint32_t crc = crc32(out.data(), out.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return toBase64Url(out);
}

namespace {

// Reads the code in `text` into `r`; the reason it holds no replay, or empty.
std::string read(std::string_view text, Replay& r) {
    // A looser limit than the one below, because a link or a line of text may surround the code;
    // it bounds the search before anything is trimmed.
    if (text.size() > kMaxCodeChars * 4) return tooLong(text.size());
    // A whole link, or a line around one, holds the code after "#r=".
    if (const auto at = text.find("#r="); at != std::string_view::npos) text = text.substr(at + 3);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return "no replay code given";
    if (text.size() > kMaxCodeChars) return tooLong(text.size());
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4 + 1);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int v = base64Value(text[i]);
        if (v < 0) {
            const auto c = static_cast<unsigned char>(text[i]);
            const std::string shown = c >= 0x21 && c < 0x7f ? std::string(1, text[i]) : said("byte ", c);
            return "not a replay code: " + shown +
                   said(" at position ", i + 1, " is not one of its letters (A-Z a-z 0-9 - _)");
        }
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    // Whole bytes leave 0, 2 or 3 letters over after groups of four. A single one holds just six
    // bits, less than a byte.
    if (text.size() % 4 == 1) return "replay code cut short";
    // The header's eight fields take at least one byte each: format, rules, flags, board, seed,
    // score, steps and expiries.
    constexpr std::size_t kSmallest = 8 + 5 + 4;  // the shortest header, the coder's flush, the checksum
    if (bytes.size() < kSmallest) return "replay code cut short";
    const std::size_t body = bytes.size() - 4;
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<std::uint32_t>(bytes[body + static_cast<std::size_t>(i)]) << (8 * i);
    if (crc32(bytes.data(), body) != stored) return "replay code damaged or cut short (its checksum does not match)";

    // The reader ends where the checksum begins, so those four bytes are never taken for fields or
    // steps.
    Reader in{bytes.data(), body};
    const int format = in.byte();
    if (format != kFormat) return said("replay code of an unknown format ", static_cast<std::uint64_t>(format));
    const std::uint64_t rules = in.varint();
    if (rules != static_cast<std::uint64_t>(kRulesVersion))
        return said("replay made with rules version ", rules, "; this game plays version ") +
               std::to_string(kRulesVersion);
    r.rules = kRulesVersion;
    const std::uint8_t flags = in.byte();
    if (flags & 0xf0) return "replay code damaged (unknown flags)";
    r.map = kMaps[flags & 3];
    r.adFree = (flags & 4) != 0;
    r.over = (flags & 8) != 0;
    const std::uint64_t board = in.varint();
    r.seed = in.varint();
    const std::uint64_t score = in.varint();
    const std::uint64_t steps = in.varint();
    const std::uint64_t expiries = in.varint();
    // One check serves all the reads above, as `failed` stays set. The limits let board and score
    // be narrowed below without losing bits.
    if (in.failed || board > 0xffffffffu || score > 0x7fffffffu) return "replay code damaged (bad header)";
    // Must come before the reserve and the loop below, whose size and length this count sets.
    if (steps > kMaxSteps) return said("replay too long: ", steps, " steps");
    if (expiries > steps + 1) return "replay code damaged (bad rainbow times)";
    r.board = static_cast<std::uint32_t>(board);
    r.score = static_cast<int>(score);
    std::uint64_t at = 0;
    for (std::uint64_t i = 0; i < expiries; ++i) {
        at += in.varint();
        if (in.failed || at > steps) return "replay code damaged (bad rainbow times)";
        r.expiries.push_back(static_cast<std::uint32_t>(at));
    }
    // The coder reads zeros beyond the end (its flush is read a byte past it); the checksum
    // already vouches for the bytes.
    RangeDecoder rc(in);
    Model m;
    engine::Vec2i heading = kFirstHeading;
    std::uint32_t run = 0;
    int lastSide = 0;
    r.steps.reserve(static_cast<std::size_t>(steps));
    for (std::uint64_t i = 0; i < steps; ++i) {
        // The context is looked up before `run` changes, as in encode; the order matters because
        // the choice depends on the steps before this one.
        if (!rc.bit(m.turn[static_cast<std::size_t>(Model::runContext(run))])) {
            ++run;
        } else {
            const int side = rc.bit(m.side[static_cast<std::size_t>(lastSide * 2 + (run == 0 ? 1 : 0))]);
            heading = side == 0 ? leftOf(heading) : rightOf(heading);
            lastSide = side;
            run = 0;
        }
        r.steps.push_back(heading);
    }
    return {};
}

}  // namespace

// A refusal may leave r partly filled, so it is dropped and the caller gets the reason alone; on
// success the error is empty.
Decoded decode(std::string_view text) {
    Replay r;
    auto why = read(text, r);
    if (!why.empty()) return {std::nullopt, std::move(why)};
    return {std::move(r), {}};
}

}  // namespace game::replay
