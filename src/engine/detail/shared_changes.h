// Large changes of the engine shared with its update crew: the formations a change touches
// are cut into pieces that the crew's threads update at once. Each formation is touched by
// one piece only, the per-game counters and the bits of alone_bits are updated atomically,
// and the candidates a move's gains make are pushed afterwards in the order the one-thread
// walk would have pushed them, so every counter and every later draw is the same as with
// the one-thread change.
#pragma once

#include "engine/engine.h"

namespace korvex {

// Whether a change that touches `formations` formations is shared (creating the crew on
// first use); false keeps the one-thread change.
bool crew_takes(Engine& e, u64 formations);

// The formations a game covers, and those a move of one of its numbers touches.
u64 game_formations(const Engine& e);
u64 move_formations(const Engine& e);

// Each counts the change's work first (count_work may throw StageCut before anything is
// touched), then makes the whole change.
// add_game's counters for a game in slot s, while the uncovered list is not kept and no
// candidates are collected (the construction).
void crew_add(Engine& e, u32 s, GameMask game);
// remove_game's counters for slot s when unique[s] is 0 (every formation stays covered).
void crew_remove(Engine& e, u32 s);
// move_number's counters on a complete wheel for a move that uncovers nothing.
void crew_move(Engine& e, u32 s, GameMask out, GameMask in);

}  // namespace korvex
