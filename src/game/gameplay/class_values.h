// The class-wide values that the maps and their score labels share: the score counters and
// each map's tick rate. They live as long as the program, across scene loads, and are plain
// data here so that gameplay and scoring both read them without including each other.
#pragma once

namespace game {

// The score counters, zero when the program starts.
struct ScoreText {
    static inline int scoreValue = 0;
};
struct EasyScoreText {
    static inline int scoreValue = 0;
};
struct HardScoreText {
    static inline int scoreValue = 0;
};
struct ultraScore {  // NOLINT(readability-identifier-naming): the game's own name
    static inline int scoreValue2 = 0;
};

// Steps a second of each map controller class: a map sets its own when it starts, and its
// score label raises it as the score climbs.
inline constexpr float kStartUpdatesPerSecond = 10;
struct UpdatesPerSecond {
    static inline float gameManager = kStartUpdatesPerSecond;
    static inline float mapEasy = kStartUpdatesPerSecond;
    static inline float mapHard = kStartUpdatesPerSecond;
    static inline float mapUltra = kStartUpdatesPerSecond;
};

// Puts every class-wide value (these and the steering choice) back to its start-of-program
// value, as a fresh program would have it.
void resetClassValues();

}  // namespace game
