/*
 * Leaves a screen in one coroutine that spans the wait.
 */
#include "game/scene_exit.h"

namespace game {

// `scene` is held by value: a reference could dangle once the coroutine suspends.
engine::Task coverAndLoad(engine::Engine& e, engine::GameObject* cover, std::string scene, ExitTimeScale timeScale) {
    if (cover) cover->setActive(true);
    co_await engine::waitReal(1);
    e.loadScene(scene);
    if (timeScale == ExitTimeScale::BackToOne) e.setTimeScale(1);
}

}  // namespace game
