// Retained drawing: a frame is first recorded as a list of primitive calls, then drawn only
// when it differs from the last one drawn. The leading objects that have not changed for a
// while (the board, panels, still labels) form a static layer that a drawer able to keep
// pictures draws once and reuses; what changes is drawn over it every time. A drawer whose
// layer keeps its pixels gets the whole frame drawn into that layer instead, again only in
// the areas where the drawing commands changed: a gliding snake costs its head and its tail,
// not its whole length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "drawer.h"

namespace engine {

class Engine;

// A Drawer that records calls instead of drawing them, and plays them back.
class DrawList : public Drawer, public DrawOwners {
public:
    // Plain data, 60 bytes where a string of its own made it 88: a frame's few hundred commands
    // are read several times a frame, after a sleep that left them out of the cache. A text's
    // bytes lie in the list's pool of this frame's texts (text()).
    struct Command {
        enum class Kind : std::uint8_t { Clear, Rect, RoundRect, Circle, Triangle, Text, Clip } kind;
        Align align = Align::Center;
        bool bold = false;
        float v[6] = {};
        Color color;
        std::uint32_t textAt = 0;
        std::uint32_t textSize = 0;
    };
    // A run of commands drawn for one owner (an object; null for what no object owns).
    struct Run {
        const void* owner = nullptr;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::uint64_t hash = 0;
    };

    void reset();
    void clear(Color color) override;
    void fillRect(Rect rect, Color color) override;
    void fillRoundRect(Rect rect, float radius, Color color) override;
    void fillCircle(Vec2f centre, float radius, Color color) override;
    void fillTriangle(Vec2f a, Vec2f b, Vec2f c, Color color) override;
    void drawText(std::string_view text, Vec2f at, float size, Color color, Align align, bool bold) override;
    void setClip(const Rect* rect) override;
    // Measured by the drawer the list is played into, since only it knows its fonts.
    float textWidth(std::string_view text, float size, bool bold) override;
    void beginOwner(const void* owner) override;
    void measureWith(Drawer* d) { measure_ = d; }

    std::span<const Command> commands() const { return {commands_.data(), used_}; }
    std::string_view text(const Command& c) const { return {texts_.data() + c.textAt, c.textSize}; }
    std::vector<Run>& runs() { return runs_; }
    // Plays commands [begin, end) into `d`.
    void replay(Drawer& d, std::size_t begin, std::size_t end) const;
    // A digest of each command, and of commands [begin, end): equal digests draw equal pictures.
    const std::vector<std::uint64_t>& digests() const;
    std::uint64_t hash(std::size_t begin, std::size_t end) const;
    // The canvas area command `i` may touch, soft rims of `pad` included; a clear covers `canvas`.
    Rect bounds(std::size_t i, float pad, Rect canvas);

private:
    Command& add(Command::Kind kind);
    // The first `used_` commands are this frame's; the memory of the rest is kept.
    std::vector<Command> commands_;
    std::string texts_;
    std::size_t used_ = 0;
    // The digests of the first `digested_` commands, worked out when first asked for.
    mutable std::vector<std::uint64_t> digests_;
    mutable std::size_t digested_ = 0;
    std::vector<Run> runs_;
    const void* owner_ = nullptr;
    Drawer* measure_ = nullptr;
};

class FrameCache {
public:
    // Draws the engine's frame into `d` unless it is the same as the last one drawn there.
    // Returns whether it drew (and so whether there is anything new to present).
    bool draw(const Engine& engine, Drawer& d);
    // The next draw draws, even if nothing changed (a new window size, lost textures).
    void invalidate() {
        lastFrame_ = 0;
        keptKey_ = 0;
    }

    // An object belongs to the static layer once its drawing has held still this many frames.
    static constexpr long kSettleFrames = 30;
    // The most separate areas a kept frame is redrawn in; more are joined.
    static constexpr std::size_t kMaxAreas = 8;

    // The areas the last draw into a kept layer redrew: the whole canvas, some parts of it, or
    // none when only clips changed.
    const std::vector<Rect>& lastAreas() const { return areas_; }

private:
    // One drawing command as the kept frame compares it: what it draws under which clip, and
    // the canvas area it may touch.
    struct Item {
        std::uint64_t hash;
        Rect bounds;
        // For a filled rectangle, a digest of its colour under its clip (0 for any other
        // command) and the rectangle itself.
        std::uint64_t paint = 0;
        Rect rect{};
    };
    // Where the picture may differ when `was` is drawn as `now` instead, if both are the same
    // paint and one rectangle grew or shrank along one axis: the strips about its moved ends,
    // appended to `areas`. False when that does not hold.
    static bool movedEnds(const Item& was, const Item& now, float pad, std::vector<Rect>& areas);
    // Draws the whole frame as the drawer's kept layer, over the last one where it changed;
    // `key` is the frame's digest.
    void drawKept(Drawer& d, LayerKeeper& keeper, Rect canvas, std::uint64_t key);
    // The areas where the drawing commands of this frame and the last one differ, or false
    // when they differ too much for areas to be worth it. `pad` is how far a soft rim reaches,
    // `rim` how far a shape's antialiased edge reaches past it. `cutsCleanly` and `edgeByEdge`:
    // what the drawer promises (LayerKeeper).
    bool changedAreas(std::vector<Rect>& areas, Rect canvas, float pad, float rim, bool cutsCleanly, bool edgeByEdge);
    struct Seen {
        std::uint64_t hash = 0;
        long changedAt = 0;
        long seenAt = 0;
    };
    DrawList list_;
    std::uint64_t lastFrame_ = 0;
    long frame_ = 0;
    std::unordered_map<const void*, Seen> seen_;
    // The commands of the last frame drawn into a kept layer, and of this one (index by command;
    // a clip draws nothing and has an empty area).
    std::vector<Item> drawn_, now_;
    // The search for what the two frames' commands share, and its working memory, kept from
    // frame to frame.
    struct Match {
        std::vector<std::uint64_t> a, b;  // the digests of the commands that draw, last frame's and this one's
        std::vector<std::size_t> ia, ib;  // where each is in drawn_ and now_
        std::vector<char> inA, inB;       // whether each is shared
        std::vector<char> shortestA, shortestB;
        std::vector<int> v, rows;
        // Marks what a and b share, in order.
        void run();
        // A walk in step that looks a few commands ahead past each difference: linear, and as
        // good as the shortest edit script when commands changed in place or a few went or came.
        void inStep(int lo, int hiA, int hiB);
        // How many commands of a[lo, hiA) and b[lo, hiB) could be matched at most: those whose
        // digests both sides hold, in any order.
        std::size_t sharedAtMost(int lo, int hiA, int hiB);
        std::vector<std::uint64_t> sortedA, sortedB;
        // The shortest edit script (Myers' greedy search) over a[lo, hiA) and b[lo, hiB), into
        // shortestA and shortestB; false when more than `maxEdits` edits separate them.
        bool shortest(int lo, int hiA, int hiB, int maxEdits);
    } match_;
    std::vector<Rect> areas_;
    std::uint64_t keptKey_ = 0;
};

}  // namespace engine
