// The house-ad service on its own and behind the engine, and the choice of ad service.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/ads/house_ads.h"
#include "game/register.h"
#include "support/harness.h"
#include "support/recording_drawer.h"

namespace {

using engine::AdRequest;
using game::HouseAdService;
using testing_support::Harness;
using testing_support::kDt;
using testing_support::RecordingDrawer;
using testing_support::TempDir;

// Drives the house-ad service by hand through create, load, a stretch of advanced time, show,
// press and draw, checking after each stage what it reports, records and paints. Handles from the
// create calls tie the later calls together, and nothing becomes ready until enough time has been
// advanced. Most tests own a service directly. One hands it to the engine and taps through real
// frames, and the last goes through the factory. Every draw uses this one canvas size, which is
// also the space that presses and the close control are measured in.
constexpr engine::Vec2i kCanvas{720, 1280};

// Steps in whole frames of kDt, so a time that is no multiple of it is rounded up by less than one
// frame. The tiny tolerance stops rounding error in the running sum from adding a frame too many.
void advanceSeconds(engine::AdService& ads, double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += kDt) ads.advance(kDt);
}

TEST(HouseAdServiceTest, InterstitialIsReadyOnlyAfterItsLoadTimeAndShowsOnce) {
    HouseAdService ads;
    const auto handle = ads.createInterstitial("unit-i");
    // Showing before any load must be harmless: the handle exists but has nothing behind it.
    ads.showInterstitial(handle);
    EXPECT_FALSE(ads.interstitialShown()) << "not loaded yet: nothing to show";
    ads.loadInterstitial(handle, AdRequest{});
    EXPECT_FALSE(ads.isLoaded(handle)) << "an interstitial is never ready at once";
    // Stops 0.2 s short of the load time; the 0.4 s further down then ends 0.2 s past it. The two
    // checks bracket the moment without depending on the exact frame.
    advanceSeconds(ads, HouseAdService::kInterstitialLoadSeconds - 0.2);
    EXPECT_FALSE(ads.isLoaded(handle));
    ads.showInterstitial(handle);
    EXPECT_FALSE(ads.interstitialShown());
    advanceSeconds(ads, 0.4);
    EXPECT_TRUE(ads.isLoaded(handle));

    ads.showInterstitial(handle);
    EXPECT_TRUE(ads.interstitialShown());
    EXPECT_FALSE(ads.isLoaded(handle)) << "a shown interstitial is used up";
    advanceSeconds(ads, 10);
    EXPECT_FALSE(ads.isLoaded(handle)) << "nothing reloads it by itself";
    ads.showInterstitial(handle);
    // The first interstitial was never closed here, so interstitialShown() could not tell the two
    // shows apart. The newest entry in the call list belongs to this second show alone. isLoaded()
    // is recorded too, so no such call may come between the show and this check.
    EXPECT_EQ(ads.callsThisFrame.back()["shown"], false);
}

TEST(HouseAdServiceTest, ShownInterstitialIsModalAndItsCloseControlReturnsToTheGame) {
    HouseAdService ads;
    const auto handle = ads.createInterstitial("unit-i");
    ads.loadInterstitial(handle, AdRequest{});
    advanceSeconds(ads, 3);
    EXPECT_FALSE(ads.press(10, 10)) << "with nothing shown, presses belong to the game";
    ads.showInterstitial(handle);
    ASSERT_TRUE(ads.interstitialShown());

    const engine::Rect close = ads.closeRect();
    EXPECT_GE(close.w, 88);
    EXPECT_GE(close.h, 88);
    // Together these four checks keep the whole control on the canvas and inside its top right
    // quarter: left edge beyond 360, bottom edge above 640.
    EXPECT_GT(close.x, kCanvas.x / 2.0f) << "the close control sits top right";
    EXPECT_LT(close.y + close.h, kCanvas.y / 2.0f);
    EXPECT_LE(close.x + close.w, kCanvas.x);
    EXPECT_GE(close.y, 0);

    // The centre of the canvas, a far corner, and a point two units left of the control but level
    // with it. The last one shows that the press area ends at the rectangle's own edge.
    const engine::Vec2f misses[] = {{kCanvas.x / 2.0f, kCanvas.y / 2.0f}, {5, 5}, {close.x - 2, close.y + 2}};
    for (auto p : misses) {
        EXPECT_TRUE(ads.press(p.x, p.y)) << "a press anywhere is taken while it is shown";
        EXPECT_TRUE(ads.interstitialShown()) << p.x << "," << p.y;
    }
    EXPECT_TRUE(ads.press(close.x + close.w / 2, close.y + close.h / 2));
    EXPECT_FALSE(ads.interstitialShown());
    // The very point that closed it is free again: once closed, a press there goes to the game.
    EXPECT_FALSE(ads.press(close.x + close.w / 2, close.y + close.h / 2));
}

TEST(HouseAdServiceTest, NewestLoadedBannerTakesTheBottomOfTheScreen) {
    HouseAdService ads;
    const auto first = ads.createBanner("unit-a");
    ads.loadBanner(first, AdRequest{});
    EXPECT_FALSE(ads.bannerShown());
    // The height is 0 until a banner is really up, not from the moment one is requested.
    EXPECT_EQ(ads.bannerHeight(), 0);
    advanceSeconds(ads, 1.0);
    EXPECT_EQ(ads.shownBanner(), first);
    EXPECT_EQ(ads.bannerHeight(), HouseAdService::kBannerHeight);

    const auto second = ads.createBanner("unit-b");
    ads.loadBanner(second, AdRequest{});
    // Long enough to catch a service that swaps at the load call, yet shorter than a banner's
    // load. Another second then carries the new one past it.
    advanceSeconds(ads, 0.25);
    EXPECT_EQ(ads.shownBanner(), first) << "the old banner stays up until the new one has loaded";
    advanceSeconds(ads, 1.0);
    EXPECT_EQ(ads.shownBanner(), second);
}

// The flag is handed to the constructor, and its negation is the expected result of nearly every
// check, so both modes run through the same steps.
struct ModeCase {
    const char* name;
    bool failEverything;
};

TEST(HouseAdServiceTest, InitialisationAnswersLaterAndTheFailingModeNeverShowsAnything) {
    for (const ModeCase c : {ModeCase{"working", false}, ModeCase{"failing", true}}) {
        SCOPED_TRACE(c.name);
        HouseAdService ads(c.failEverything);
        // A list, not a single flag, so that a callback run twice, or not at all, also fails the
        // comparison further down.
        std::vector<bool> answers;
        ads.initialize([&](bool ok) { answers.push_back(ok); });
        EXPECT_TRUE(answers.empty()) << "the callback never runs inside initialize()";
        const auto banner = ads.createBanner("unit-b");
        ads.loadBanner(banner, AdRequest{});
        const auto inter = ads.createInterstitial("unit-i");
        ads.loadInterstitial(inter, AdRequest{});
        advanceSeconds(ads, 5);
        // Exactly one answer in either mode: {true} when working, {false} when failing. Failure is
        // reported, not passed over in silence.
        EXPECT_EQ(answers, std::vector<bool>{!c.failEverything});
        EXPECT_EQ(ads.bannerShown(), !c.failEverything);
        EXPECT_EQ(ads.isLoaded(inter), !c.failEverything);
        ads.showInterstitial(inter);
        EXPECT_EQ(ads.interstitialShown(), !c.failEverything);

        RecordingDrawer d;
        ads.draw(d, kCanvas);
        EXPECT_EQ(d.shapes.empty(), c.failEverything);
    }
}

TEST(HouseAdServiceTest, EveryCallIsRecordedForTheFrameUntilTheNextOneBegins) {
    HouseAdService ads;
    ads.initialize(nullptr);
    const auto banner = ads.createBanner("unit-b");
    ads.loadBanner(banner, AdRequest{});
    const auto inter = ads.createInterstitial("unit-i");
    ads.loadInterstitial(inter, AdRequest{});
    // Banners and interstitials must not share a handle value, since the recorded calls identify
    // an ad by its handle.
    EXPECT_NE(banner, inter);
    // The result is dropped on purpose; the call is made for the entry it leaves in the list.
    ads.isLoaded(inter);
    ads.showInterstitial(inter);
    // Compared as an ordered array, so the sequence counts as well as the contents. No time has
    // been advanced, which is why the last two entries carry false.
    const nlohmann::json expected = {
        {{"call", "initialize"}},
        {{"call", "createBanner"}, {"unit", "unit-b"}, {"handle", banner}},
        {{"call", "loadBanner"}, {"handle", banner}},
        {{"call", "createInterstitial"}, {"unit", "unit-i"}, {"handle", inter}},
        {{"call", "loadInterstitial"}, {"handle", inter}},
        {{"call", "isLoaded"}, {"handle", inter}, {"loaded", false}},
        {{"call", "showInterstitial"}, {"handle", inter}, {"shown", false}},
    };
    EXPECT_EQ(ads.traceCalls(), expected);
    ads.beginFrame();
    // An empty array, not null, so a reader of the trace can take its size or walk it in any
    // frame.
    EXPECT_EQ(ads.traceCalls(), nlohmann::json::array());
    advanceSeconds(ads, 3);  // no callback given: initialisation must cope with that
    EXPECT_EQ(ads.traceCalls(), nlohmann::json::array()) << "time passing is not a call";
}

TEST(HouseAdServiceTest, BannerIsDrawnInTheBottomBandAndTheInterstitialOverEverything) {
    HouseAdService ads;
    RecordingDrawer before;
    ads.draw(before, kCanvas);
    EXPECT_TRUE(before.shapes.empty());

    const auto banner = ads.createBanner("unit-b");
    ads.loadBanner(banner, AdRequest{});
    advanceSeconds(ads, 1);
    RecordingDrawer d;
    ads.draw(d, kCanvas);
    ASSERT_FALSE(d.shapes.empty());
    // For the 1280-high canvas the band runs from 1280 minus the banner height to 1280. Half a
    // unit of slack on either side allows for rounding in the drawing.
    const float top = kCanvas.y - HouseAdService::kBannerHeight;
    for (const auto& s : d.shapes) {
        EXPECT_GE(s.bounds.y, top - 0.5f);
        EXPECT_LE(s.bounds.y + s.bounds.h, kCanvas.y + 0.5f);
    }
    // Shapes are kept in drawing order, so the first one is the background the rest of the banner
    // lies on.
    const auto& back = d.shapes.front();
    EXPECT_EQ(back.bounds.x, 0);
    EXPECT_EQ(back.bounds.w, kCanvas.x) << "the banner spans the width";
    EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), "AD"), d.texts.end()) << "an ad says it is one";

    const auto inter = ads.createInterstitial("unit-i");
    ads.loadInterstitial(inter, AdRequest{});
    advanceSeconds(ads, 3);
    ads.showInterstitial(inter);
    RecordingDrawer full;
    ads.draw(full, kCanvas);
    // The dimming layer is recognised by its bounds alone: a shape covering exactly the whole
    // canvas.
    const auto dim = std::find_if(full.shapes.begin(), full.shapes.end(), [](const RecordingDrawer::Shape& s) {
        return s.bounds.x == 0 && s.bounds.y == 0 && s.bounds.w == kCanvas.x && s.bounds.h == kCanvas.y;
    });
    ASSERT_NE(dim, full.shapes.end()) << "the interstitial dims the whole screen";
    // Dark enough to set the advertisement apart, but still translucent.
    EXPECT_GT(dim->color.a, 0.3f);
    EXPECT_LT(dim->color.a, 1.0f);
    // The banner is still loaded and drawn in this frame, so the dimming layer must not be the
    // first shape.
    EXPECT_GT(dim - full.shapes.begin(), 0) << "drawn over the banner";
    const engine::Rect close = ads.closeRect();
    const bool closeDrawn = std::any_of(full.shapes.begin(), full.shapes.end(), [&](const RecordingDrawer::Shape& s) {
        return s.bounds.x >= close.x - 0.5f && s.bounds.x + s.bounds.w <= close.x + close.w + 0.5f &&
               s.bounds.y >= close.y - 0.5f && s.bounds.w >= close.w * 0.9f;
    });
    EXPECT_TRUE(closeDrawn) << "the close control's disc fills its press area";
}

// Every round-ended shape a thumb would take for a button: a pill, or a rectangle rounded
// nearly to one.
struct PillRecorder : RecordingDrawer {
    std::vector<engine::Rect> pills;
    void fillRoundRect(engine::Rect r, float radius, engine::Color c) override {
        // A full pill has a radius of half its shorter side; 0.4 also catches near ones. A 200 by
        // 80 shape counts from a radius of 32, where 40 would be fully round.
        if (radius >= 0.4f * std::min(r.w, r.h)) pills.push_back(r);
        RecordingDrawer::fillRoundRect(r, radius, c);
    }
};

TEST(HouseAdServiceTest, EveryPillTheAdsDrawDoesSomethingWhenPressed) {
    struct Case {
        const char* what;
        bool interstitial;
    };
    for (const Case c : {Case{"the banner", false}, Case{"the interstitial", true}}) {
        // A fresh service for each pill: a press that closes the advertisement ends the look.
        auto shown = [&] {
            // Three seconds cover the load of either kind, so each service returned here is
            // already showing its advertisement.
            auto ads = std::make_unique<HouseAdService>();
            const auto h = c.interstitial ? ads->createInterstitial("unit") : ads->createBanner("unit");
            if (c.interstitial)
                ads->loadInterstitial(h, AdRequest{{"MapHard"}});
            else
                ads->loadBanner(h, AdRequest{{"MapHard"}});
            advanceSeconds(*ads, 3);
            if (c.interstitial) ads->showInterstitial(h);
            return ads;
        };
        PillRecorder d;
        shown()->draw(d, kCanvas);
        // The positions come from one service and are pressed on others, which works because each
        // is built by the same steps and drawn on the same canvas.
        for (const auto& pill : d.pills) {
            auto ads = shown();
            RecordingDrawer ignored;
            ads->draw(ignored, kCanvas);
            ads->press(pill.x + pill.w / 2, pill.y + pill.h / 2);
            // A pill counts as working if it leaves a tap to be taken or, for the interstitial,
            // closes it.
            const bool acted = !ads->takeTapped().empty() || (c.interstitial && !ads->interstitialShown());
            EXPECT_TRUE(acted) << c.what << ": the pill at " << pill.x << "," << pill.y << " does nothing";
        }
        // Without this a banner that drew no pill would pass, as the loop above would have nothing
        // to press.
        if (!c.interstitial) {
            EXPECT_FALSE(d.pills.empty()) << "the banner's PLAY is a pill";
        }
    }
}

TEST(HouseAdServiceTest, BehindTheEngineItIsTracedAndTakesThePressesWhileShown) {
    TempDir dir;
    // The scene holds a single plain object, so the ad calls in the trace are those made by this
    // test.
    dir.write("Quiet.json", R"({"objects": [{"name": "label"}]})");
    auto service = std::make_unique<HouseAdService>();
    // Taken before the move, because ownership then passes to the harness; the pointer is good
    // only while the harness lives.
    HouseAdService* ads = service.get();
    Harness h("Quiet", 7, {dir.path}, std::move(service));
    h.run(1);
    auto& api = h.e->ads();
    const auto inter = api.createInterstitial("unit-i");
    api.loadInterstitial(inter, AdRequest{});
    EXPECT_EQ(h.trace()["ads"].size(), 2u);
    h.run(1);
    EXPECT_EQ(h.trace()["ads"], nlohmann::json::array()) << "the engine starts each frame's list afresh";
    EXPECT_EQ(h.trace()["interstitial"], false);
    EXPECT_EQ(h.trace()["banner"], false);
    h.runSeconds(3);
    api.showInterstitial(inter);
    EXPECT_EQ(h.trace()["interstitial"], true);
    // Past the first moments, in which it takes no tap.
    h.runSeconds(0.5);

    const engine::Rect close = ads->closeRect();
    engine::FrameInput tap;
    // Down and up with the same pointer id at the same spot within one frame: the shortest
    // possible tap.
    tap.pointers.push_back({engine::PointerEvent::Type::Down, 1, close.x + close.w / 2, close.y + close.h / 2});
    tap.pointers.push_back({engine::PointerEvent::Type::Up, 1, close.x + close.w / 2, close.y + close.h / 2});
    h.frame(tap);
    const auto t = h.trace();
    EXPECT_EQ(t["interstitial"], false);
    // One entry for the whole tap, so the release adds none of its own. The check must stop the
    // test on failure, as the next lines index the entry.
    ASSERT_EQ(t["ads"].size(), 1u);
    EXPECT_EQ(t["ads"][0]["call"], "press");
    EXPECT_EQ(t["ads"][0]["closed"], true);
}

// The first two flags go into the factory; the last two are what must come out: whether it is the
// house service, and whether its ads ever load.
struct FactoryCase {
    const char* name;
    bool adFree;
    bool failEverything;
    bool house;
    bool loads;
};

TEST(MakeAdServiceTest, AdFreeGetsTheNullServiceOtherwiseHouseAdsThatMayFail) {
    const FactoryCase cases[] = {
        {"ad-free", true, false, false, false},
        {"ad-free, fail asked too", true, true, false, false},
        {"house ads", false, false, true, true},
        {"house ads failing", false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ads = game::makeAdService(c.adFree, c.failEverything);
        ASSERT_NE(ads, nullptr);
        EXPECT_EQ(dynamic_cast<HouseAdService*>(ads.get()) != nullptr, c.house);
        // The same calls are made through the common interface in every row, so the ad-free
        // service must accept them too and simply never have anything to show.
        const auto banner = ads->createBanner("unit-b");
        ads->loadBanner(banner, AdRequest{});
        const auto inter = ads->createInterstitial("unit-i");
        ads->loadInterstitial(inter, AdRequest{});
        advanceSeconds(*ads, 5);
        EXPECT_EQ(ads->isLoaded(inter), c.loads);
        EXPECT_EQ(ads->bannerShown(), c.loads);
        RecordingDrawer d;
        ads->draw(d, kCanvas);
        EXPECT_EQ(!d.shapes.empty(), c.loads) << "only a loaded banner is drawn";
    }
}

}  // namespace
