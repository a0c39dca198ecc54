/*
 * Derives the day's map, seed and remaining time from UTC time, and keeps the player's results for
 * that day. A date travels as one number, year * 10000 + month * 100 + day, which utcDate() builds
 * and dailyMap() takes apart. The stored results count only while their stored date matches the
 * day asked for, so a new day needs no clearing step.
 */
#include "game/online/daily.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/store.h"
#include "game/maps.h"
#include "game/rules/rules.h"

namespace game::online {

namespace {

constexpr std::int64_t kDay = 86400;

// Days since 1970-01-01 of a civil date, by the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of that year from 0: 1 March gives 0, 1 February 337 and 29 February 365.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Rounds down where plain division rounds towards zero: one second before 1970 is day -1, not day
// 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::int64_t utcDate(std::int64_t t) {
    // The inverse of daysFromCivil.
    const std::int64_t z = floorDiv(t, kDay) + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March, 0 to 11; 10 and 11 are January and February, for which the year goes up
    // by one again below. A time of 0 comes out as 19700101.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp + (mp < 10 ? 3 : -9);
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    return y * 10000 + m * 100 + d;
}

// Runs from 86400 at midnight exactly down to 1 in the day's last second, never 0.
std::int64_t secondsLeftToday(std::int64_t t) { return (floorDiv(t, kDay) + 1) * kDay - t; }

std::string dailyMap(std::int64_t date) {
    const auto maps = offeredMaps();
    const std::int64_t day = daysFromCivil(date / 10000, date / 100 % 100, date % 100);
    const auto n = static_cast<std::int64_t>(maps.size());
    // The maps take turns by day. The second remainder keeps days before 1970 in range: with three
    // maps, day -1 gives index 2. The list must not be empty, and changing its length or order
    // changes which map a date gets.
    return maps[static_cast<std::size_t>(((day % n) + n) % n)]->className;
}

std::uint64_t offlineDailySeed(std::int64_t date) {
    // Neighbouring days get unrelated seeds.
    return rules::splitmix64(static_cast<std::uint64_t>(date));
}

std::string countdownText(std::int64_t s) {
    // A negative time shows as 0:00:00; 3661 seconds show as 1:01:01.
    s = std::max<std::int64_t>(0, s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
    return buf;
}

DailyRecord dailyRecord(const engine::Store& s, std::int64_t today) {
    DailyRecord r;
    // Another day's numbers stay in the store but read as no attempts yet.
    if (s.get("dailyDate", 0) != today) return {today, 0, 0, 0};
    r.date = today;
    r.attempts = std::max(0, s.get("dailyAttempts", 0));
    r.best = std::max(0, s.get("dailyBest", 0));
    r.first = std::max(0, s.get("dailyFirst", 0));
    return r;
}

void recordDailyAttempt(engine::Store& s, std::int64_t date, int score) {
    DailyRecord r = dailyRecord(s, date);
    // Must be tested before the count goes up. Scores of 5 and then 3 leave two attempts, best 5
    // and first 5.
    if (r.attempts == 0) r.first = score;
    r.attempts += 1;
    r.best = std::max(r.best, score);
    s.set("dailyDate", static_cast<std::int32_t>(date));
    s.set("dailyAttempts", r.attempts);
    s.set("dailyBest", r.best);
    s.set("dailyFirst", r.first);
}

}  // namespace game::online
