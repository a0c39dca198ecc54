/*
 * Switches a child's text and picture between their own colours and a dark ink, by contrast with
 * the parent's fill. start() saves the original colours before update() first overwrites them.
 * Each update() chooses from those saved colours, so a label returns to its own look when the face
 * darkens again.
 */
#include "game/menus/contrast_text.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
constexpr engine::Color kInk{0.1f, 0.09f, 0.05f, 1};

float linear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
}  // namespace

float luminance(engine::Color c) { return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b); }

float contrastRatio(engine::Color a, engine::Color b) {
    const float la = luminance(a), lb = luminance(b);
    // The lighter goes on top, so argument order is irrelevant; black on white gives 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

engine::Color readableOn(engine::Color face, engine::Color own) {
    const engine::Color ink{kInk.r, kInk.g, kInk.b, own.a};
    // A tie keeps own, since ink must be strictly better.
    return contrastRatio(ink, face) > contrastRatio(own, face) ? ink : own;
}

void ContrastText::start() {
    if (gameObject().visual) {
        own_ = gameObject().visual->textColor;
        ownPicture_ = gameObject().visual->pictureColor;
    }
}

void ContrastText::update() {
    auto* v = gameObject().visual ? &*gameObject().visual : nullptr;
    const auto* parent = gameObject().parent();
    if (!v || !parent || !parent->visual) return;
    const engine::Color face = parent->visual->fill();
    v->textColor = readableOn(face, own_);
    v->pictureColor = v->textColor == own_ ? ownPicture_ : kInk;
}

void registerContrastText(engine::BehaviourRegistry& registry) {
    registry.add("ContrastText", [] { return std::make_unique<ContrastText>(); });
}

}  // namespace game
