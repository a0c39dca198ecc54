// The house banner's lines end before its PLAY pill, even with a font that runs wide.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

using testing_support::Harness;

// Runs each map until its banner is up, then draws one frame into a recorder that turns every text
// into a horizontal span, and compares the banner's lines with the pill. The width factor reaches
// both code that measures through the drawer and the spans kept, so layout and check agree on how
// wide the font is.
struct TextSpans : engine::NullDrawer {
    float widen = 1;
    struct Span {
        std::string text;
        float left, right, y;
    };
    std::vector<Span> spans;
    float textWidth(std::string_view text, float size, bool bold) override {
        return engine::estimateTextWidth(text, size, bold) * widen;
    }
    void drawText(std::string_view text, engine::Vec2f at, float size, engine::Color, engine::Align align,
                  bool bold) override {
        const float w = textWidth(text, size, bold);
        const float left = align == engine::Align::Left     ? at.x
                           : align == engine::Align::Center ? at.x - w / 2
                                                            : at.x - w;
        spans.push_back({std::string(text), left, left + w, at.y});
    }
};

TEST(BannerTest, TheHeadlineEndsBeforeThePlayPill) {
    for (float widen : {1.0f, 1.4f}) {
        // Each map's start makes a new banner, and the creatives rotate: see all three.
        for (const char* scene : {"MapEasy", "MapHard", "PlayinScene"}) {
            Harness h(scene);
            h.runSeconds(3);
            ASSERT_TRUE(h.trace()["banner"].get<bool>()) << scene;
            TextSpans d;
            d.widen = widen;
            h.e->draw(d);
            const auto play =
                std::find_if(d.spans.begin(), d.spans.end(), [](const auto& s) { return s.text == "PLAY"; });
            ASSERT_NE(play, d.spans.end());
            // The edge is worked out from the label: centred text keeps its midpoint at either
            // width, so a midpoint of 640 gives 588.
            const float pillLeft = (play->left + play->right) / 2 - 52;
            int lines = 0;
            for (const auto& s : d.spans)
                if (s.y > 1168 && s.text != "PLAY" && s.text != "AD") {
                    ++lines;
                    EXPECT_LT(s.right, pillLeft) << "'" << s.text << "' at " << widen;
                }
            // Without the count, a banner that drew no lines would pass the loop above unchecked.
            EXPECT_EQ(lines, 2);
        }
    }
}

}  // namespace
