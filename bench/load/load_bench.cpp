// Throughput of Engine::load and of recount_coverage's marking pass at 1, 2, 4 and 8 pass
// workers, in game-formation pairs per second, with the peak memory of each setting.
//
//     build/bench/load/load_bench [runs]
//
// Every setting runs in a child process of its own, so that ru_maxrss is the peak of that
// setting alone; the time is the median of the runs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/detail/load_plan.h"
#include "engine/engine.h"
#include "engine/recount.h"

namespace {

using namespace korvex;

struct Case {
    const char* name;
    ParamsDto params;
    std::size_t games;
};

enum class Op { Load, Recount };

struct Measure {
    double median_secs;
    long peak_kb;
    bool ok;
};

std::vector<GameMask> random_wheel(const ParamsDto& p, std::size_t n) {
    SplitMix64 rng{12345};
    std::vector<GameMask> games;
    for (std::size_t i = 0; i < n; ++i) games.push_back(random_game(rng, p.v, p.k));
    return games;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

Measure run_setting(const Case& c, Op op, unsigned workers, int runs) {
    const std::vector<GameMask> wheel = random_wheel(c.params, c.games);
    std::vector<double> times;
    bool ok = true;
    for (int r = 0; r < runs; ++r) {
        if (op == Op::Load) {
            Engine e(c.params, 1);
            e.pass_workers = workers;
            auto t0 = std::chrono::steady_clock::now();
            e.load(wheel);
            times.push_back(seconds_since(t0));
            ok = ok && e.count == wheel.size();
        } else {
            MatrixCheckProgress progress;
            auto t0 = std::chrono::steady_clock::now();
            RecountResult res = recount_coverage(c.params, wheel, progress, workers);
            times.push_back(seconds_since(t0));
            ok = ok && progress.total.load() == wheel.size() && res.code != RecountCode::Cancelled;
        }
    }
    std::sort(times.begin(), times.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {times[times.size() / 2], usage.ru_maxrss, ok};
}

// The setting in a child process: its peak memory is its own.
Measure in_child(const Case& c, Op op, unsigned workers, int runs) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Measure m = run_setting(c, op, workers, runs);
        ssize_t written = write(fds[1], &m, sizeof m);
        _exit(written == sizeof m ? 0 : 1);
    }
    close(fds[1]);
    Measure m{0, 0, false};
    if (read(fds[0], &m, sizeof m) != sizeof m) m.ok = false;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const Case cases[] = {
        {"60/6/4/6, 4,000 games", {60, 6, 4, 6}, 4000},
        {"51/7/5/7, 4,000 games", {51, 7, 5, 7}, 4000},
        // t = 1: one game files 24 million formations, more than a worker may hold at once.
        {"60/6/1/6, 8 games", {60, 6, 1, 6}, 8},
    };
    const unsigned worker_counts[] = {1, 2, 4, 8};
    std::printf("processors reported: %u; median of %d runs\n", pass_worker_count(), runs);
    for (const Case& c : cases) {
        const PascalTable pascal;
        const LoadPlan plan = plan_load(c.params, 1);
        const double pairs = static_cast<double>(plan.covered_per_game) * c.games;
        std::printf("\n%s: %llu formations, %llu per game, %.0f M pairs, batch %llu at 1 worker\n",
                    c.name, static_cast<unsigned long long>(pascal(c.params.v, c.params.m)),
                    static_cast<unsigned long long>(plan.covered_per_game), pairs / 1e6,
                    static_cast<unsigned long long>(plan.batch));
        for (Op op : {Op::Load, Op::Recount}) {
            const char* op_name = op == Op::Load ? "load" : "recount";
            double base = 0;
            for (unsigned w : worker_counts) {
                Measure m = in_child(c, op, w, runs);
                if (!m.ok) {
                    std::printf("  %-8s %u workers: failed\n", op_name, w);
                    continue;
                }
                if (w == 1) base = m.median_secs;
                std::printf("  %-8s %u workers: %7.3f s  %7.1f M pairs/s  x%.2f  peak %6.0f MB\n",
                            op_name, w, m.median_secs, pairs / m.median_secs / 1e6,
                            base / m.median_secs, m.peak_kb / 1024.0);
            }
        }
        // The load's single-threaded rebuild over every formation, without any game.
        const Case empty{c.name, c.params, 0};
        Measure m = in_child(empty, Op::Load, 1, runs);
        std::printf("  load of an empty wheel (rebuild only): %.3f s, peak %.0f MB\n",
                    m.median_secs, m.peak_kb / 1024.0);
    }
    return 0;
}
