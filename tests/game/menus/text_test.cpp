// Every text a player can see, on every screen and in every state that changes its colours:
// at least 4.5:1 against what it is drawn on, and no smaller than 12 CSS pixels on a phone
// 360 CSS pixels wide (the 720-pixel canvas drawn at half size there).
#include <gtest/gtest.h>

#include "game/menus/contrast_text.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;
using testing_support::press;

engine::Color over(engine::Color top, engine::Color below) {
    const float a = top.a;
    return {top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a), top.b * a + below.b * (1 - a), 1};
}

// What a text is drawn on: its own shape, else the shapes of its ancestors, over the scene's
// background.
engine::Color backgroundOf(const Harness& h, const engine::GameObject& o) {
    std::vector<const engine::GameObject*> chain;
    for (const auto* p = &o; p; p = p->parent()) chain.push_back(p);
    engine::Color bg = h.e->scene().background;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto& v = (*it)->visual;
        if (v && v->enabled && v->shape != engine::Shape::None) bg = over(v->fill(), bg);
    }
    return bg;
}

void checkTexts(const Harness& h, const std::string& where) {
    int seen = 0;
    h.e->forEachObject([&](engine::GameObject& o) {
        if (!o.activeInHierarchy() || !o.visual || !o.visual->enabled || o.visual->text.empty() || o.isTemplate) return;
        ++seen;
        const engine::Color bg = backgroundOf(h, o);
        const float ratio = game::contrastRatio(over(o.visual->textColor, bg), bg);
        EXPECT_GE(ratio, 4.5f) << where << ": " << o.name << " '" << o.visual->text << "'";
        const float size = o.inUi() ? o.visual->textSize * o.lossyScale().y : o.visual->textSize;
        EXPECT_GE(size, 24.0f) << where << ": " << o.name;
    });
    EXPECT_GT(seen, 2) << where;
}

TEST(TextTest, EveryTextIsReadableOnEveryScreen) {
    struct Case {
        const char* scene;
        std::vector<std::string> presses;  // one a frame, then a second to settle
    };
    const std::vector<Case> cases = {
        {"NewMainMenu", {}},
        {"NewMainMenu", {"map2"}},
        {"NewMainMenu", {"map3"}},
        {"SettingsScene", {}},
        {"SettingsScene", {"joystickController"}},
        {"LeaderboardScene", {}},
        {"LeaderboardScene", {"boardDaily"}},
        {"MapEasy", {}},
        {"MapEasy", {"pauseButton"}},
        {"MapHard", {"pauseButton", "resumeButton"}},
    };
    for (const auto& c : cases) {
        Harness h(c.scene);
        h.run(2);
        std::string where = c.scene;
        for (const auto& p : c.presses) {
            h.frame(press(p));
            where += " after " + p;
        }
        h.run(30);
        checkTexts(h, where);
    }
}

TEST(TextTest, TheGameOverCardIsReadable) {
    Harness h("MapHard");
    h.run(2);
    h.frame(testing_support::key(engine::Key::Left));
    h.runSeconds(3);
    ASSERT_TRUE(h.shown("gameOverScene"));
    checkTexts(h, "game over");
}

}  // namespace
