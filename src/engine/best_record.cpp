/*
 * Keeps a sorted list of the engine's best games up to date. record stamps the current count as
 * best, then compares each slot in changed with its recorded game and queues the games that left
 * or entered. settle later applies those queues to best_wheel, or rebuilds it whole when sort_all
 * is set.
 */
#include "engine/detail/best_record.h"

#include <algorithm>

namespace korvex {

BestRecorder::BestRecorder(const Engine& e)
    : recorded(e.games.size()), is_changed(e.games.size(), 0) {
    // An inactive slot is recorded as 0, and 0 means no game.
    for (u32 s = 0; s < e.games.size(); ++s) recorded[s] = e.active[s] ? e.games[s] : 0;
}

void BestRecorder::record(Engine& e) {
    e.best = e.count;
    for (u32 s : changed) {
        is_changed[s] = 0;
        const GameMask now = e.active[s] ? e.games[s] : 0;
        if (now == recorded[s]) continue;
        // A pending full rebuild reads recorded directly, so the queues are skipped.
        if (!sort_all) {
            if (recorded[s]) left.push_back(recorded[s]);
            if (now) entered.push_back(now);
        }
        recorded[s] = now;
    }
    changed.clear();
    unsettled = true;
}

void BestRecorder::settle(Engine& e) {
    if (!unsettled) return;
    unsettled = false;
    if (sort_all) {
        sort_all = false;
        e.best_wheel.clear();
        for (GameMask g : recorded)
            if (g) e.best_wheel.push_back(g);
        sort_canonical(e.best_wheel);
        return;
    }
    // A slot may have changed at several records between two sorts, so a game that left
    // may have entered in between: add first, then take away.
    sort_canonical(left);
    sort_canonical(entered);
    std::vector<GameMask> merged(e.best_wheel.size() + entered.size());
    std::merge(e.best_wheel.begin(), e.best_wheel.end(), entered.begin(), entered.end(),
               merged.begin(), canonical_before);
    e.best_wheel.clear();
    std::size_t next = 0;
    for (GameMask g : merged) {
        // Both sequences are in canonical order, so one forward pass drops each left game once.
        if (next < left.size() && left[next] == g) {
            ++next;
            continue;
        }
        e.best_wheel.push_back(g);
    }
    if (next != left.size()) internal_error("melhor fechamento sem o jogo que saiu");
    left.clear();
    entered.clear();
}

}  // namespace korvex
