// The game's own house-ad service: it advertises the game itself, needs no network and no
// account, and behaves like an ad network as the game sees one: initialisation completes a
// little later, a banner appears at the bottom once it has loaded, and an interstitial is
// ready only some time after it was asked for. The engine drives it with real time and draws
// it over the scene. Every call is recorded for the frame's trace.
//
// Banners: only the newest loaded banner is on screen. A banner of a scene that was left
// stays up until the next scene's banner has loaded and takes its place, so the bottom of
// the screen never flickers empty between two play screens; a scene that asks for no banner
// (the menus) takes it off the screen.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/ads.h"

namespace game {

class HouseAdService : public engine::AdService {
public:
    // Simulated service times in real seconds.
    static constexpr double kInitializeSeconds = 0.25;
    static constexpr double kBannerLoadSeconds = 0.75;
    static constexpr double kInterstitialLoadSeconds = 2.0;
    // Sizes on the design canvas.
    static constexpr float kBannerHeight = 112;
    static constexpr float kCloseSize = 96;  // above the 88 px a thumb needs

    // With `failEverything`, every load fails silently and initialisation reports false:
    // the game must then play exactly as without ads.
    explicit HouseAdService(bool failEverything = false, engine::Vec2i canvas = engine::kDesignCanvas);

    void initialize(std::function<void(bool)> onComplete) override;
    engine::AdHandle createBanner(const std::string& unitId) override;
    void loadBanner(engine::AdHandle banner, const engine::AdRequest& request) override;
    engine::AdHandle createInterstitial(const std::string& unitId) override;
    void loadInterstitial(engine::AdHandle interstitial, const engine::AdRequest& request) override;
    bool isLoaded(engine::AdHandle interstitial) const override;
    void showInterstitial(engine::AdHandle interstitial) override;

    void advance(double realSeconds) override;
    double secondsUntilChange() const override;
    void draw(engine::Drawer& d, engine::Vec2i canvas) const override;
    bool press(float x, float y) override;
    std::optional<engine::Rect> closeControl() const override {
        return interstitialShown() ? std::optional(closeRect()) : std::nullopt;
    }
    bool covers(float x, float y, engine::Vec2i canvas) const override;
    std::string takeTapped() override;
    bool bannerShown() const override { return shownBanner_ != 0; }
    bool interstitialShown() const override { return shownInterstitial_ != 0; }
    float bannerHeight() const override { return bannerShown() ? kBannerHeight : 0; }
    void beginFrame() override;
    void sceneLoaded() override;
#if SNAKE_TRACE
    nlohmann::json traceCalls() const override;
#endif

    // The banner on screen and the interstitial shown, or 0.
    engine::AdHandle shownBanner() const { return shownBanner_; }
    engine::AdHandle shownInterstitial() const { return shownInterstitial_; }
    // Where the interstitial's close control is, on the canvas last drawn.
    engine::Rect closeRect() const;
    // Where the banner stands on a canvas of this size.
    static engine::Rect bannerRect(engine::Vec2i canvas);
    engine::Rect cardRect() const;
    // The banner's PLAY pill, on the canvas last drawn.
    engine::Rect playRect() const;

    // Every call of this frame, e.g. {"call":"isLoaded","handle":2,"loaded":false}. Asking
    // whether an interstitial has loaded is a call too, hence mutable.
    mutable std::vector<nlohmann::json> callsThisFrame;

private:
    enum class Load { Idle, Loading, Loaded, Failed, Shown };
    struct Ad {
        std::string unit;
        bool interstitial = false;
        Load state = Load::Idle;
        double remaining = 0;  // seconds until a load in progress completes
        int turn = 0;          // how many of its kind were made before it
        int creative = 0;      // which of the house messages it shows
    };

    engine::AdHandle create(const std::string& unitId, bool interstitial, const char* call);
    void load(engine::AdHandle handle, bool interstitial, const char* call, const engine::AdRequest& request);
    void drawBanner(engine::Drawer& d, engine::Vec2i canvas, engine::AdHandle handle) const;
    void drawInterstitial(engine::Drawer& d, engine::Vec2i canvas, engine::AdHandle handle) const;

    bool fail_;
    // The canvas of the last draw; presses are hit-tested against it.
    mutable engine::Vec2i canvas_;
    std::map<engine::AdHandle, Ad> ads_;
    engine::AdHandle next_ = 1;
    int bannersMade_ = 0;
    int bannersAtLoad_ = 0;
    int framesSinceLoad_ = -1;  // -1: no scene change to look at
    int interstitialsMade_ = 0;
    engine::AdHandle shownBanner_ = 0;
    engine::AdHandle shownInterstitial_ = 0;
    std::string tapped_;  // the scene a tap on the banner's PLAY asked for, until taken
    bool initialized_ = false;
    double initRemaining_ = 0;
    std::vector<std::function<void(bool)>> pendingInit_;
};

}  // namespace game
