// Runs the game's binary as a player would from a shell, and reads what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/harness.h"

namespace testing_support {

struct Result {
    int status = -1;  // the exit status, or -1 when a signal ended the program
    std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `prefix` goes before the binary in the shell command: an `env` call, or a `ulimit` line.
inline Result snake(const std::string& args, const TempDir& dir, const std::string& prefix = "") {
    const auto out = dir.path / "out.txt", err = dir.path / "err.txt";
    const std::string cmd =
        prefix + " '" SNAKE_BINARY "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

inline std::vector<nlohmann::json> traceLines(const std::string& text) {
    std::vector<nlohmann::json> frames;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) frames.push_back(nlohmann::json::parse(line));
    return frames;
}

}  // namespace testing_support
