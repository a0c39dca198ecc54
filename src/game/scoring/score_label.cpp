#include "score_label.h"

#include <algorithm>
#include <cstdlib>

#include "engine/fields.h"
#include "game/game_state.h"
#include "game/gameplay/map_controller.h"
#include "game/scoring/map_best.h"

namespace game {

namespace {

void setText(engine::GameObject* o, const std::string& text) {
    if (o && o->visual) o->visual->text = text;
}

}  // namespace

void ScoreLabel::describe(engine::Fields& f) {
    f.field("score", score);
    f.field("highScore", highScore);
    f.optional("finalScore", finalScore);
    f.optional("finalScoreCaption", finalCaption);
    f.optional("finalBest", finalBest);
    f.optional("newBest", newBest);
}

void ScoreLabel::start() { bestRead_ = false; }

void ScoreLabel::readBest() {
    // Whether the game is relaxed is known once the map's controller has started.
    const auto* map = engine().findObjectOfType<MapController>();
    relaxed_ = map && map->relaxed();
    bestRead_ = true;
    highScoreValue = MapBest(engine().store(), map_, relaxed_).score();
    setText(highScore, (relaxed_ ? "RELAXED BEST: " : "HIGH SCORE: ") + std::to_string(highScoreValue));
}

std::string ScoreLabel::paceSaid() const {
    // Racing a best run, the score is said with how it stands against that run.
    const auto& pace = gameState(engine()).replay.pace;
    if (!pace) return "";
    if (*pace == 0) return ", level with your best";
    return ", " + std::to_string(std::abs(*pace)) + (*pace > 0 ? " ahead of" : " behind") + " your best";
}

void ScoreLabel::announceScore(int c) {
    // While playing, a screen reader hears the score as it changes, at most every two seconds.
    auto& e = engine();
    const double now = e.clock.realTime;
    if (e.timeScale() <= 0 || c == announcedScore_ || now - announcedAt_ < kAnnounceSeconds) return;
    if (announcedScore_ >= 0 || c != 0) e.announce("Score " + std::to_string(c) + paceSaid());
    announcedScore_ = c;
    announcedAt_ = now;
}

void ScoreLabel::update() {
    MapClassValues& values = gameState(engine()).of(map_);
    // Every start has run by the first update, the map controller's too.
    if (!bestRead_) readBest();
    const int c = values.scoreValue;
    // A game played back is no record, however well it went.
    const bool playingBack = gameState(engine()).replay.playingBack;
    if (c > highScoreValue && !playingBack) {
        // The store writes only when the value changes, so a steady record costs nothing.
        MapBest(engine().store(), map_, relaxed_).raise(c);
        setText(highScore, (relaxed_ ? "RELAXED BEST: " : "HIGH SCORE: ") + std::to_string(c));
    }
    setText(score, "SCORE" + std::to_string(c));
    announceScore(c);
    if (c != shownScore_) {
        // The card reads what the labels know; highScoreValue is the best before this game.
        shownScore_ = c;
        setText(finalScore, std::to_string(c));
        // A replay's card names the run's score and the viewer's own best apart: the run may be
        // someone else's, and its score is never the viewer's record.
        setText(finalCaption, playingBack ? "RUN SCORE" : "SCORE");
        const std::string best = relaxed_ ? "RELAXED BEST " : "BEST ";
        if (playingBack)
            setText(finalBest, "YOUR " + best + std::to_string(highScoreValue));
        else
            setText(finalBest, best + std::to_string(std::max(c, highScoreValue)));
        if (newBest) newBest->setActive(c > highScoreValue && !playingBack);
    }
    if (const auto* step = speedFor(map_, c)) values.updatesPerSecond = step->rate;
}

#if SNAKE_TRACE
void ScoreLabel::trace(nlohmann::json& frame) const {
    frame["labels"] = {{"score", score && score->visual ? score->visual->text : ""},
                       {"highScore", highScore && highScore->visual ? highScore->visual->text : ""}};
}
#endif

bool acceptStoredValue(const std::string& key, std::int32_t value) { return !MapBest::holdsScore(key) || value >= 0; }

void registerScoring(engine::BehaviourRegistry& registry) {
    for (const auto& row : kMaps) {
        const MapRow* map = &row;
        registry.add(row.scoreClass, [map] { return std::make_unique<ScoreLabel>(*map); });
    }
}

}  // namespace game
