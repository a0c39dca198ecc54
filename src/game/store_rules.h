// What the settings stores know of the game's keys when two copies of the game write them:
// which keys hold a best, and which of two bests is the better.
#pragma once

#include "engine/store.h"

namespace game {

// The map's high scores (the larger wins) and best runs (the one that scores more; a tie keeps
// the stored one, which got there first). Every other key is a switch: the newer wins.
engine::Store::MergeRule storedMergeRule();

}  // namespace game
