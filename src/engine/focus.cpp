/*
 * Moves a keyboard and gamepad focus among the buttons on screen, presses them, draws a ring
 * around the focused one and lists the buttons for assistive use. Each frame the set of reachable
 * buttons is built afresh in reading order, the focus is settled on a member of it, moved by the
 * keys, and then at most one button is pressed. The previous frame's set is kept only to tell
 * which buttons are new. The same set feeds the accessible list, so both agree on the order. A
 * modal overlay takes over all three: input, list and ring then concern its close control alone.
 */
#include "focus.h"

#include <algorithm>
#include <cmath>

#include "engine.h"

namespace engine {

namespace {

// Looks at ancestors at any depth but not at the object itself, so a button nested deeper in a
// panel counts as well.
bool insidePanel(const GameObject& o) {
    for (const GameObject* p = o.parent(); p; p = p->parent())
        if (p->tag == kButtonPanelTag) return true;
    return false;
}

Vec2f centreOf(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// Compares addresses and never follows them, so it may be asked about a pointer whose object has
// since been destroyed.
bool contains(const std::vector<GameObject*>& v, const GameObject* o) {
    return std::find(v.begin(), v.end(), o) != v.end();
}

enum class Way { Up, Down, Left, Right };

// The nearest button the arrow's way, favouring one straight ahead over one off to the side.
GameObject* nearestToward(const Engine& e, const std::vector<GameObject*>& set, const GameObject* from, Way way) {
    const Vec2f c = centreOf(e.canvasRect(*from));
    GameObject* best = nullptr;
    float bestScore = 0;
    for (auto* b : set) {
        if (b == from) continue;
        const Vec2f p = centreOf(e.canvasRect(*b));
        const float dx = p.x - c.x, dy = p.y - c.y;
        const bool across = way == Way::Left || way == Way::Right;
        const float ahead = way == Way::Right ? dx : way == Way::Left ? -dx : way == Way::Down ? dy : -dy;
        const float aside = std::abs(across ? dy : dx);
        // Drops buttons behind or level with the current one, so Right never picks a button
        // straight above.
        if (ahead < 1) continue;
        // Sideways distance counts double: a button 100 ahead and in line scores 100, one 60 ahead
        // and 30 aside scores 120, so the first wins. On a tie the earlier in reading order stays.
        const float score = ahead + 2 * aside;
        if (!best || score < bestScore) {
            best = b;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace

std::vector<GameObject*> FocusRing::focusable(const Engine& e) {
    struct Entry {
        GameObject* o;
        Vec2f at;
    };
    std::vector<Entry> entries;
    for (auto* o : e.controls()) {
        // The controls include joysticks, hence the test for a button. Buttons in a panel are left
        // out here, so neither Tab nor the arrows reach them.
        if (!o->button || o->destroyed || o->isTemplate || !o->activeInHierarchy() || insidePanel(*o)) continue;
        const Rect r = e.canvasRect(*o);
        if (r.w <= 0 || r.h <= 0) continue;
        entries.push_back({o, centreOf(r)});
    }
    // Rows first (centres within a few pixels share one), then left to right.
    auto row = [](const Entry& x) { return std::lround(x.at.y / 16); };
    // Centres at y 97 and 103 both round to row 6, and 120 to row 8. Comparing row numbers, not
    // distances, keeps the order consistent, as the sort requires; equal entries stay in tree
    // order.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return row(a) != row(b) ? row(a) < row(b) : a.at.x < b.at.x;
    });
    std::vector<GameObject*> out;
    for (const auto& x : entries) out.push_back(x.o);
    return out;
}

namespace {

// Joins the texts of the object and its descendants with spaces, parents first. An inactive object
// ends its branch, so hidden captions are not read out.
void textsOn(const GameObject& o, std::string& out) {
    if (!o.activeSelf()) return;
    if (o.visual && !o.visual->text.empty()) out += (out.empty() ? "" : " ") + o.visual->text;
    for (const auto& c : o.children()) textsOn(*c, out);
}

}  // namespace

std::vector<AccessibleButton> accessibleButtons(const Engine& e) {
    std::vector<AccessibleButton> out;
    if (e.overlay().modal()) {
        if (const auto close = e.overlay().closeControl())
            out.push_back({"close", std::string("Close ") + e.overlay().name(), *close, -1, true});
        return out;
    }
    std::vector<GameObject*> all = FocusRing::focusable(e);
    // The steering arrows come after the rest, in the order of the scene.
    for (auto* o : e.controls())
        if (o->button && !o->destroyed && !o->isTemplate && o->activeInHierarchy() && insidePanel(*o)) all.push_back(o);
    for (auto* o : all) {
        AccessibleButton b{o->name, o->button->label, e.canvasRect(*o)};
        // The name falls back in steps: the button's label, then the texts shown on it, then the
        // object's own name.
        if (b.name.empty()) textsOn(*o, b.name);
        if (b.name.empty()) b.name = o->name;
        if (o->button->toggle) b.pressed = o->visual && o->visual->material ? 1 : 0;
        b.focused = o == e.focus().focused();
        out.push_back(std::move(b));
    }
    return out;
}

// Forgetting the last set makes every autofocus button count as new in the next frame, so one can
// claim the focus again.
void FocusRing::reset() {
    focused_ = nullptr;
    lastSet_.clear();
}

void FocusRing::frame(Engine& e, FrameInput& in) {
    for (const auto& p : in.pointers)
        if (p.type == PointerEvent::Type::Down) visible_ = false;
    const bool next = in.down(Key::Tab), previous = in.down(Key::BackTab);
    const bool press = in.down(Key::Enter) || in.down(Key::Space);
    const bool back = in.down(Key::Escape) || in.down(Key::Back);
    const bool steer = e.steeringKeysTaken();
    // Start pauses a game in play; elsewhere it presses the button a player would press first.
    const bool start = in.padDown(PadButton::Start) && !steer;
    // Runs after `back` was read, so this Escape is left for later readers of the input and does
    // not also press a back button here.
    if (in.padDown(PadButton::Start) && steer) in.press(Key::Escape);
    const bool arrows = !steer && (in.down(Key::Up) || in.down(Key::Down) || in.down(Key::Left) || in.down(Key::Right));
    if (next || previous || press || arrows || start) visible_ = true;

    // A full-screen advertisement holds the focus on its close control until it goes.
    if (e.overlay().modal()) {
        // Presses the centre of the close control. The early return leaves the focus and the last
        // set untouched, so the focus resumes where it was if its button is still there.
        if (press || back || start)
            if (const auto close = e.overlay().closeControl())
                e.overlay().press(close->x + close->w / 2, close->y + close->h / 2);
        return;
    }

    const std::vector<GameObject*> set = focusable(e);
    GameObject* asking = nullptr;
    // An autofocus button claims the focus only in the frame it joins the set; after that the
    // player can move away without being pulled back.
    for (auto* b : set)
        if (b->button->autofocus && !contains(lastSet_, b)) {
            asking = b;
            break;
        }
    if (asking) {
        focused_ = asking;
    } else if (!contains(set, focused_)) {
        focused_ = nullptr;
        for (auto* b : set)
            if (b->button->autofocus) focused_ = b;
        if (!focused_ && !set.empty()) focused_ = set.front();
    }
    lastSet_ = set;
    if (!in.focusOn.empty())
        for (auto* b : set)
            if (b->name == in.focusOn) focused_ = b;
    // Only an empty set leads here. Past this point the focus is in the set, so the index below is
    // valid and the modulo never divides by zero.
    if (!focused_) return;

    const auto at = std::find(set.begin(), set.end(), focused_) - set.begin();
    const auto n = static_cast<std::ptrdiff_t>(set.size());
    // Wraps at both ends: with three buttons, next from index 2 gives 0, and previous from 0 gives
    // (0 + 3 - 1) % 3 = 2.
    if (next) focused_ = set[static_cast<std::size_t>((at + 1) % n)];
    if (previous) focused_ = set[static_cast<std::size_t>((at + n - 1) % n)];
    if (arrows) {
        const Way way = in.down(Key::Up)     ? Way::Up
                        : in.down(Key::Down) ? Way::Down
                        : in.down(Key::Left) ? Way::Left
                                             : Way::Right;
        if (auto* b = nearestToward(e, set, focused_, way)) focused_ = b;
    }
    // Presses come after the moves, so Tab and Enter in one frame press the newly focused button.
    // Start goes before Enter, and Enter before Escape.
    if (start) {
        GameObject* first = focused_;
        for (auto* b : set)
            if (b->button->autofocus) first = b;
        e.pressButton(*first);
    } else if (press) {
        e.pressButton(*focused_);
    } else if (back) {
        // The screen's own way back, where it names one (the game-over card's MAIN MENU).
        for (auto* b : set)
            if (b->button->back) {
                e.pressButton(*b);
                break;
            }
    }
}

namespace {

// A ring of `width` around the rounded rectangle `r`: its edges and its quarter-circle corners.
void strokeRoundRect(Drawer& d, Rect r, float radius, float width, Color c) {
    // Caps the radius at half the shorter side, or the straight edges would run backwards: a 100 x
    // 40 rectangle asked for 30 gets 20, and its side edges shrink to points.
    radius = std::min(radius, std::min(r.w, r.h) / 2);
    const float x0 = r.x + radius, x1 = r.x + r.w - radius, y0 = r.y + radius, y1 = r.y + r.h - radius;
    fillSegment(d, {x0, r.y}, {x1, r.y}, width, c);
    fillSegment(d, {x0, r.y + r.h}, {x1, r.y + r.h}, width, c);
    fillSegment(d, {r.x, y0}, {r.x, y1}, width, c);
    fillSegment(d, {r.x + r.w, y0}, {r.x + r.w, y1}, width, c);
    // Canvas y points down: each corner's arc, from its start angle a quarter turn on.
    struct Corner {
        Vec2f at;
        float from;
    };
    constexpr float kQuarter = 1.5707963f;
    // With y down, minus a quarter turn points up, so the top right arc runs from up to right, and
    // each arc meets the ends of two edges.
    const Corner corners[] = {{{x1, y0}, -kQuarter}, {{x0, y0}, 2 * kQuarter}, {{x0, y1}, kQuarter}, {{x1, y1}, 0}};
    for (const auto& k : corners) {
        constexpr int kPieces = 6;
        for (int i = 0; i < kPieces; ++i) {
            const float a = k.from + kQuarter * static_cast<float>(i) / kPieces;
            const float b = k.from + kQuarter * static_cast<float>(i + 1) / kPieces;
            fillThickLine(d, {k.at.x + radius * std::cos(a), k.at.y + radius * std::sin(a)},
                          {k.at.x + radius * std::cos(b), k.at.y + radius * std::sin(b)}, width, c);
        }
    }
}

// White inside a dark rim: it reads on the dark screens and on the yellow highlight alike.
void drawRing(Drawer& d, Rect r, float radius) {
    constexpr float kGap = 7, kWidth = 6, kRim = 2;
    // The ring's centre line lies 7 + 3 = 10 outside the control. White covers 7 to 13 and the
    // dark stroke 5 to 15, so it must be drawn first to leave a rim of 2 on both sides.
    const float out = kGap + kWidth / 2;
    const Rect ring{r.x - out, r.y - out, r.w + 2 * out, r.h + 2 * out};
    strokeRoundRect(d, ring, radius + out, kWidth + 2 * kRim, {0.04f, 0.05f, 0.08f, 1});
    strokeRoundRect(d, ring, radius + out, kWidth, {1, 1, 1, 1});
}

}  // namespace

void FocusRing::draw(Drawer& d, const Engine& e) const {
    if (!visible_) return;
    if (e.overlay().modal()) {
        if (const auto close = e.overlay().closeControl()) drawRing(d, *close, close->w / 2);
        return;
    }
    // The updates after the focus was set may have destroyed its button: only a live control
    // is looked at.
    if (!focused_ || !contains(e.controls(), focused_) || !focused_->activeInHierarchy()) return;
    const Rect r = e.canvasRect(*focused_);
    // The ring follows the visual's corners; other shapes pass 0 and still get corners rounded by
    // the ring's own distance.
    const float radius = focused_->visual && focused_->visual->shape == Shape::RoundRect ? focused_->visual->radius
                         : focused_->visual && focused_->visual->shape == Shape::Circle  ? std::min(r.w, r.h) / 2
                                                                                         : 0;
    drawRing(d, r, radius);
}

}  // namespace engine
