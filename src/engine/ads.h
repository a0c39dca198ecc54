// The advertising service the game calls: initialise, a banner at the bottom of the
// screen, and an interstitial that is loaded in advance, asked whether it has loaded and
// shown on request. A real network's SDK plugs in behind the same interface.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "types.h"

namespace engine {

class Drawer;

struct AdRequest {};
using AdHandle = int;

class AdService {
public:
    virtual ~AdService() = default;
    virtual void initialize(std::function<void(bool)> onComplete) = 0;
    virtual AdHandle createBanner(const std::string& unitId) = 0;  // standard size, bottom
    virtual void loadBanner(AdHandle banner, const AdRequest& request) = 0;
    virtual AdHandle createInterstitial(const std::string& unitId) = 0;
    virtual void loadInterstitial(AdHandle interstitial, const AdRequest& request) = 0;
    virtual bool isLoaded(AdHandle interstitial) const = 0;
    virtual void showInterstitial(AdHandle interstitial) = 0;

    // Engine side: simulated time, drawing, and the close control of a shown interstitial.
    virtual void advance(double /*realSeconds*/) {}
    // Real seconds until advance() would change something by itself (infinity: never).
    virtual double secondsUntilChange() const { return std::numeric_limits<double>::infinity(); }
    virtual void draw(Drawer& /*d*/, Vec2i /*canvas*/) const {}
    // Where a shown interstitial's close control is, for the keyboard's focus ring.
    virtual std::optional<Rect> interstitialClose() const { return std::nullopt; }
    // A press at canvas pixel (x, y); true when the service took it.
    virtual bool press(float /*x*/, float /*y*/) { return false; }
    virtual bool bannerShown() const { return false; }
    virtual bool interstitialShown() const { return false; }
    // The height in canvas pixels that the banner keeps free at the bottom.
    virtual float bannerHeight() const { return 0; }
    // Called by the engine as each frame begins, so per-frame records start empty.
    virtual void beginFrame() {}
    // Called by the engine when a new scene has replaced the last one.
    virtual void sceneLoaded() {}
#if SNAKE_TRACE
    // The service calls made in this frame, for the trace.
    virtual nlohmann::json traceCalls() const { return nlohmann::json::array(); }
#endif
};

// The ad-free edition: every call is accepted and nothing is ever shown.
class NullAdService : public AdService {
public:
    void initialize(std::function<void(bool)> onComplete) override {
        if (onComplete) onComplete(false);
    }
    AdHandle createBanner(const std::string&) override { return 0; }
    void loadBanner(AdHandle, const AdRequest&) override {}
    AdHandle createInterstitial(const std::string&) override { return 0; }
    void loadInterstitial(AdHandle, const AdRequest&) override {}
    bool isLoaded(AdHandle) const override { return false; }
    void showInterstitial(AdHandle) override {}
};

}  // namespace engine
