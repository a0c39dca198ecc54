// Danger, walls, fruit and the snake stay apart from the board by luminance, not by colour
// alone: screenshots of the play screens are read back pixel by pixel, as seen with full
// colour vision and through the standard simulations of protanopia, deuteranopia and
// tritanopia (Machado, Oliveira and Fernandes 2009, full severity, in linear RGB).
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/gameplay/snake_view.h"
#include "platform/sdl/sdl_platform.h"
#include "support/harness.h"
#include "support/png_image.h"
#include "support/screenshot.h"

namespace {

using testing_support::Harness;
using testing_support::Image;
using testing_support::Rgba;
using Matrix = std::array<std::array<double, 3>, 3>;
using engine::Vec2f;
using engine::Vec2i;

struct Vision {
    const char* name;
    Matrix m;
};
const Vision kVisions[] = {
    {"full colour vision", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

double linear(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The relative luminance of a pixel as that vision sees it.
double luminance(Rgba p, const Matrix& m) {
    const double rgb[3] = {linear(p.r), linear(p.g), linear(p.b)};
    double seen[3];
    for (int i = 0; i < 3; ++i) seen[i] = std::clamp(m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2], 0.0, 1.0);
    return 0.2126 * seen[0] + 0.7152 * seen[1] + 0.0722 * seen[2];
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

struct Shot {
    Harness h;
    Image image;
    float cellPx;

    Shot(const std::string& scene, std::uint64_t seed) : h(scene, seed), image(render(h, scene)) {
        const auto& cam = h.e->scene().camera;
        cellPx = cam.pixelsPerUnit * spacing();
    }
    static std::string render(Harness& h, const std::string& scene) {
        // Past the scene's fade from black.
        h.runSeconds(1);
        const auto path = (std::filesystem::path(testing::TempDir()) / ("vision-" + scene + ".png")).string();
        std::string error;
        const bool ok = platform::sdl::renderToPng([&](engine::Drawer& d) { h.e->draw(d); }, h.e->screenSize(), path,
                                                   "", "", error);
        EXPECT_TRUE(ok) << error;
        return path;
    }
    float spacing() const {
        const auto& b = h.map().board();
        return b.gridBounds.x > 1 ? b.worldPoint({1, 0}).x - b.worldPoint({0, 0}).x : 1.0f;
    }
    // The canvas pixel at a point given in cells from the centre of `cell`.
    Rgba at(Vec2i cell, float dx = 0, float dy = 0) const { return at(Vec2f{float(cell.x), float(cell.y)}, dx, dy); }
    Rgba at(Vec2f cell, float dx = 0, float dy = 0) const {
        const Vec2f o = h.map().board().worldPoint({0, 0});
        const Vec2f w{o.x + cell.x * spacing(), o.y + cell.y * spacing()};
        const auto p = h.e->scene().camera.toCanvas({w.x + dx * spacing(), w.y + dy * spacing(), 0});
        return image.at(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // The luminances of a grid of points over the inner part of `cell`.
    std::vector<double> cellLuminances(Vec2i cell, const Matrix& m) const {
        std::vector<double> out;
        for (int j = -7; j <= 7; ++j)
            for (int i = -7; i <= 7; ++i) out.push_back(luminance(at(cell, i * 0.05f, j * 0.05f), m));
        return out;
    }
    // The share of those that stand 3:1 or more off `against`.
    double shareApart(Vec2i cell, double against, const Matrix& m) const {
        const auto all = cellLuminances(cell, m);
        return static_cast<double>(
                   std::count_if(all.begin(), all.end(), [&](double l) { return contrast(l, against) >= 3; })) /
               static_cast<double>(all.size());
    }
    // The luminance most of a cell has: its median.
    double usual(Vec2i cell, const Matrix& m) const {
        auto all = cellLuminances(cell, m);
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2), all.end());
        return all[all.size() / 2];
    }
    // The share of points on a circle of `radius` cells around the centre of `cell` that do.
    double ringApart(Vec2f cell, float radius, double against, const Matrix& m) const {
        int apart = 0;
        constexpr int kPoints = 24;
        for (int i = 0; i < kPoints; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / kPoints;
            apart += contrast(luminance(at(cell, radius * std::cos(a), radius * std::sin(a)), m), against) >= 3;
        }
        return static_cast<double>(apart) / kPoints;
    }
    // A cell of plain board: free of snake, fruit, rainbow fruit and walls, away from the edges.
    Vec2i emptyCell() const {
        const auto t = h.trace()["map"];
        auto taken = [&](Vec2i c) {
            for (const char* list : {"snake", "fruits", "walls"})
                for (const auto& x : t.value(list, nlohmann::json::array()))
                    if (std::abs(x[0].get<int>() - c.x) <= 1 && std::abs(x[1].get<int>() - c.y) <= 1) return true;
            const auto& r = t["rainbow"]["cell"];
            return std::abs(r[0].get<int>() - c.x) <= 1 && std::abs(r[1].get<int>() - c.y) <= 1;
        };
        const Vec2i g = h.map().board().gridBounds;
        for (int y = 2; y < g.y - 2; ++y)
            for (int x = 2; x < g.x - 2; ++x)
                if (!taken({x, y})) return {x, y};
        ADD_FAILURE() << "no empty cell";
        return {2, 2};
    }
};

Vec2i cellOf(const nlohmann::json& c) { return {c[0].get<int>(), c[1].get<int>()}; }

TEST(ColourVision, DangerWallsFruitAndTheSnakeStayApartFromTheBoardInEveryVision) {
    Shot hard("MapHard", 7), ultra("PlayinScene", 7);
    ASSERT_TRUE(hard.image.ok() && ultra.image.ok());
    for (const auto& v : kVisions) {
        SCOPED_TRACE(v.name);
        for (const Shot* s : {&hard, &ultra}) {
            SCOPED_TRACE(s->h.trace()["scene"].get<std::string>());
            const double board = luminance(s->at(s->emptyCell()), v.m);
            const Vec2i g = s->h.map().board().gridBounds;
            // The deadly columns, the bottom row and the band over the top: mostly 3:1 off the board, and striped, so
            // part of each cell stands apart from the rest as well.
            // The band outside the top row, where leaving the board kills, is read as a cell too.
            for (const Vec2i edge :
                 {Vec2i{0, g.y / 2}, Vec2i{g.x - 1, g.y / 3}, Vec2i{g.x / 2 + 2, 0}, Vec2i{g.x / 2 - 2, g.y}}) {
                EXPECT_GE(s->shareApart(edge, board, v.m), 0.6) << edge.x << "," << edge.y;
                const double base = s->usual(edge, v.m);
                const double stripes = s->shareApart(edge, base, v.m);
                EXPECT_GT(stripes, 0.1) << "stripes in " << edge.x << "," << edge.y;
                EXPECT_LT(stripes, 0.6) << "stripes in " << edge.x << "," << edge.y;
            }
            // Every fruit's ring.
            for (const auto& f : s->h.trace()["map"]["fruits"])
                EXPECT_GE(s->ringApart(Vec2f{f[0].get<float>(), f[1].get<float>()}, 0.375f, board, v.m), 0.75) << f;
            // The snake's head: a light halo off the board, and a dark rim inside it that parts it
            // from the light stripes of danger.
            // Where the head is drawn, gliding between two cells.
            const Vec2f head = s->h.e->findObjectOfType<game::SnakeView>()->drawnHead();
            EXPECT_GE(s->ringApart(head, 0.53f, board, v.m), 0.6);
            const double danger = s->usual({0, g.y / 2}, v.m);
            EXPECT_GE(s->ringApart(head, 0.46f, danger, v.m), 0.6);
        }
        // The walls of Ultra.
        const double board = luminance(ultra.at(ultra.emptyCell()), v.m);
        for (const auto& w : ultra.h.trace()["map"].value("walls", nlohmann::json::array()))
            EXPECT_GE(ultra.shareApart(cellOf(w), board, v.m), 0.6) << w;
    }
}

// Light or dark, the red of danger: far more red than green or blue.
bool dangerRed(testing_support::Rgb c) { return c.r >= 80 && c.r >= 1.6 * c.g && c.r >= 1.6 * c.b; }

TEST(ColourVision, WhereLeavingTheTopKillsTheBandIsAsThickAsASideColumn) {
    struct Screen {
        int w, h;
    };
    for (const char* scene : {"MapHard", "PlayinScene"})
        for (const Screen sc : {Screen{390, 844}, Screen{360, 640}, Screen{844, 390}}) {
            const std::string what = std::string(scene) + " at " + std::to_string(sc.w) + "x" + std::to_string(sc.h);
            Harness h(scene, 7);
            engine::FrameInput turn;
            turn.canvas = engine::canvasForScreen(sc.w, sc.h);
            h.frame(turn);
            h.runSeconds(1);
            const testing_support::Screenshot shot(h);
            ASSERT_TRUE(shot.ok()) << what;
            const auto& b = h.map().board();
            const auto& cam = h.e->scene().camera;
            const Vec2i g = b.gridBounds;
            auto px = [&](Vec2i cell, float dx, float dy) {
                const Vec2f w = b.worldPoint(cell);
                const float cell1 = b.worldPoint({1, 0}).x - b.worldPoint({0, 0}).x;
                const auto p = cam.toCanvas({w.x + dx * cell1, w.y + dy * cell1, 0});
                return Vec2i{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
            };
            // The red run from a point inside the board, one pixel at a time in (sx, sy), past the
            // board's edge until the red ends; in canvas pixels.
            auto run = [&](Vec2i from, int sx, int sy) {
                int n = 0;
                bool inRed = false;
                for (Vec2i p = from; p.x >= 0 && p.y >= 0 && p.x < shot.width() && p.y < shot.height();
                     p = {p.x + sx, p.y + sy}) {
                    const bool red = dangerRed(shot.at(p.x, p.y));
                    if (red) ++n;
                    if (inRed && !red) break;
                    inRed = inRed || red;
                }
                return n;
            };
            // Measured at a few columns and rows clear of fruit, the thinnest counts.
            int top = 1 << 30, side = 1 << 30;
            for (int k = 1; k <= 3; ++k) {
                const int x = g.x * k / 4, y = g.y * k / 4;
                // From the middle of the top row up over the top; from the middle of the
                // column beside the left column out over the left.
                top = std::min(top, run(px({x, g.y - 1}, 0, 0), 0, -1));
                side = std::min(side, run(px({1, y}, 0, 0), -1, 0));
            }
            const float cellPx = cam.pixelsPerUnit * (b.worldPoint({1, 0}).x - b.worldPoint({0, 0}).x);
            EXPECT_GE(side, cellPx - 2) << what << ": the side column is a cell of red";
            EXPECT_GE(top, side - 1) << what << ": the top band is thinner than a side column";
        }
}

}  // namespace
