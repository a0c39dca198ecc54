// Small value types shared by the engine and the game.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// A cell of a board, or a direction step: x grows to the right, y upwards.
struct Vec2i {
    int x = 0;
    int y = 0;
    friend constexpr Vec2i operator+(Vec2i a, Vec2i b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr bool operator==(Vec2i a, Vec2i b) = default;
};

struct Vec2f {
    float x = 0;
    float y = 0;
    friend constexpr bool operator==(Vec2f a, Vec2f b) = default;
};

struct Vec3f {
    float x = 0;
    float y = 0;
    float z = 0;
    friend constexpr Vec3f operator+(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3f operator-(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr bool operator==(Vec3f a, Vec3f b) = default;
};

// A colour with float channels in [0, 1], the form every material holds.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
    friend constexpr bool operator==(Color a, Color b) = default;
};

// A colour of four unsigned 8-bit channels; applied to a material by dividing by 255.
struct Color32 {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    constexpr Color toColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
    friend constexpr bool operator==(Color32 a, Color32 b) = default;
};

// The canvas the scene files are laid out for. A taller screen makes the canvas taller
// (canvasForScreen), never wider.
inline constexpr Vec2i kDesignCanvas{720, 1280};

// An axis-aligned rectangle in canvas pixels, top-left origin, y down.
struct Rect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    constexpr bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

}  // namespace engine
