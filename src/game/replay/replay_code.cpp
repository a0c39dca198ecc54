#include "game/replay/replay_code.h"

#include <array>
#include <stdexcept>

#include "game/maps.h"

namespace game::replay {

namespace {

// The body, before its CRC-32 (4 bytes, low byte first) and the letters:
//   format          1 byte: 1 or 2
//   rules version   varint
//   flags           1 byte: map index (bits 0-1), ad-free (2), over (3), relaxed rules (4,
//                   format 2 only); the other bits are zero
//   format 1: board         varint, the scene values' fingerprint (32 bits at most)
//   format 2: fingerprint   8 bytes, low byte first, never zero
//             origin        1 byte: 0 free, 1 server, 2 daily
//             origin value  varint, only for a server's ticket or a daily's date (yyyymmdd)
//   seed, score, steps, rainbow times   varints (score below 2^31, steps at most kMaxSteps,
//                   rainbow times at most steps + 1)
//   each rainbow time's distance from the one before it (the first from step 0)   varints
//   the steering    the range coder's bytes, to the end of the body
// Every varint is in its shortest form and every field in its range, so a code is read only
// when writing its replay again gives the same letters: a code has exactly one reading, and a
// reading exactly one code.
constexpr int kFormatBoard = 1;
constexpr int kFormatFingerprint = 2;
constexpr std::uint8_t kRelaxedFlag = 16;

// A map's number in the code is its place in the map table.
static_assert(kMapCount <= 4, "the flags hold a map's number in two bits: a fifth map needs a new format");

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
    // The shortest form only, and nothing beyond 64 bits: a longer spelling of a number would
    // be a second code for one replay.
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            if (failed || (shift == 63 && b > 1) || (b == 0 && shift > 0)) break;
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        failed = true;
        return 0;
    }
    std::uint64_t fixed64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return v;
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

// The encoder's first byte is always zero (nothing can carry into it), and it writes a byte for
// each one the decoder reads: so an honest stream is read to exactly its end, and ends with the
// code equal to the low end of the range. Anything else is a coder state that no steering makes
// (it would read steps out of zeros past the end, or out of a code beyond the range), and is
// refused.
class RangeDecoder {
public:
    RangeDecoder(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {
        for (int i = 0; i < 5; ++i) code_ = (code_ << 8) | next();
    }
    bool overrun() const { return at_ > n_; }
    bool endsAsWritten() const { return n_ > 0 && p_[0] == 0 && at_ == n_ && code_ == 0; }
    int bit(std::uint16_t& p) {
        const std::uint32_t bound = (range_ >> kProbBits) * p;
        int b;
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
            code_ = (code_ << 8) | next();
        }
        return b;
    }

private:
    std::uint8_t next() { return at_ < n_ ? p_[at_++] : (++at_, 0); }
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
    std::uint32_t code_ = 0;
    std::uint32_t range_ = 0xffffffffu;
};

// Directions as turns: left of (x, y) is (-y, x).
engine::Vec2i leftOf(engine::Vec2i d) { return {-d.y, d.x}; }
engine::Vec2i rightOf(engine::Vec2i d) { return {d.y, -d.x}; }

// The snake heads up before its first step.
constexpr engine::Vec2i kFirstHeading{0, 1};

// "<before><n><after>": the messages that carry a number.
std::string said(const char* before, std::uint64_t n, const char* after = "") {
    return before + std::to_string(n) + after;
}

std::string tooLong(std::size_t chars) {
    return said("replay code too long: ", chars, " characters, at most ") + std::to_string(kMaxCodeChars);
}

}  // namespace

int mapIndex(const std::string& className) {
    const MapRow* row = findMap(className);
    return row ? static_cast<int>(game::mapIndex(*row)) : -1;
}

const char* mapClass(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < kMapCount ? kMaps[static_cast<std::size_t>(index)].className
                                                                     : nullptr;
}

const char* sceneOfMap(const std::string& className) {
    const MapRow* row = findMap(className);
    return row ? row->scene : nullptr;
}

const char* displayName(const std::string& className) {
    const MapRow* row = findMap(className);
    return row ? row->displayName : "";
}

namespace {

std::string originFault(SeedOrigin origin, std::uint64_t value) {
    switch (origin) {
        case SeedOrigin::Free:
            return value == 0 ? "" : "a free game's seed has no origin value";
        case SeedOrigin::Server:
            return {};
        case SeedOrigin::Daily:
            return isDailyDate(value) ? "" : said("a daily challenge of no real date ", value);
    }
    return said("an unknown seed origin ", static_cast<std::uint64_t>(origin));
}

// Why the rules cannot have made `r` (or the format cannot hold it), or empty; the steps' turns
// are checked where they are coded. The decoder refuses each of these in its own terms.
std::string faultOf(const Replay& r) {
    if (mapIndex(r.map) < 0) return "replay of an unknown map " + r.map;
    if (r.steps.size() > kMaxSteps)
        return said("replay too long: ", r.steps.size(), " steps, at most ") + std::to_string(kMaxSteps);
    if (r.expiries.size() > r.steps.size() + 1) return "replay with more rainbow times than steps";
    std::uint32_t last = 0;
    for (const auto e : r.expiries) {
        if (e < last || e > r.steps.size()) return "rainbow expiries out of order";
        last = e;
    }
    if (r.fingerprint == 0)
        return r.origin == SeedOrigin::Free && r.originValue == 0 && !r.relaxed
                   ? ""
                   : "a replay without a rules fingerprint records no seed origin and no relaxed rules";
    // Format 2 has no room for the old board fingerprint: keeping one would be lost on the way.
    if (r.board != 0) return "a replay names its board by the rules fingerprint alone";
    return originFault(r.origin, r.originValue);
}

std::string writeBody(const Replay& r, std::vector<std::uint8_t>& out) {
    if (auto why = faultOf(r); !why.empty()) return why;
    const bool byFingerprint = r.fingerprint != 0;
    out.push_back(byFingerprint ? kFormatFingerprint : kFormatBoard);
    putVarint(out, static_cast<std::uint64_t>(r.rules));
    out.push_back(static_cast<std::uint8_t>(mapIndex(r.map) | (r.adFree ? 4 : 0) | (r.over ? 8 : 0) |
                                            (r.relaxed ? kRelaxedFlag : 0)));
    if (byFingerprint) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(r.fingerprint >> (8 * i)));
        out.push_back(static_cast<std::uint8_t>(r.origin));
        if (r.origin != SeedOrigin::Free) putVarint(out, r.originValue);
    } else {
        putVarint(out, r.board);
    }
    putVarint(out, r.seed);
    putVarint(out, static_cast<std::uint64_t>(r.score < 0 ? 0 : r.score));
    putVarint(out, r.steps.size());
    putVarint(out, r.expiries.size());
    std::uint32_t last = 0;
    for (const auto e : r.expiries) {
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
        if (side < 0) return "a replay step reverses the snake";
        rc.bit(turn, 1);
        rc.bit(m.side[static_cast<std::size_t>(lastSide * 2 + (run == 0 ? 1 : 0))], side);
        lastSide = side;
        run = 0;
        heading = d;
    }
    rc.finish();
    return {};
}

}  // namespace

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xac 0x02.
// Zero still takes one byte.
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

bool isDailyDate(std::uint64_t yyyymmdd) {
    const std::uint64_t year = yyyymmdd / 10000, month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
    if (year < 2000 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    constexpr std::array<std::uint64_t, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::vector<std::uint8_t> encodeBody(const Replay& r) {
    std::vector<std::uint8_t> body;
    if (auto why = writeBody(r, body); !why.empty()) throw std::invalid_argument(why);
    return body;
}

std::string seal(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out = body;
    const std::uint32_t crc = crc32(out.data(), out.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return toBase64Url(out);
}

Encoded tryEncode(const Replay& r) {
    std::vector<std::uint8_t> body;
    if (auto why = writeBody(r, body); !why.empty()) return {{}, std::move(why)};
    std::string code = seal(body);
    if (code.size() > kMaxCodeChars)
        return {{},
                said("replay too long: its code would be ", code.size(), " characters, at most ") +
                    std::to_string(kMaxCodeChars)};
    return {std::move(code), {}};
}

std::string encode(const Replay& r) {
    auto e = tryEncode(r);
    if (!e.error.empty()) throw std::invalid_argument(e.error);
    return std::move(e.code);
}

namespace {

// Reads the code in `text` into `r`; the reason it holds no replay, or empty.
std::string read(std::string_view text, Replay& r) {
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
    if (text.size() % 4 == 1) return "replay code cut short";
    // The last letter's bits past the last byte are zero: another letter there is another code.
    if ((acc & ((1u << bits) - 1)) != 0) return "replay code damaged (stray bits after its last byte)";
    constexpr std::size_t kSmallest = 8 + 5 + 4;  // the shortest header, the coder's flush, the checksum
    if (bytes.size() < kSmallest) return "replay code cut short";
    const std::size_t body = bytes.size() - 4;
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<std::uint32_t>(bytes[body + static_cast<std::size_t>(i)]) << (8 * i);
    if (crc32(bytes.data(), body) != stored) return "replay code damaged or cut short (its checksum does not match)";

    constexpr const char* kBadHeader = "replay code damaged (bad header)";
    Reader in{bytes.data(), body};
    const int format = in.byte();
    if (format != kFormatBoard && format != kFormatFingerprint)
        return said("replay code of an unknown format ", static_cast<std::uint64_t>(format));
    const std::uint64_t rules = in.varint();
    if (in.failed) return kBadHeader;
    if (rules != static_cast<std::uint64_t>(kRulesVersion))
        return said("replay made with rules version ", rules, "; this game plays version ") +
               std::to_string(kRulesVersion);
    r.rules = kRulesVersion;
    const std::uint8_t flags = in.byte();
    const std::uint8_t known = format == kFormatBoard ? 0x0f : 0x0f | kRelaxedFlag;
    if (flags & ~known) return "replay code damaged (unknown flags)";
    const char* map = mapClass(flags & 3);
    if (!map) return said("replay code of an unknown map number ", flags & 3u);
    r.map = map;
    r.adFree = (flags & 4) != 0;
    r.over = (flags & 8) != 0;
    r.relaxed = (flags & kRelaxedFlag) != 0;
    if (format == kFormatBoard) {
        const std::uint64_t board = in.varint();
        if (in.failed || board > 0xffffffffu) return kBadHeader;
        r.board = static_cast<std::uint32_t>(board);
    } else {
        r.fingerprint = in.fixed64();
        const std::uint8_t origin = in.byte();
        if (in.failed) return kBadHeader;
        if (r.fingerprint == 0) return "replay code damaged (no rules fingerprint)";
        if (origin > static_cast<std::uint8_t>(SeedOrigin::Daily))
            return said("replay code of an unknown seed origin ", origin);
        r.origin = static_cast<SeedOrigin>(origin);
        if (r.origin != SeedOrigin::Free) r.originValue = in.varint();
        if (in.failed) return kBadHeader;
        if (auto why = originFault(r.origin, r.originValue); !why.empty()) return "replay code damaged (" + why + ")";
    }
    r.seed = in.varint();
    const std::uint64_t score = in.varint();
    const std::uint64_t steps = in.varint();
    const std::uint64_t expiries = in.varint();
    if (in.failed || score > 0x7fffffffu) return kBadHeader;
    if (steps > kMaxSteps) return said("replay too long: ", steps, " steps");
    if (expiries > steps + 1) return "replay code damaged (bad rainbow times)";
    r.score = static_cast<int>(score);
    std::uint64_t at = 0;
    r.expiries.reserve(static_cast<std::size_t>(expiries));
    for (std::uint64_t i = 0; i < expiries; ++i) {
        // Compared before it is added, so that no sum wraps past the steps.
        const std::uint64_t gap = in.varint();
        if (in.failed || gap > steps - at) return "replay code damaged (bad rainbow times)";
        at += gap;
        r.expiries.push_back(static_cast<std::uint32_t>(at));
    }
    RangeDecoder rc(bytes.data() + in.at, body - in.at);
    Model m;
    engine::Vec2i heading = kFirstHeading;
    std::uint32_t run = 0;
    int lastSide = 0;
    r.steps.reserve(static_cast<std::size_t>(steps));
    for (std::uint64_t i = 0; i < steps; ++i) {
        if (!rc.bit(m.turn[static_cast<std::size_t>(Model::runContext(run))])) {
            ++run;
        } else {
            const int side = rc.bit(m.side[static_cast<std::size_t>(lastSide * 2 + (run == 0 ? 1 : 0))]);
            heading = side == 0 ? leftOf(heading) : rightOf(heading);
            lastSide = side;
            run = 0;
        }
        if (rc.overrun()) return "replay code damaged (its steps run past its end)";
        r.steps.push_back(heading);
    }
    if (!rc.endsAsWritten()) return "replay code damaged (its steps are not coded as the game codes them)";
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
