// The HTTP side: the API under /api/v1 and the browser app's folder on one origin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace server {

struct Limits {
    // Requests a minute per key; a burst of a quarter of that (at least 5) is allowed at once.
    double runs = 30, tickets = 60, players = 10, reads = 1200, names = 10;
};

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::filesystem::path web;     // empty: no static files
    std::string db;                // sqlite:FILE or postgresql://...
    std::filesystem::path scenes;  // the scenes the verifier plays codes on
    std::string secretFile;
    int verifiers = 0;  // 0: one per core, less one
    std::size_t queue = 256;
    int httpThreads = 32;
    std::int64_t ticketSeconds = 7 * 24 * 3600;
    // Seconds a game may run past its ticket's age at the fastest step rate: the clocks' own
    // slack. Only the benchmark, which sends ten-minute games at once, widens it.
    double clockSlack = 1;
    // A run still queued this long after it was accepted (its server stopped, or its database
    // write failed) is verified again here.
    std::int64_t requeueSeconds = 60;
    // How long a board's first page, kept in memory, is served before it is checked again
    // against the board's version (a change by another process shows after at most this);
    // negative: the engine's own (SQLite checks each time, the check being a read in
    // process; PostgreSQL's costs a round trip, so every 100 ms). This process's own changes
    // drop its pages at once.
    int pageTrustMs = -1;
    Limits limits;
};

// Runs until stopped by a signal; prints `listening on HOST:PORT` first. Returns the exit code.
int serve(const Options& options);

}  // namespace server
