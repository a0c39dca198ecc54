// Where the browser build puts its fixed canvas inside the page's canvas element: plain
// arithmetic, so it is checked here for the shapes of screen a phone or a desktop gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/web_platform.h"

namespace {

TEST(WebLetterboxTest, CanvasFitsCentredKeepingItsProportionsAndMapsBothWays) {
    struct Case {
        std::string what;
        double cssW, cssH, ratio;
        double scale, offsetX, offsetY;
        int backingW, backingH;
    };
    const std::vector<Case> cases = {
        {"exact", 720, 1280, 1, 1.0, 0, 0, 720, 1280},
        {"tall phone", 360, 800, 2, 0.5, 0, 80, 720, 1600},
        {"wide desktop", 1920, 1080, 1, 0.84375, 656.25, 0, 1920, 1080},
        {"odd sizes", 375, 667, 3, 375.0 / 720, 0, (667 - 1280 * (375.0 / 720)) / 2, 1125, 2001},
        {"fractional ratio", 411, 731, 2.625, 411.0 / 720, 0, (731 - 1280 * (411.0 / 720)) / 2, 1079, 1919},
        // A page not laid out yet: nothing divides by zero and the backing store stays usable.
        {"no size yet", 0, 0, 1, 1.0, -360, -640, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::web::Letterbox box;
        box.cssWidth = c.cssW;
        box.cssHeight = c.cssH;
        box.pixelRatio = c.ratio;
        EXPECT_DOUBLE_EQ(box.scale(), c.scale);
        EXPECT_NEAR(box.offsetX(), c.offsetX, 1e-9);
        EXPECT_NEAR(box.offsetY(), c.offsetY, 1e-9);
        EXPECT_EQ(box.backingWidth(), c.backingW);
        EXPECT_EQ(box.backingHeight(), c.backingH);
        // The canvas's corners land where the letterbox says, and a tap there maps back to them.
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{720.0, 1280.0}, std::pair{360.0, 1010.0}}) {
            const double cssX = box.toCssX(x), cssY = box.toCssY(y);
            EXPECT_NEAR(cssX, c.offsetX + x * c.scale, 1e-9);
            EXPECT_NEAR(cssY, c.offsetY + y * c.scale, 1e-9);
            const auto back = box.toCanvas(cssX, cssY);
            EXPECT_NEAR(back.x, x, 1e-3);
            EXPECT_NEAR(back.y, y, 1e-3);
        }
    }
}

}  // namespace
