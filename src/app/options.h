// The command line of the game.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string scene;  // empty: the first scene of the game
    std::string scenesDir;
    bool adFree = false;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    std::string dataDir;
    bool headless = false;
    long frames = -1;
    double dt = 1.0 / 60.0;
    std::string input;
    std::string trace;
    std::string screenshot;
    std::string verify;            // --verify CODE_OR_FILE: replay headless and print the outcome
    std::string replay;            // --replay CODE_OR_FILE: watch it played again
    std::string replayOut;         // --replay-out FILE: the code of every game that ends, one a line
    std::string ads = "house";     // house, fail
    std::string server;            // --server URL: the leaderboard's address
    int screenW = 0, screenH = 0;  // --screen WxH: the canvas takes this aspect; 0: 720 x 1280
    bool verbose = false;          // the debug log to standard error as well as the trace
    bool help = false;
    bool version = false;
};

// Throws UsageError naming the bad option.
Options parseOptions(const std::vector<std::string>& args, bool adFreeDefault);
std::string usage();

}  // namespace app
