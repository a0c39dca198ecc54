// Runs the game's binary as a player would from a shell, and reads what it printed.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    long peakKiB = 0;  // the largest resident size the program (or its shell) reached
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The committed replays the bot recorded natively (tests/replays/corpus.json).
inline nlohmann::json replayCorpus() {
    const std::filesystem::path scenes = SNAKE_SOURCE_SCENES;
    return nlohmann::json::parse(slurp(scenes.parent_path() / "tests/replays/corpus.json"));
}

// `prefix` goes before the binary in the shell command: an `env` call, or a `ulimit` line.
inline Result snake(const std::string& args, const TempDir& dir, const std::string& prefix = "") {
    const auto out = dir.path / "out.txt", err = dir.path / "err.txt";
    const std::string cmd =
        prefix + " '" SNAKE_BINARY "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    // A shell of its own, waited for with wait4: its usage covers the game it ran and nothing
    // else this test process ran before.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int raw = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &raw, 0, &usage) != pid) return {};
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err), usage.ru_maxrss};
}

inline std::vector<nlohmann::json> traceLines(const std::string& text) {
    std::vector<nlohmann::json> frames;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) frames.push_back(nlohmann::json::parse(line));
    return frames;
}

}  // namespace testing_support
