// The main thread's share of the music: what the game's loop spends feeding OpenAL the looping
// tune, one second of music per iteration at 60 frames a second, in its first round (made as it
// plays) and in a later one (the first round kept). The mixing, which a real device does on
// OpenAL's own thread, is done here by the loopback device between the frames and left out of
// the time. The rows' ratio is what a later round costs of the first.
// Run: make bench (or build/release/snake_bench --benchmark_filter=Music).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "game/audio/clips.h"
#include "platform/openal/openal_backend.h"

namespace {

constexpr int kRate = 22050;
constexpr int kFramesPerSecond = 60;
constexpr int kFrame = kRate / kFramesPerSecond;

void BM_MusicMainThread(benchmark::State& state) {
    const bool later = state.range(0) != 0;
    auto loopback = platform::openal::createLoopbackOpenAlBackend(kRate, nullptr);
    if (!loopback.backend) {
        state.SkipWithError("no OpenAL loopback device");
        return;
    }
    const engine::Clip music = game::audio::makeMusicStream();
    const int source = loopback.backend->createSource();
    std::vector<float> out(kFrame);
    // One frame: what the device plays meanwhile, then the game loop's turn, which is timed.
    auto frame = [&] {
        loopback.render(out.data(), kFrame);
        const auto start = std::chrono::steady_clock::now();
        loopback.backend->advance(1.0 / kFramesPerSecond);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    loopback.backend->play(source, music, true, 1.0f);
    if (later)
        for (std::size_t heard = 0; heard < music.streamLength + kRate; heard += kFrame) frame();
    for (auto _ : state) {
        double busy = 0;
        for (int i = 0; i < kFramesPerSecond; ++i) busy += frame();
        state.SetIterationTime(busy);
    }
    state.SetLabel(later ? "a later round" : "the first round");
}
// The first round lasts about half a minute: 25 seconds stay inside it.
BENCHMARK(BM_MusicMainThread)->Arg(0)->Arg(1)->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
