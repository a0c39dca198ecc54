/*
 * Turns the command line into an Options value or throws a UsageError that names the trouble.
 * parseOptions works in two passes: a loop reads the arguments one by one and checks each value by
 * itself, then a series of tests after the loop refuses options that do not go together. Those
 * tests wait until the end so that the order of the options on the command line does not matter.
 * Nothing is opened or started here.
 */
#include "options.h"

#include <cmath>
#include <set>

namespace app {

namespace {

// Far below the largest int, so a width or height that passes this limit can be cast from long
// without changing.
constexpr long kMaxScreenSide = 100000;

// The whole text must be the number: for "12x" stol stops after 2 of 3 characters, so the value is
// not returned. Empty text and numbers too large for a long make stol throw, which is swallowed
// here. All these cases, and a value below lo, fall through to the one message at the end.
long parseLong(const std::string& option, const std::string& value, long lo) {
    try {
        std::size_t used = 0;
        long v = std::stol(value, &used);
        if (used == value.size() && v >= lo) return v;
    } catch (const std::exception&) {
    }
    throw UsageError(option + ": expected a whole number of at least " + std::to_string(lo) + ", got '" + value + "'");
}

}  // namespace

std::string usage() {
    return "usage: snake [--scene NAME] [--scenes DIR] [--ad-free] [--seed N] [--data-dir DIR] [--ads=house|fail]\n"
           "             [--screen WxH] [--server URL] [--verbose]\n"
           "       snake --headless --frames N [--dt SECONDS] [--input FILE] [--trace FILE|-] [options above]\n"
           "       snake --screenshot FILE.png --frames N [--input FILE] [options above]\n"
           "       snake --verify CODE_OR_FILE | --replay CODE_OR_FILE [options above]\n"
           "       snake --help | --version\n"
           "\n"
           "  --scene NAME      the first scene (default NewMainMenu)\n"
           "  --scenes DIR      load scene files from DIR instead of the built-in folder\n"
           "  --ad-free         the edition without advertising\n"
           "  --seed N          seed of the random source (default: from the clock; 1 when headless)\n"
           "  --data-dir DIR    folder of the stored settings (default: the user's data folder;\n"
           "                    headless runs keep settings in memory unless it is given)\n"
           "  --ads=fail        every advertising request fails\n"
           "  --headless        no window and no sound: a simulated clock and scripted input\n"
           "  --frames N        run N frames, then exit\n"
           "  --dt SECONDS      simulated frame time (default 1/60)\n"
           "  --input FILE      scripted input, one event a line (see README)\n"
           "  --trace FILE|-    write one JSON object per frame\n"
           "  --screenshot FILE render frame N to a PNG and exit; needs no display\n"
           "  --replay-out FILE with --headless: write the replay code of every game that ends\n"
           "  --verify CODE|FILE replay a code (or the first line of a file) headless and print\n"
           "                    one JSON line: map, score, length, steps, gameSeconds, over, rules\n"
           "  --replay CODE|FILE watch a replay in a window\n"
           "  --screen WxH      lay the screens out for a screen of that shape (default 720x1280);\n"
           "                    the canvas stays 720 wide and grows up to 21:9\n"
           "  --server URL      the leaderboard's address (default: the stored one, else the\n"
           "                    web app's); nothing is sent unless ONLINE SCORES is on. With\n"
           "                    --headless: a game takes a ticket first and its run is sent at\n"
           "                    the end, one line on standard output per rank or refusal\n"
           "  --verbose         print the debug log to standard error too\n";
}

// adFreeDefault is the edition when --ad-free is absent; the option can turn it on but not off.
Options parseOptions(const std::vector<std::string>& args, bool adFreeDefault) {
    Options o;
    o.adFree = adFreeDefault;
    // Holds names with any "=value" already cut off, so "--seed=1 --seed 2" counts as given twice.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string inlineValue;
        bool hasInline = false;
        if (a.rfind("--", 0) == 0) {
            // Cut at the first equals sign only, so a value may contain more of them:
            // "--server=a?b=c" gives "a?b=c".
            if (auto eq = a.find('='); eq != std::string::npos) {
                inlineValue = a.substr(eq + 1);
                a = a.substr(0, eq);
                hasInline = true;
            }
        }
        // A second value would quietly win over the first.
        if (a.rfind("--", 0) == 0 && !seen.insert(a).second) throw UsageError(a + ": given twice");
        // Call it at most once per option: without an inline value it moves i on, so that the loop
        // does not read the value as an option. The next argument is taken as it stands, which
        // lets "--trace -" work. An inline value may be empty, as in "--scene=", which is why some
        // options test for that themselves.
        auto value = [&]() -> std::string {
            if (hasInline) return inlineValue;
            if (i + 1 >= args.size()) throw UsageError(a + ": needs a value");
            return args[++i];
        };
        // Has to run in every branch that takes no value; otherwise "--headless=0" would quietly
        // turn headless on.
        auto flag = [&]() {
            if (hasInline) throw UsageError(a + ": takes no value");
        };
        if (a == "--scene") {
            o.scene = value();
            // An empty name would quietly mean the default scene.
            if (o.scene.empty()) throw UsageError("--scene: needs a scene name");
        } else if (a == "--scenes") {
            o.scenesDir = value();
            // An empty folder name would quietly mean the built-in scenes.
            if (o.scenesDir.empty()) throw UsageError("--scenes: needs a folder");
        } else if (a == "--ad-free")
            flag(), o.adFree = true;
        else if (a == "--seed") {
            o.seed = static_cast<std::uint64_t>(parseLong(a, value(), 0));
            // Needed because 0 is both the field's default and a seed one may ask for.
            o.seedGiven = true;
        } else if (a == "--data-dir")
            o.dataDir = value();
        else if (a == "--server") {
            o.server = value();
            if (o.server.empty()) throw UsageError("--server: needs an address");
        } else if (a == "--headless")
            flag(), o.headless = true;
        else if (a == "--frames")
            o.frames = parseLong(a, value(), 1);
        else if (a == "--dt") {
            const std::string v = value();
            try {
                std::size_t used = 0;
                o.dt = std::stod(v, &used);
                // Text left over, as in "0.5s", is refused along with anything outside 0 < dt <=
                // 1. The isfinite test catches NaN, for which both comparisons are false. The
                // empty UsageError is itself a std::exception, so the handler below replaces it
                // with the full message.
                if (used != v.size() || !std::isfinite(o.dt) || o.dt <= 0 || o.dt > 1) throw UsageError("");
            } catch (const std::exception&) {
                throw UsageError("--dt: expected seconds between 0 and 1, got '" + v + "'");
            }
        } else if (a == "--input")
            o.input = value();
        else if (a == "--trace")
            o.trace = value();
        else if (a == "--screenshot")
            o.screenshot = value();
        else if (a == "--verify")
            o.verify = value();
        else if (a == "--replay")
            o.replay = value();
        else if (a == "--replay-out")
            o.replayOut = value();
        else if (a == "--ads") {
            o.ads = value();
            if (o.ads != "house" && o.ads != "fail")
                throw UsageError("--ads: expected house or fail, got '" + o.ads + "'");
        } else if (a == "--screen") {
            const std::string v = value();
            const auto x = v.find('x');
            try {
                // Throwing an empty UsageError is just a jump to the handler below. It also
                // replaces parseLong's own message, so every malformed size is answered with the
                // expected form. "1080x2340" splits at position 4 into 1080 and 2340, while
                // "1080x" leaves an empty height, which parseLong refuses.
                if (x == std::string::npos) throw UsageError("");
                // Checked before narrowing to int, which would wrap a larger value to another size.
                const long w = parseLong(a, v.substr(0, x), 1), h = parseLong(a, v.substr(x + 1), 1);
                if (w > kMaxScreenSide || h > kMaxScreenSide) throw UsageError("");
                o.screenW = static_cast<int>(w);
                o.screenH = static_cast<int>(h);
            } catch (const UsageError&) {
                throw UsageError("--screen: expected WIDTHxHEIGHT, like 1080x2340, got '" + v + "'");
            }
        } else if (a == "--verbose")
            flag(), o.verbose = true;
        else if (a == "--help" || a == "-h")
            flag(), o.help = true;
        else if (a == "--version")
            flag(), o.version = true;
        else
            throw UsageError("unknown option '" + args[i] + "'");
    }
    // Asking for help or the version skips the checks on combinations, so "--help --headless"
    // works without --frames. An unknown option has already thrown by now.
    if (o.help || o.version) return o;
    if (!o.verify.empty() && (o.headless || !o.screenshot.empty() || !o.replay.empty()))
        throw UsageError("--verify: runs on its own, without --headless, --screenshot or --replay");
    if (!o.replayOut.empty() && !o.headless) throw UsageError("--replay-out: only with --headless");
    // A verify run needs no frame count, so it leaves before the checks on frames, input and
    // trace.
    if (!o.verify.empty()) return o;
    if (o.headless && !o.screenshot.empty()) throw UsageError("--screenshot: cannot be combined with --headless");
    // frames stays at -1 unless --frames was given, and parseLong accepts nothing below 1, so a
    // negative value means the option is missing.
    if ((o.headless || !o.screenshot.empty()) && o.frames < 0)
        throw UsageError(std::string(o.headless ? "--headless" : "--screenshot") + ": needs --frames N");
    // What remains is a run in a window, --replay included, which takes neither scripted input nor
    // a trace.
    if (!o.headless && o.screenshot.empty()) {
        if (!o.input.empty()) throw UsageError("--input: only with --headless or --screenshot");
        if (!o.trace.empty()) throw UsageError("--trace: only with --headless or --screenshot");
    }
    // The length is tested first because size() - 4 would wrap round for a shorter name and make
    // substr throw. The comparison is exact, so ".PNG" is refused.
    if (!o.screenshot.empty() && (o.screenshot.size() < 4 || o.screenshot.substr(o.screenshot.size() - 4) != ".png"))
        throw UsageError("--screenshot: the file name must end in .png");
    return o;
}

}  // namespace app
