// Renders with the SDL drawer into a PNG, without a display, and checks the pixels read back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "engine/frame_cache.h"
#include "platform/sdl/sdl_platform.h"
#include "support/cli.h"
#include "support/harness.h"
#include "support/png_image.h"
#include "support/software_screen.h"

namespace {

using engine::Align;
using engine::Color;
using platform::sdl::renderToPng;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using testing_support::Image;
using testing_support::Rgba;

std::string tempPng(const std::string& name) { return (std::filesystem::path(testing::TempDir()) / name).string(); }

// Colours match to within rounding, since blending in the software renderer may be off by one.
::testing::AssertionResult near(Rgba got, Rgba want, int tolerance = 2) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                         << "," << want.g << "," << want.b << ")";
}

// The box of pixels in rows [y0, y1) that differ from black, the text tests' background.
struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int count = 0;
    bool empty() const { return count == 0; }
    float centreX() const { return (minX + maxX + 1) / 2.0f; }
    float centreY() const { return (minY + maxY + 1) / 2.0f; }
};

Box inkIn(const Image& img, int y0, int y1) {
    Box b;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); ++x) {
            Rgba p = img.at(x, y);
            if (p.r + p.g + p.b < 40) continue;
            b.minX = std::min(b.minX, x);
            b.maxX = std::max(b.maxX, x);
            b.minY = std::min(b.minY, y);
            b.maxY = std::max(b.maxY, y);
            ++b.count;
        }
    return b;
}

TEST(SdlRender, CirclesFarLargerThanTheCanvasFillJustTheirPartOfIt) {
    // Pictures of these would take gigabytes or more; only the canvas they cover is filled.
    struct Case {
        engine::Vec2f centre;
        float radius;
        int insideY, outsideY;  // a row inside the circle and one outside, at x = 100
    };
    for (const Case& c :
         {Case{{100, 2060}, 2000, 70, 50}, Case{{100, 60}, 1e6f, 0, -1}, Case{{100, 0}, 1e30f, 119, -1}}) {
        const std::string path = tempPng("sdl_huge_circle.png");
        std::string error;
        ASSERT_TRUE(renderToPng(
            [&](engine::Drawer& d) {
                d.clear(Color{0, 0, 0, 1});
                d.fillCircle(c.centre, c.radius, Color{0, 0, 1, 1});
            },
            {200, 120}, path, kFont, "", error))
            << error;
        Image img(path);
        ASSERT_TRUE(img.ok()) << IMG_GetError();
        EXPECT_TRUE(near(img.at(100, c.insideY), {0, 0, 255, 255})) << c.radius;
        EXPECT_TRUE(near(img.at(0, c.insideY), {0, 0, 255, 255})) << c.radius;
        if (c.outsideY >= 0) {
            EXPECT_TRUE(near(img.at(100, c.outsideY), {0, 0, 0, 255})) << c.radius;
        }
    }
}

TEST(SdlRender, ShapesLandWhereAskedAndBlend) {
    const Rgba background{10, 20, 30, 255};
    std::string path = tempPng("sdl_shapes.png");
    std::string error;
    bool ok = renderToPng(
        [](engine::Drawer& d) {
            d.clear(Color{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1});
            d.fillRect({10, 10, 40, 30}, Color{1, 0, 0, 1});
            d.fillCircle({120, 40}, 20, Color{0, 1, 0, 1});
            d.fillTriangle({20, 80}, {80, 80}, {20, 110}, Color{1, 1, 0, 1});
            // Half-transparent white over the clear colour must blend, not overwrite.
            d.fillRect({150, 70, 30, 30}, Color{1, 1, 1, 0.5f});
        },
        {200, 120}, path, kFont, "", error);
    ASSERT_TRUE(ok) << error;
    Image img(path);
    ASSERT_TRUE(img.ok()) << IMG_GetError();
    ASSERT_EQ(img.width(), 200);
    ASSERT_EQ(img.height(), 120);

    EXPECT_TRUE(near(img.at(30, 25), {255, 0, 0, 255}));
    EXPECT_TRUE(near(img.at(10, 10), {255, 0, 0, 255}));
    EXPECT_TRUE(near(img.at(52, 25), background));  // right of the rect
    EXPECT_TRUE(near(img.at(30, 42), background));  // below it

    EXPECT_TRUE(near(img.at(120, 40), {0, 255, 0, 255}));
    EXPECT_TRUE(near(img.at(120 + 17, 40), {0, 255, 0, 255}));
    EXPECT_TRUE(near(img.at(120, 40 - 17), {0, 255, 0, 255}));
    EXPECT_TRUE(near(img.at(120 + 12, 40 + 12), {0, 255, 0, 255}));  // 17 px out, diagonally
    EXPECT_TRUE(near(img.at(120 + 23, 40), background));
    // The corner of the circle's bounding square lies outside the circle.
    EXPECT_TRUE(near(img.at(120 + 17, 40 + 17), background));

    EXPECT_TRUE(near(img.at(30, 90), {255, 255, 0, 255}));
    EXPECT_TRUE(near(img.at(70, 105), background));  // beyond the slanted edge

    Rgba blended = img.at(165, 85);
    EXPECT_TRUE(near(blended, {(10 + 255 + 1) / 2, (20 + 255 + 1) / 2, (30 + 255 + 1) / 2, 255}, 3));
}

TEST(SdlRender, TextIsColouredCentredVerticallyAndAligned) {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "font not installed: " << kFont;
    std::string path = tempPng("sdl_text.png");
    std::string error;
    bool ok = renderToPng(
        [](engine::Drawer& d) {
            d.clear(Color{0, 0, 0, 1});
            d.drawText("HIH", {20, 30}, 32, Color{1, 0, 0, 1}, Align::Left, false);
            d.drawText("HIH", {150, 90}, 32, Color{1, 0, 0, 1}, Align::Center, true);
            d.drawText("HIH", {280, 150}, 32, Color{1, 0, 0, 1}, Align::Right, false);
        },
        {300, 180}, path, kFont, "", error);
    ASSERT_TRUE(ok) << error;
    Image img(path);
    ASSERT_TRUE(img.ok()) << IMG_GetError();

    Box left = inkIn(img, 0, 60);
    Box centre = inkIn(img, 60, 120);
    Box right = inkIn(img, 120, 180);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(centre.empty());
    ASSERT_FALSE(right.empty());

    // Capital letters sit almost symmetrically in the font's line box, so the ink's middle
    // is close to the requested y.
    EXPECT_NEAR(left.centreY(), 30, 3);
    EXPECT_NEAR(centre.centreY(), 90, 3);
    EXPECT_NEAR(right.centreY(), 150, 3);

    EXPECT_GE(left.minX, 20);
    EXPECT_LE(left.minX, 26);
    EXPECT_NEAR(centre.centreX(), 150, 3);
    EXPECT_LE(right.maxX, 280);
    EXPECT_GE(right.maxX, 274);
    // Bold strokes are heavier than regular ones of the same text and size.
    EXPECT_GT(centre.count, left.count);

    // Fully covered glyph pixels take the requested colour.
    Rgba strongest{0, 0, 0, 0};
    for (int y = left.minY; y <= left.maxY; ++y)
        for (int x = left.minX; x <= left.maxX; ++x)
            if (img.at(x, y).r > strongest.r) strongest = img.at(x, y);
    EXPECT_TRUE(near(strongest, {255, 0, 0, 255}, 3));
}

TEST(SdlRender, TextCacheStaysWithinItsLimit) {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "font not installed: " << kFont;
    ASSERT_EQ(SDL_Init(0), 0) << SDL_GetError();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        platform::sdl::SdlDrawer drawer(renderer, kFont, "", 3);
        auto text = [&](const char* t, Color c) { drawer.drawText(t, {0, 32}, 16, c, Align::Left, false); };
        text("a", Color{1, 1, 1, 1});
        text("b", Color{1, 1, 1, 1});
        EXPECT_EQ(drawer.cachedTextCount(), 2u);
        // The same text in another colour reuses its texture rather than adding one.
        text("a", Color{0, 1, 0, 0.5f});
        EXPECT_EQ(drawer.cachedTextCount(), 2u);
        for (int i = 0; i < 10; ++i) text(std::to_string(i).c_str(), Color{1, 1, 1, 1});
        EXPECT_EQ(drawer.cachedTextCount(), 3u);
        drawer.dropTextures();
        EXPECT_EQ(drawer.cachedTextCount(), 0u);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    SDL_Quit();
}

// The game's own screenshot of frame `frames` of Easy, and the rules' head cell in that frame.
nlohmann::json shootEasy(int frames, const std::string& png) {
    const std::string trace = png + ".jsonl";
    const std::string cmd = std::string("'") + SNAKE_BINARY + "' --scene MapEasy --screenshot '" + png + "' --frames " +
                            std::to_string(frames) + " --trace '" + trace + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(trace);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return nlohmann::json::parse(last)["map"]["snake"].back();
}

TEST(SdlRender, TwoScreenshotsInsideOneStepDifferWhereTheSnakeIs) {
    const std::string a = tempPng("glide_a.png"), b = tempPng("glide_b.png");
    const auto headA = shootEasy(40, a), headB = shootEasy(43, b);
    ASSERT_FALSE(headA.is_null());
    // Both frames lie between the same two steps of the rules.
    ASSERT_EQ(headA, headB);
    Image ia(a), ib(b);
    ASSERT_TRUE(ia.ok() && ib.ok()) << IMG_GetError();
    Box changed;
    for (int y = 0; y < ia.height(); ++y)
        for (int x = 0; x < ia.width(); ++x) {
            const Rgba p = ia.at(x, y), q = ib.at(x, y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) < 12) continue;
            changed.minX = std::min(changed.minX, x);
            changed.maxX = std::max(changed.maxX, x);
            changed.minY = std::min(changed.minY, y);
            changed.maxY = std::max(changed.maxY, y);
            ++changed.count;
        }
    // The drawn snake moved, and only the snake: a few hundred pixels within a cell or two of
    // its head and tail (the snake is three cells long here, a cell is about 41 pixels).
    EXPECT_GT(changed.count, 200);
    EXPECT_LT(changed.maxX - changed.minX, 60);
    EXPECT_LT(changed.maxY - changed.minY, 220);
}

TEST(SdlRender, FrameRedrawnOnlyWhereItChangedIsTheFullPicture) {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "font not installed: " << kFont;
    ASSERT_EQ(SDL_Init(0), 0) << SDL_GetError();
    {
        // The menu's snake glides under the title and buttons; in play it turns, wraps and eats.
        // A long snake winding up and down the board lies in columns side by side, so that
        // the areas redrawn at its ends cut through the rims of its other runs and corners.
        // Racing a stored best run, the ghost's translucent band glides and wraps under it.
        // Left to go straight on Hard, the snake meets the edge and the board shakes: every command
        // moves, and the game-over card comes in.
        struct Case {
            const char* scene;
            int cells;              // 0: the scene's own snake, steered now and then; else winding
            const char* best = "";  // the corpus game stored as the map's best run
            bool steered = true;
        };
        for (const Case& c : {Case{"NewMainMenu", 0}, Case{"MapEasy", 0}, Case{"MapEasy", 90},
                              Case{"MapEasy", 0, "easy-60fps-long"}, Case{"MapHard", 0, "", false}}) {
            testing_support::TempDir dir;
            if (c.cells) testing_support::writeLongSnakeEasy(dir, c.cells);
            auto store = std::make_unique<engine::MemoryStore>();
            const auto corpus = testing_support::replayCorpus();
            for (const auto& game : corpus["games"])
                if (game["name"] == c.best) store->setText("bestRun.MapEasy", game["code"]);
            testing_support::Harness g(c.scene, 7, {c.cells ? dir.path : std::filesystem::path(SNAKE_SOURCE_SCENES)},
                                       nullptr, std::move(store));
            long f = 0;
            auto keys = [&] {
                ++f;
                if (c.cells) return testing_support::windingKeys(f, 90);
                engine::FrameInput in;
                if (c.steered && f % 60 == 31) in.press(f % 120 == 31 ? engine::Key::Left : engine::Key::Down);
                return in;
            };
            // Grown without drawing: only its length matters here.
            while (c.cells && g.map().isAlive() && static_cast<int>(g.map().snakeCells().size()) < c.cells)
                g.frame(keys());
            const std::string name = std::string(c.scene) + (c.cells ? ", long snake" : "") +
                                     (*c.best ? ", racing" : "") + (c.steered ? "" : ", left alone");
            testing_support::SoftwareScreen kept(g.e->screenSize(), kFont, ""), full(g.e->screenSize(), kFont, "");
            ASSERT_TRUE(kept.drawer && full.drawer) << SDL_GetError();
            ASSERT_TRUE(kept.drawer->canKeepLayer());
            // Drawn whole into the layer every frame, the picture the redrawn parts must add up to.
            engine::FrameCache cache, whole;
            int drawn = 0;
            for (int i = 0; i < 240; ++i) {
                g.frame(keys());
                if (!cache.draw(*g.e, *kept.drawer)) continue;
                ++drawn;
                whole.invalidate();
                whole.draw(*g.e, *full.drawer);
                ASSERT_EQ(kept.differences(full), 0) << name << ", rows differ at frame " << i;
            }
            if (c.steered) {
                EXPECT_GT(drawn, 200) << name << ": the glide changes the picture nearly every frame";
            } else {
                EXPECT_EQ(g.trace()["map"]["flow"], "over") << name << ": the snake met the edge";
                EXPECT_GT(drawn, 100) << name;
            }
            if (*c.best) {
                EXPECT_TRUE(g.trace()["race"]["ghost"].is_object()) << name << ": the ghost was raced";
            }
            if (c.cells) {
                EXPECT_TRUE(g.map().isAlive());
                EXPECT_GE(static_cast<int>(g.map().snakeCells().size()), c.cells);
            }
        }
    }
    SDL_Quit();
}

TEST(SdlRender, UnwritablePathIsReported) {
    std::string error;
    std::string path = tempPng("no_such_dir/inner/out.png");
    bool ok = renderToPng([](engine::Drawer& d) { d.clear(Color{0, 0, 0, 1}); }, {8, 8}, path, kFont, "", error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
