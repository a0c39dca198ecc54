// The audio backend that plays through OpenAL: the native build links OpenAL Soft and the
// browser build uses the OpenAL that emscripten brings, so only plain AL/ALC 1.1 is used.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/audio.h"

namespace platform::openal {

// Opens the default output device and a context on it. When neither can be had (no sound
// hardware, a sandbox, a browser that refuses audio) it logs one line saying audio is off
// and returns nullptr, so the caller can fall back to a silent backend and the game goes on.
// Only one backend should be alive at a time, because it makes its context the current one.
// `outputRate`, where given, is the rate the device is asked to mix at: that of the clips it will
// play, so that nothing is resampled and the mixer makes no more samples than they hold (the
// browser's audio keeps its own rate).
std::unique_ptr<engine::AudioBackend> createOpenAlBackend(std::function<void(const std::string&)> log,
                                                          int outputRate = 0);

// Whether the backend's device mixes now: it rests while nothing sounds, where the device can
// (always true for one that cannot, or for a backend not made here).
bool deviceMixing(const engine::AudioBackend& backend);

// The rate the backend's device mixes at; 0 for a backend not made here.
int deviceRate(const engine::AudioBackend& backend);

#ifndef __EMSCRIPTEN__
// A backend on OpenAL Soft's loopback device, which mixes only when `render` asks, into mono
// floats at `rate`: what a player would hear, sample for sample, with no sound hardware and no
// real time passing. Both members are empty where the device has no loopback. `render` serves
// only while `backend` lives.
struct LoopbackOpenAl {
    std::unique_ptr<engine::AudioBackend> backend;
    std::function<void(float* out, int samples)> render;
};
LoopbackOpenAl createLoopbackOpenAlBackend(int rate, std::function<void(const std::string&)> log);
#endif

}  // namespace platform::openal
