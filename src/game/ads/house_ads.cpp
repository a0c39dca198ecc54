#include "game/ads/house_ads.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "engine/drawer.h"
#include "engine/engine.h"
#include "game/screen_layout.h"
#include "game/maps.h"

namespace game {

namespace {

using engine::Align;
using engine::Color;
using engine::Rect;
using engine::Vec2f;

struct Creative {
    const char* map;    // the map controller class it advertises, as a screen's keyword names it
    const char* scene;  // where its PLAY takes the player
    const char* title;
    const char* line1;
    const char* line2;
};
using Creatives = std::vector<Creative>;

// One message per map the menu offers, banner and full screen, from the map table: the last
// map of the menu first. A screen's ad advertises a map other than the one it shows; the others
// take turns, one per banner or interstitial made.
Creatives creativesOf(bool interstitial) {
    Creatives all;
    const auto offered = offeredMaps();
    for (auto it = offered.rbegin(); it != offered.rend(); ++it) {
        const MapRow& m = **it;
        all.push_back(interstitial ? Creative{m.className, m.scene, m.adTitle, m.adLine1, m.adLine2}
                                   : Creative{m.className, m.scene, m.bannerTitle, m.bannerLine, ""});
    }
    return all;
}
// Made once, on first use, and only read after.
const Creatives& creatives(bool interstitial) {
    static const Creatives banners = creativesOf(false), interstitials = creativesOf(true);
    return interstitial ? interstitials : banners;
}

// The `turn`-th of the creatives that advertise something the screen is not about.
int creativeFor(const Creatives& all, const std::vector<std::string>& keywords, int turn) {
    std::vector<int> others;
    for (int i = 0; i < static_cast<int>(all.size()); ++i)
        if (std::find(keywords.begin(), keywords.end(), all[static_cast<std::size_t>(i)].map) == keywords.end())
            others.push_back(i);
    if (others.empty()) return turn % static_cast<int>(all.size());
    return others[static_cast<std::size_t>(turn) % others.size()];
}

constexpr Color kPanel{0.09f, 0.13f, 0.17f, 1};
constexpr Color kCard{0.11f, 0.15f, 0.21f, 1};
constexpr Color kBoard{0.12f, 0.27f, 0.21f, 1};
constexpr Color kAccent{0.30f, 0.82f, 0.49f, 1};
constexpr Color kAccentDark{0.18f, 0.58f, 0.34f, 1};
constexpr Color kFruit{0.93f, 0.33f, 0.36f, 1};
constexpr Color kBadge{0.96f, 0.72f, 0.22f, 1};
constexpr Color kInk{0.07f, 0.09f, 0.11f, 1};
constexpr Color kText{0.96f, 0.97f, 0.98f, 1};
constexpr Color kSubText{0.70f, 0.77f, 0.84f, 1};
constexpr Color kDim{0, 0, 0, 0.72f};
constexpr Color kCloseBack{0, 0, 0, 0.55f};

// A small snake of overlapping discs with a fruit ahead of it: the game's own picture.
void drawSnake(engine::Drawer& d, Vec2f head, float cell, int segments) {
    for (int i = segments - 1; i >= 0; --i) {
        const float x = head.x - static_cast<float>(i) * cell * 0.8f;
        const float y = head.y + ((i / 2) % 2 == 0 ? 0.0f : cell * 0.45f);
        d.fillCircle({x, y}, cell * 0.5f, i == 0 ? kAccent : kAccentDark);
    }
    d.fillCircle({head.x + cell * 0.18f, head.y - cell * 0.15f}, cell * 0.1f, kInk);
    d.fillCircle({head.x + cell * 1.6f, head.y}, cell * 0.38f, kFruit);
}

void drawBadge(engine::Drawer& d, Vec2f at, float s) {
    const Rect r{at.x, at.y, 52 * s, 30 * s};
    engine::fillRoundRect(d, r, 7 * s, kBadge);
    d.drawText("AD", {r.x + r.w / 2, r.y + r.h / 2}, 24 * s, kInk, Align::Center, true);
}

float scaleOf(engine::Vec2i canvas) { return static_cast<float>(canvas.x) / engine::kDesignCanvas.x; }

}  // namespace

HouseAdService::HouseAdService(bool failEverything, engine::Vec2i canvas) : fail_(failEverything), canvas_(canvas) {}

void HouseAdService::initialize(std::function<void(bool)> onComplete) {
    callsThisFrame.push_back({{"call", "initialize"}});
    // The callback always comes later, from advance() on the main thread, never from inside
    // this call: a caller must not depend on it having run.
    if (pendingInit_.empty()) initRemaining_ = initialized_ ? 0 : kInitializeSeconds;
    pendingInit_.push_back(std::move(onComplete));
}

engine::AdHandle HouseAdService::create(const std::string& unitId, bool interstitial, const char* call) {
    const engine::AdHandle handle = next_++;
    Ad ad;
    ad.unit = unitId;
    ad.interstitial = interstitial;
    ad.turn = interstitial ? interstitialsMade_++ : bannersMade_++;
    ad.creative = creativeFor(creatives(interstitial), {}, ad.turn);
    ads_[handle] = std::move(ad);
    callsThisFrame.push_back({{"call", call}, {"unit", unitId}, {"handle", handle}});
    return handle;
}

void HouseAdService::load(engine::AdHandle handle, bool interstitial, const char* call,
                          const engine::AdRequest& request) {
    callsThisFrame.push_back({{"call", call}, {"handle", handle}});
    auto it = ads_.find(handle);
    if (it == ads_.end() || it->second.interstitial != interstitial) return;
    Ad& ad = it->second;
    ad.creative = creativeFor(creatives(interstitial), request.keywords, ad.turn);
    // A load in progress or an interstitial on screen is left as it is.
    if (ad.state == Load::Loading || (interstitial && handle == shownInterstitial_)) return;
    ad.state = Load::Loading;
    ad.remaining = interstitial ? kInterstitialLoadSeconds : kBannerLoadSeconds;
}

engine::AdHandle HouseAdService::createBanner(const std::string& unitId) {
    return create(unitId, false, "createBanner");
}

void HouseAdService::loadBanner(engine::AdHandle banner, const engine::AdRequest& request) {
    load(banner, false, "loadBanner", request);
}

engine::AdHandle HouseAdService::createInterstitial(const std::string& unitId) {
    return create(unitId, true, "createInterstitial");
}

void HouseAdService::loadInterstitial(engine::AdHandle interstitial, const engine::AdRequest& request) {
    load(interstitial, true, "loadInterstitial", request);
}

bool HouseAdService::isLoaded(engine::AdHandle interstitial) const {
    auto it = ads_.find(interstitial);
    const bool loaded = it != ads_.end() && it->second.interstitial && it->second.state == Load::Loaded;
    callsThisFrame.push_back({{"call", "isLoaded"}, {"handle", interstitial}, {"loaded", loaded}});
    return loaded;
}

void HouseAdService::showInterstitial(engine::AdHandle interstitial) {
    auto it = ads_.find(interstitial);
    const bool show =
        it != ads_.end() && it->second.interstitial && it->second.state == Load::Loaded && shownInterstitial_ == 0;
    if (show) {
        // Shown once: it is used up, and only a new load could make it ready again.
        it->second.state = Load::Shown;
        shownInterstitial_ = interstitial;
    }
    callsThisFrame.push_back({{"call", "showInterstitial"}, {"handle", interstitial}, {"shown", show}});
}

void HouseAdService::advance(double realSeconds) {
    if (!pendingInit_.empty()) {
        initRemaining_ -= realSeconds;
        if (initRemaining_ <= 0) {
            initialized_ = !fail_;
            // A callback may initialise again; it then waits for the next round.
            auto callbacks = std::exchange(pendingInit_, {});
            for (auto& cb : callbacks)
                if (cb) cb(initialized_);
        }
    }
    for (auto& [handle, ad] : ads_) {
        if (ad.state != Load::Loading) continue;
        ad.remaining -= realSeconds;
        if (ad.remaining > 0) continue;
        ad.state = fail_ ? Load::Failed : Load::Loaded;
        // Handles grow, so of banners finishing together the newest ends up on screen.
        if (!fail_ && !ad.interstitial) shownBanner_ = handle;
    }
}

double HouseAdService::secondsUntilChange() const {
    double due = pendingInit_.empty() ? std::numeric_limits<double>::infinity() : initRemaining_;
    for (const auto& [handle, ad] : ads_)
        if (ad.state == Load::Loading) due = std::min(due, ad.remaining);
    return due;
}

namespace {
// The portrait area an interstitial is laid out in, and its design pixels' size: the whole
// canvas of a portrait screen, or a portrait strip as tall as a landscape screen in its middle.
struct PortraitArea {
    float x, w, h, s;
};
PortraitArea interstitialArea(engine::Vec2i canvas) {
    const auto w = static_cast<float>(canvas.x), h = static_cast<float>(canvas.y);
    if (w <= h) return {0, w, h, scaleOf(canvas)};
    const float s = h / static_cast<float>(engine::kDesignCanvas.y);
    return {(w - static_cast<float>(engine::kDesignCanvas.x) * s) / 2, static_cast<float>(engine::kDesignCanvas.x) * s,
            h, s};
}
}  // namespace

Rect HouseAdService::cardRect() const {
    const PortraitArea a = interstitialArea(canvas_);
    const float s = a.s;
    return {a.x + 56 * s, 150 * s, a.w - 112 * s, a.h - 300 * s};
}

Rect HouseAdService::closeRect() const {
    const float s = interstitialArea(canvas_).s;
    const Rect card = cardRect();
    // Never smaller than a thumb, however small the card is drawn.
    const float size = kCloseSize * std::max(s, 1.0f);
    return {card.x + card.w - size - 16 * s, card.y + 16 * s, size, size};
}

bool HouseAdService::press(float x, float y) {
    if (shownInterstitial_ == 0) {
        if (shownBanner_ == 0 || !bannerRect(canvas_).contains(x, y)) return false;
        // The banner takes its touches; only its PLAY pill asks to go to what it advertises.
        const bool play = playRect().contains(x, y);
        const char* scene = creatives(false)[static_cast<std::size_t>(ads_.at(shownBanner_).creative)].scene;
        if (play) tapped_ = scene;
        callsThisFrame.push_back({{"call", "press"}, {"handle", shownBanner_}, {"play", play}});
        return true;
    }
    const bool close = closeRect().contains(x, y);
    callsThisFrame.push_back({{"call", "press"}, {"handle", shownInterstitial_}, {"closed", close}});
    if (close) shownInterstitial_ = 0;
    // Modal: a press anywhere else is swallowed so the game below never sees it.
    return true;
}

#if SNAKE_TRACE
nlohmann::json HouseAdService::traceCalls() const { return nlohmann::json(callsThisFrame); }
#endif

void HouseAdService::draw(engine::Drawer& d, engine::Vec2i canvas) const {
    canvas_ = canvas;
    if (shownBanner_ != 0) drawBanner(d, canvas, shownBanner_);
    if (shownInterstitial_ != 0) drawInterstitial(d, canvas, shownInterstitial_);
}

Rect HouseAdService::playRect() const {
    const Rect banner = bannerRect(canvas_);
    const float s = banner.h / kBannerHeight;
    return {banner.x + banner.w - 124 * s, banner.y + 32 * s, 104 * s, 50 * s};
}

std::string HouseAdService::takeTapped() { return std::exchange(tapped_, {}); }

Rect HouseAdService::bannerRect(engine::Vec2i canvas) {
    // Across the foot of a portrait screen; in landscape at the foot of the column beside the
    // board, never larger than the design's.
    const Rect column = screenLayout(canvas).column;
    const float s = std::min(column.w / static_cast<float>(engine::kDesignCanvas.x), 1.0f);
    return {column.x, column.y + column.h - kBannerHeight * s, column.w, kBannerHeight * s};
}

bool HouseAdService::covers(float x, float y, engine::Vec2i canvas) const {
    return shownBanner_ != 0 && bannerRect(canvas).contains(x, y);
}

void HouseAdService::drawBanner(engine::Drawer& d, engine::Vec2i canvas, engine::AdHandle handle) const {
    const Rect area = bannerRect(canvas);
    const float s = area.h / kBannerHeight;
    const float x = area.x, w = area.w, top = area.y;
    const Creative& c = creatives(false)[static_cast<std::size_t>(ads_.at(handle).creative)];
    d.fillRect(area, kPanel);
    d.fillRect({x, top, w, 3 * s}, kAccent);
    drawSnake(d, {x + 104 * s, top + 58 * s}, 26 * s, 4);
    canvas_ = canvas;
    const Rect play = playRect();
    // Both lines end before the PLAY pill, cut with an ellipsis if a phone's font runs wide.
    const float room = play.x - 14 * s - (x + 170 * s);
    engine::drawTextFitted(d, c.title, {x + 170 * s, top + 40 * s}, 26 * s, kText, true, room);
    engine::drawTextFitted(d, c.line1, {x + 170 * s, top + 80 * s}, 24 * s, kSubText, false, room);
    engine::fillRoundRect(d, play, 25 * s, kAccent);
    d.drawText("PLAY", {play.x + play.w / 2, play.y + play.h / 2}, 24 * s, kInk, Align::Center, true);
    drawBadge(d, {x + 10 * s, top + 12 * s}, s);
}

void HouseAdService::drawInterstitial(engine::Drawer& d, engine::Vec2i canvas, engine::AdHandle handle) const {
    const float s = interstitialArea(canvas).s;
    const Creative& c = creatives(true)[static_cast<std::size_t>(ads_.at(handle).creative)];
    d.fillRect({0, 0, static_cast<float>(canvas.x), static_cast<float>(canvas.y)}, kDim);
    const Rect card = cardRect();
    engine::fillRoundRect(d, card, 36 * s, kCard);

    // The picture: a patch of board with a snake heading for its fruit.
    const Rect board{card.x + 40 * s, card.y + 136 * s, card.w - 80 * s, 380 * s};
    engine::fillRoundRect(d, board, 24 * s, kBoard);
    const float dot = 4 * s;
    for (float y = board.y + 40 * s; y < board.y + board.h - 20 * s; y += 56 * s)
        for (float x = board.x + 40 * s; x < board.x + board.w - 20 * s; x += 56 * s)
            d.fillCircle({x, y}, dot, {1, 1, 1, 0.08f});
    drawSnake(d, {board.x + board.w * 0.58f, board.y + board.h * 0.5f}, 48 * s, 6);

    const float cx = card.x + card.w / 2;
    d.drawText(c.title, {cx, board.y + board.h + 92 * s}, 58 * s, kText, Align::Center, true);
    d.drawText(c.line1, {cx, board.y + board.h + 168 * s}, 30 * s, kSubText, Align::Center, false);
    d.drawText(c.line2, {cx, board.y + board.h + 214 * s}, 30 * s, kSubText, Align::Center, false);
    // Where to find it, as a line of text: nothing on the card but its close control is
    // pressable, so nothing else looks it.
    d.drawText("Pick it in the main menu", {cx, card.y + card.h - 82 * s}, 30 * s, kAccent, Align::Center, true);

    drawBadge(d, {card.x + 28 * s, card.y + 28 * s}, s);
    const Rect close = closeRect();
    d.fillCircle({close.x + close.w / 2, close.y + close.h / 2}, close.w / 2, kCloseBack);
    const float inset = close.w * 0.28f;
    engine::drawPicture(d, "close", {close.x + inset, close.y + inset, close.w - 2 * inset, close.h - 2 * inset},
                        kText);
}

void HouseAdService::beginFrame() {
    callsThisFrame.clear();
    // The new scene has had its start by the second frame after the load; if it asked for
    // no banner, the last scene's banner goes.
    if (framesSinceLoad_ >= 0 && ++framesSinceLoad_ >= 2) {
        if (bannersMade_ == bannersAtLoad_) shownBanner_ = 0;
        framesSinceLoad_ = -1;
    }
}

void HouseAdService::sceneLoaded() {
    bannersAtLoad_ = bannersMade_;
    framesSinceLoad_ = 0;
}

}  // namespace game
