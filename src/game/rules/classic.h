// The maps' configurations, as their rows of the map table and their scenes give them: what the
// verifier, the race and a server play a replay with, with no scene read. The build writes the
// rows' part that sets the rules from the map table's data file; a test checks each
// configuration against the scene files, so the two never drift apart.
#pragma once

#include <string_view>

#include "game/rules/rules.h"

namespace game::rules {

// The speed tables: the tick rate that each score band plays at.
inline constexpr SpeedStep kSpeedsGameManager[] = {{20, 6},   {40, 7},   {60, 8},   {80, 9},   {100, 10},
                                                   {120, 11}, {140, 12}, {160, 13}, {180, 14}, {300, 15}};
inline constexpr SpeedStep kSpeedsEasy[] = {{20, 8},   {40, 9},   {60, 10},  {80, 11},  {100, 13}, {120, 14},
                                            {140, 15}, {160, 16}, {180, 17}, {200, 20}, {230, 22}, {260, 24},
                                            {290, 26}, {310, 28}, {340, 30}, {370, 32}, {400, 35}};
inline constexpr SpeedStep kSpeedsHard[] = {{20, 7},   {40, 8},   {60, 9},   {80, 10},  {100, 11}, {120, 12},
                                            {140, 13}, {160, 14}, {180, 15}, {200, 16}, {230, 17}, {260, 18},
                                            {290, 19}, {310, 20}, {330, 21}, {350, 22}};
inline constexpr SpeedStep kSpeedsUltra[] = {{20, 5},   {40, 6},   {60, 7},   {80, 8},   {100, 9},  {120, 10},
                                             {140, 11}, {160, 12}, {180, 13}, {200, 14}, {230, 15}, {260, 16},
                                             {290, 17}, {310, 18}, {330, 19}, {350, 20}};

// The configuration of a map controller class as shipped, or none for an unknown class.
const Config* classicConfig(std::string_view mapClass);

}  // namespace game::rules
