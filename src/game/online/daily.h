// The daily challenge: one map and one seed for everyone on a UTC day. The map comes in turn
// from the day's number since the epoch, by the same rule the leaderboard uses; offline the seed
// is the date's own, so the day's game is the same on every device, and unranked.
#pragma once

#include <cstdint>
#include <string>

namespace engine {
class Store;
}

namespace game::online {

// The UTC day of a time (seconds since the epoch) as yyyymmdd, and the seconds left in it.
std::int64_t utcDate(std::int64_t epochSeconds);
std::int64_t secondsLeftToday(std::int64_t epochSeconds);
// The day's map controller class: the menu's maps in turn, one a day.
std::string dailyMap(std::int64_t yyyymmdd);
// The day's seed when no server gives one.
std::uint64_t offlineDailySeed(std::int64_t yyyymmdd);
// "4:05:09": hours, minutes and seconds left.
std::string countdownText(std::int64_t seconds);

// What the player did on one day: any number of attempts, the best and the first one's score.
struct DailyRecord {
    std::int64_t date = 0;
    int attempts = 0;
    int best = 0;
    int first = 0;
};
// Today's record; a record of another day reads as none.
DailyRecord dailyRecord(const engine::Store& s, std::int64_t today);
// Counts a finished attempt of `date` with its score.
void recordDailyAttempt(engine::Store& s, std::int64_t date, int score);

}  // namespace game::online
