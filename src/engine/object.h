// Objects of a scene: named nodes with a position, a scale, an optional visual, optional
// button and joystick controls, and behaviours.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "types.h"

namespace engine {

class Behaviour;

// A shared colour: every visual drawn with it changes at once when "_Color" is set.
struct Material {
    std::string name;
    Color color;
    void setColor(const std::string& property, Color c) {
        if (property == "_Color") color = c;
    }
};

enum class Shape { None, Rect, RoundRect, Circle };
// Where a user-interface object stays when the canvas is taller than the scene was laid out
// for: at the top (the default), at the bottom, in the middle, or filling the whole height.
enum class Anchor { Top, Middle, Bottom, Fill };
enum class Align { Left, Center, Right };
// Lines laid over a shape, so that what it means does not rest on its colour alone: diagonal
// stripes, or stripes both ways.
enum class Pattern { None, Stripes, Hatch };

// What an object draws. A shape is filled with its material's colour (or its own colour when
// it has no material), then a picture and a text label are drawn on top.
struct Visual {
    Shape shape = Shape::None;
    Vec2f size;  // world units for world objects, canvas pixels under the user interface
    Color color;
    Material* material = nullptr;
    Material* defaultMaterial = nullptr;  // what "no material" falls back to, if the scene set one
    float radius = 0;                     // corner radius of a RoundRect
    Color outline{0, 0, 0, 0};
    float outlineWidth = 0;
    std::string picture;  // a named icon drawn by the engine
    Color pictureColor{1, 1, 1, 1};
    std::string text;
    float textSize = 24;
    Color textColor{1, 1, 1, 1};
    Align align = Align::Center;
    bool bold = false;
    bool enabled = true;  // the sprite itself, shown or hidden independently of the object
    Pattern pattern = Pattern::None;
    Color patternColor{0, 0, 0, 1};
    float patternSpacing = 0.5f;  // between stripes, in the object's own units
    float patternWidth = 0.12f;

    Color fill() const { return material ? material->color : color; }
};

// A button calls a named operation of a behaviour when pressed: down and up inside it, or,
// for a steering control that must answer the thumb at once, as soon as the finger lands.
struct ButtonControl {
    std::string target;     // object that carries the behaviour; empty for this object
    std::string behaviour;  // class name; empty for the first behaviour with the operation
    std::string operation;
    nlohmann::json argument;  // null, a string or an integer
    bool autofocus = false;   // takes the keyboard focus when it comes up
    bool back = false;        // what Escape or the back key presses on its screen
    std::string label;        // its name for assistive technology, where it shows no text
    bool onDown = false;
    bool toggle = false;  // on or off: wearing a material (the highlight) means on
};

// An object whose shown texts a screen reader hears when it comes up or they change: a card,
// the countdown. What it said last is kept to tell.
struct Announcing {
    bool shown = false;
    std::string said;
};

// The on-screen joystick: a horizontal and a vertical value in [-1, 1], snapping per axis.
struct JoystickControl {
    float radius = 100;  // canvas pixels from the centre to full deflection
    float deadZone = 0.1f;
    bool snapX = false;
    bool snapY = false;
    float rawX = 0;
    float rawY = 0;
    int pointer = -1;  // the pointer dragging it, or -1
    // Where that pointer landed, in canvas pixels: the stick measures the thumb's travel from
    // there, so a thumb that lands off the centre does not turn before it moves.
    float originX = 0, originY = 0;
    bool scripted = false;

    float horizontal() const { return snap(rawX, snapX); }
    float vertical() const { return snap(rawY, snapY); }

private:
    float snap(float v, bool on) const {
        if (v > -deadZone && v < deadZone) return 0;
        if (!on) return v;
        return v > 0 ? 1.0f : -1.0f;
    }
};

class GameObject {
public:
    GameObject() = default;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    std::string name;
    std::string tag;
    Vec3f localPosition;
    Vec3f scale{1, 1, 1};
    bool ui = false;  // the root of a user interface: this subtree is laid out in canvas pixels
    Anchor anchor = Anchor::Top;
    std::optional<Visual> visual;
    std::optional<ButtonControl> button;
    std::optional<JoystickControl> joystick;
    std::optional<Announcing> announcing;
    // On a swipe surface: the operation a recognised swipe calls, with the direction's key name
    // ("up", "down", "left", "right") as its argument.
    std::optional<ButtonControl> swipe;
    std::vector<std::unique_ptr<Behaviour>> behaviours;
    bool keepAcrossLoads = false;
    bool destroyed = false;
    bool isTemplate = false;
    bool isCopy = false;  // made at run time from a template or another object
    // Under a user interface: the place the scene file gives, kept so that the layout can
    // follow a screen that changes shape.
    struct Design {
        Vec3f position;
        Vec3f scale;
        Vec2f size;
    };
    std::optional<Design> design;
    // Under a user interface: where a scene designed for landscape puts the object on a
    // 1280 x 720 canvas, and at what scale; without it the portrait place goes in the column.
    struct LandscapePlace {
        Vec2f position;
        float scale = 1;
    };
    std::optional<LandscapePlace> landscape;

    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

    void setActive(bool shown) { shown_ = shown; }
    bool activeSelf() const { return shown_; }
    bool activeInHierarchy() const { return shown_ && (!parent_ || parent_->activeInHierarchy()); }
    bool inUi() const { return ui || (parent_ && parent_->inUi()); }

    Vec3f position() const { return parent_ ? parent_->position() + localPosition : localPosition; }
    void setPosition(Vec3f world) { localPosition = parent_ ? world - parent_->position() : world; }
    Vec3f lossyScale() const {
        Vec3f p = parent_ ? parent_->lossyScale() : Vec3f{1, 1, 1};
        return {p.x * scale.x, p.y * scale.y, p.z * scale.z};
    }

    GameObject& addChild(std::unique_ptr<GameObject> child);
    std::unique_ptr<GameObject> detachChild(GameObject* child);

    template <class T>
    T* getBehaviour() const;
    Behaviour* getBehaviour(const std::string& className) const;

private:
    bool shown_ = true;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
};

}  // namespace engine
