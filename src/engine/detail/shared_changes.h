// Large changes of the engine shared with its update crew: the formations a change touches
// are cut into pieces that the crew's threads update at once. Each formation is touched by
// one piece only, the per-game counters and the bits of alone_bits are updated atomically,
// and the candidates a move's gains make are pushed afterwards in the order the one-thread
// walk would have pushed them, so every counter and every later draw is the same as with
// the one-thread change.
#pragma once

#include "engine/engine.h"

namespace korvex {

// How one change of a kind is made: shared with the crew or on one thread, and whether
// its times go to the engine's judge (share_judge.h).
struct CrewCall {
    ChangeKind kind = ChangeKind::Add;
    bool shared = false;
    bool timed = false;
    u64 wall_from = 0;
    u64 cpu_from = 0;
};

// How a change that touches `formations` formations is made (creating the crew on first
// use). Below the engine's crew_from, or without a crew, on one thread. With the default
// crew_from the judge decides; with another (tests, the signature runs) every change from
// that size is shared.
CrewCall crew_call(Engine& e, u64 formations, ChangeKind kind);
// After the change of call: its times to the judge, when it wants them.
void crew_timed(Engine& e, const CrewCall& call);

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
