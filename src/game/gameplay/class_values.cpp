/*
 * Plain assignments to shared statics, with no engine or scene needed, return scores, tick rates
 * and steering to their starting values.
 */
#include "game/gameplay/class_values.h"

#include "game/gameplay/steering_choice.h"

namespace game {

void resetClassValues() {
    ScoreText::scoreValue = 0;
    EasyScoreText::scoreValue = 0;
    HardScoreText::scoreValue = 0;
    ultraScore::scoreValue2 = 0;
    UpdatesPerSecond::gameManager = kStartUpdatesPerSecond;
    UpdatesPerSecond::mapEasy = kStartUpdatesPerSecond;
    UpdatesPerSecond::mapHard = kStartUpdatesPerSecond;
    UpdatesPerSecond::mapUltra = kStartUpdatesPerSecond;
    // Both fields must agree, since a map reads one or the other: 0 and false each mean arrow
    // buttons.
    controllerSelect::controllerX = 0;
    controllerSelect::controller = false;
}

}  // namespace game
