// The hooks of retained drawing, apart from the primitives a Drawer draws with: the owner of
// each run of calls, for a recorder to tell what changed, and the layer a drawer that can keep
// pictures offers the frame cache.
#pragma once

#include <cstdint>

namespace engine {

// Told which object the calls that follow draw (an object, the overlay, or null).
class DrawOwners {
public:
    virtual ~DrawOwners() = default;
    virtual void beginOwner(const void* owner) = 0;
};

// A drawer that can keep pictures. A static layer covers the whole canvas: showLayer(key)
// shows the layer kept under `key` and returns true; otherwise the caller draws the layer
// between beginLayer() and endLayer(key), which a keeper stores and shows.
class LayerKeeper {
public:
    virtual ~LayerKeeper() = default;
    virtual bool showLayer(std::uint64_t /*key*/) { return false; }
    virtual void beginLayer() {}
    virtual void endLayer(std::uint64_t /*key*/) {}
    // A keeper whose layer keeps its pixels from one beginLayer() to the next can have a frame
    // drawn as its layer, redrawing only where the picture changed: keepsLayer(key) says that
    // the layer stored under `key` is still whole, so drawing over part of it is enough.
    virtual bool keepsLayer(std::uint64_t /*key*/) const { return false; }
    virtual bool canKeepLayer() const { return false; }
    // Whether every shape comes out pixel for pixel the same where a clip cuts through it as
    // where it is drawn whole. When not (a canvas rasterises a path's soft rim anew inside each
    // clip), a redrawn area takes in whole every path it cuts.
    virtual bool clipsCutCleanly() const { return false; }
    // Whether a filled rectangle's pixels near each edge depend on that edge alone, so that a
    // rectangle that only grew or shrank at one end changes the picture only about that end.
    virtual bool fillsEdgeByEdge() const { return false; }
};

}  // namespace engine
