// The advertising service the game calls: initialise, a banner at the bottom of the
// screen, and an interstitial that is loaded in advance, asked whether it has loaded and
// shown on request. A real network's SDK plugs in behind the same interface. To the engine it
// is an overlay: a shown interstitial is modal.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "overlay.h"

namespace engine {

// What the screen the ad goes with is about (a network matches ads to it); the house ads
// use it to advertise something other than what is on screen.
struct AdRequest {
    std::vector<std::string> keywords;
};
using AdHandle = int;

class AdService : public Overlay {
public:
    virtual ~AdService() = default;
    virtual void initialize(std::function<void(bool)> onComplete) = 0;
    virtual AdHandle createBanner(const std::string& unitId) = 0;  // standard size, bottom
    virtual void loadBanner(AdHandle banner, const AdRequest& request) = 0;
    virtual AdHandle createInterstitial(const std::string& unitId) = 0;
    virtual void loadInterstitial(AdHandle interstitial, const AdRequest& request) = 0;
    virtual bool isLoaded(AdHandle interstitial) const = 0;
    virtual void showInterstitial(AdHandle interstitial) = 0;

    virtual bool bannerShown() const { return false; }
    virtual bool interstitialShown() const { return false; }
    // The height in canvas pixels that the banner keeps free at the bottom.
    virtual float bannerHeight() const { return 0; }
    // Where the player asked to go by tapping the banner since the last call (for the house
    // ads, a scene of the game), or empty. The game decides whether and when to go.
    virtual std::string takeTapped() { return {}; }

    bool modal() const final { return interstitialShown(); }
    const char* name() const final { return "advertisement"; }
#if SNAKE_TRACE
    // The service calls made in this frame, for the trace.
    virtual nlohmann::json traceCalls() const { return nlohmann::json::array(); }
    void trace(nlohmann::json& frame) const final {
        frame["ads"] = traceCalls();
        frame["banner"] = bannerShown();
        frame["interstitial"] = interstitialShown();
    }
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
