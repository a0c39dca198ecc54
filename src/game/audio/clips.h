// The game's sounds, synthesised at start-up so the game ships no audio files. Every clip is
// mono 16-bit, made the same way on every call, and leaves headroom below full scale.
#pragma once

#include "engine/audio.h"

namespace game::audio {

// "fruit": a short, bright blip that rises in pitch, for eating a fruit.
engine::Clip makeFruitClip();

// "rainbow": a quick climbing chord that rings on, for eating the rainbow fruit.
engine::Clip makeRainbowClip();

// "gameOver": a falling, soft phrase of about a second, for the end of a round.
engine::Clip makeGameOverClip();

// "music": a cheerful loop of about half a minute in a major key, meant to be played with
// looping on; it starts and ends at a bar boundary so the seam is inaudible.
engine::Clip makeMusicClip();
// The effects as clips made whole at their first play, not at start-up.
engine::Clip makeFruitStream();
engine::Clip makeRainbowStream();
engine::Clip makeGameOverStream();
// The same music as a streamed clip, made a bar (two seconds) at a time as it plays, so that
// start-up neither waits for the whole loop nor holds it in memory.
engine::Clip makeMusicStream();

// The rate every clip above is made at.
int clipRate();

}  // namespace game::audio
