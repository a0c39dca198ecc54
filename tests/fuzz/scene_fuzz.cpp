// Fuzz target: any bytes as a scene file, loaded as the first scene and played for 60 frames
// with a few keys, taps and a pause, then drawn. A scene the game refuses (SceneError) is a
// fine outcome; a crash, a sanitizer report, a hang or a runaway allocation is not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/assembly.h"
#include "engine/engine.h"
#include "engine/fields.h"

namespace {

// One folder per process, so that parallel fuzzing jobs do not share the file.
const std::filesystem::path& sceneFolder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("snake-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(sceneFolder(), ec);
        });
        return d;
    }();
    return dir;
}

engine::FrameInput inputFor(int frame) {
    engine::FrameInput in;
    static const engine::Key kKeys[] = {engine::Key::Right, engine::Key::Up, engine::Key::Left, engine::Key::Down};
    if (frame % 7 == 3) in.press(kKeys[(frame / 7) % 4]);
    if (frame == 20 || frame == 24) {
        in.pointers.push_back({engine::PointerEvent::Type::Down, 1, 360, 60});
        in.pointers.push_back({engine::PointerEvent::Type::Up, 1, 360, 60});
    }
    if (frame == 30) in.press(engine::Key::Escape);
    if (frame == 40) in.lifecycle.push_back(engine::Lifecycle::FocusLost);
    if (frame == 45) {
        in.joystickSet = true;
        in.joystickH = -1;
    }
    return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(sceneFolder() / "Fuzz.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    app::GameSetup setup;
    setup.sceneDirs = {sceneFolder()};
    setup.logToStderr = false;
    const auto made = app::makeEngine(std::move(setup));
    engine::Engine& e = *made;
    try {
        e.loadFirstScene("Fuzz");
        for (int f = 0; f < 60; ++f) e.frame(0.1, inputFor(f));
        engine::NullDrawer drawer;
        e.draw(drawer);
        (void)e.traceFrame().dump();
    } catch (const engine::SceneError&) {
    }
    return 0;
}
