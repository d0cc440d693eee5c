// korvex-bench: one engine run, headless on the calling thread, reported as one JSON
// object on stdout (the run's status, its final wheel, the wall time of each stage, the
// annealing's attempts per second, by the wall clock and by the engine thread's processor
// time in the stage, and the peak memory).
//
//   korvex-bench --v 15 --k 6 --t 4 --m 5 --seed 59087 --mode Rule|Full|Continue
//                [--limit SECONDS] [--wheel FILE] [--workers N] [--budget ATTEMPTS]
//                [--stop-after SECONDS] [--crew-from FORMATIONS]
//   korvex-bench --help
//
// --budget sets the attempts of an annealing round (20,000,000 by default), so that a run
// without a limit ends soon and always the same way. --stop-after asks the run to stop
// that long after its start, as the Stop button does, and reports how long the run took
// to answer: "stop" holds the phase it was in, the milliseconds until the next publish
// (the stage's end) and until the run's end (after the final validation).
//
// --crew-from shares every change of the construction and the reduction that touches that
// many formations or more with the update crew: the results are the same whatever the
// crew, which the signature runs check with a small value, and a huge one keeps every
// change on one thread. Without it, changes from 16,384 formations are shared where the
// engine's own timings find that sharing pays (share_judge.h).
//
// "first_publish" holds, per stage, the seconds from the run's start to the stage's first
// publish: until then the program shows the previous phase and its counters.
//
// A stage's seconds run from the previous stage's last publish to its own last one, so
// the load of a given wheel (which publishes nothing) counts in the annealing after it,
// and the validation holds whatever followed the last publish.
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/params.h"
#include "engine/primitives.h"
#include "engine/run.h"
#include "platform/memory_return.h"
#include "service/matriz_file.h"

namespace korvex {
namespace {

using Json = nlohmann::ordered_json;
using WallClock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "uso: korvex-bench --v V --k K --t T --m M --seed SEED --mode Rule|Full|Continue\n"
    "                  [--limit SEGUNDOS] [--wheel ARQUIVO] [--workers N]\n"
    "                  [--budget TENTATIVAS] [--stop-after SEGUNDOS]\n"
    "                  [--crew-from FORMACOES]\n";

struct BadArguments {
    std::string message;
};

struct Options {
    ParamsDto params;
    u64 seed = 59087;
    std::string mode = "Full";
    std::optional<std::pair<u64, u32>> limit;  // seconds, nanoseconds
    std::optional<std::string> wheel_file;
    unsigned workers = 0;
    std::optional<u64> crew_from;
    std::optional<u64> budget;                      // attempts per annealing round
    std::optional<std::pair<u64, u32>> stop_after;  // seconds, nanoseconds
    bool help = false;                              // --help: the usage, and nothing else
};

template <class T>
T parse_unsigned(std::string_view name, std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        throw BadArguments{"valor inválido para --" + std::string(name) + ": '" +
                           std::string(text) + "'"};
    return value;
}

// Seconds with up to nine decimals ("30", "0.5"), kept exact as seconds and nanoseconds.
std::pair<u64, u32> parse_seconds(std::string_view name, std::string_view text) {
    const BadArguments bad{"valor inválido para --" + std::string(name) + ": '" +
                           std::string(text) + "'"};
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    if (fraction.size() > 9 || (dot != std::string_view::npos && fraction.empty())) throw bad;
    try {
        const u64 secs = parse_unsigned<u64>(name, whole);
        u32 nanos = 0;
        if (!fraction.empty()) {
            nanos = parse_unsigned<u32>(name, fraction);
            for (std::size_t digits = fraction.size(); digits < 9; ++digits) nanos *= 10;
        }
        return {secs, nanos};
    } catch (const BadArguments&) {
        throw bad;
    }
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--help") {
            options.help = true;
            return options;
        }
        if (flag.substr(0, 2) != "--")
            throw BadArguments{"argumento inesperado: '" + std::string(flag) + "'"};
        const std::string_view name = flag.substr(2);
        if (i + 1 >= argc) throw BadArguments{"falta o valor de " + std::string(flag)};
        const std::string_view value = argv[i + 1];
        if (name == "v") {
            options.params.v = parse_unsigned<u32>(name, value);
        } else if (name == "k") {
            options.params.k = parse_unsigned<u32>(name, value);
        } else if (name == "t") {
            options.params.t = parse_unsigned<u32>(name, value);
        } else if (name == "m") {
            options.params.m = parse_unsigned<u32>(name, value);
        } else if (name == "seed") {
            options.seed = parse_unsigned<u64>(name, value);
        } else if (name == "mode") {
            if (value != "Rule" && value != "Full" && value != "Continue")
                throw BadArguments{"--mode deve ser Rule, Full ou Continue"};
            options.mode = value;
        } else if (name == "limit") {
            options.limit = parse_seconds(name, value);
        } else if (name == "stop-after") {
            options.stop_after = parse_seconds(name, value);
        } else if (name == "wheel") {
            options.wheel_file = std::string(value);
        } else if (name == "budget") {
            options.budget = parse_unsigned<u64>(name, value);
            if (*options.budget == 0) throw BadArguments{"--budget deve ser ao menos 1"};
        } else if (name == "workers") {
            options.workers = parse_unsigned<unsigned>(name, value);
        } else if (name == "crew-from") {
            options.crew_from = parse_unsigned<u64>(name, value);
        } else {
            throw BadArguments{"opção desconhecida: " + std::string(flag)};
        }
    }
    if (options.mode == "Continue" && !options.wheel_file)
        throw BadArguments{"--mode Continue precisa de --wheel"};
    if (options.mode != "Continue" && options.wheel_file)
        throw BadArguments{"--wheel só vale com --mode Continue"};
    return options;
}

// The wheel, read by the program's own wheel-file reader: regular files only, the same
// size cap, short messages. Its games must have k numbers, none above v.
std::vector<GameMask> read_wheel(const std::string& path, const ParamsDto& p) {
    MatrizRead read = parse_matriz_file(path);
    if (read.index() == 1) throw BadArguments{path + ": " + std::get<1>(read)};
    MatrizFile& file = std::get<0>(read);
    if (file.k != p.k)
        throw BadArguments{path + ": os jogos têm " + std::to_string(file.k) + " dezenas, não " +
                           std::to_string(p.k)};
    if (file.maior > p.v)
        throw BadArguments{path + ": a dezena " + std::to_string(file.maior) + " passa de " +
                           std::to_string(p.v)};
    return std::move(file.jogos);
}

u64 peak_rss_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// FNV-1a 64 over the masks' little-endian bytes.
std::string wheel_hash(const std::vector<GameMask>& wheel) {
    u64 hash = 0xCBF29CE484222325ULL;
    for (GameMask game : wheel) {
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (game >> (8 * byte)) & 0xFF;
            hash *= 0x100000001B3ULL;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The wheel as a JSON array of number lists, written straight out: a wheel can hold
// millions of games, and a JSON tree of it would cost many times the wheel itself.
void write_wheel(std::ostream& out, const std::vector<GameMask>& wheel) {
    out << '[';
    for (std::size_t g = 0; g < wheel.size(); ++g) {
        out << (g ? ",[" : "[");
        bool first = true;
        for (GameMask game = wheel[g]; game; game &= game - 1) {
            if (!first) out << ',';
            first = false;
            out << std::countr_zero(game) + 1;
        }
        out << ']';
    }
    out << ']';
}

// An object's members without its braces, to splice into a larger object.
std::string members(const Json& object) {
    const std::string text = object.dump();
    return text.substr(1, text.size() - 2);
}

// Asks the run to stop at a given time after its start, as the Stop button does, and
// notes when the run answered: its next publish and its end.
struct Stopper {
    explicit Stopper(SharedRun& shared) : run(shared) {}
    SharedRun& run;
    std::mutex mutex;
    std::condition_variable wake;
    bool run_ended = false;
    std::optional<WallClock::time_point> requested;  // under run.mutex
    Phase phase_then = Phase::Inicio;
    std::optional<WallClock::time_point> answered;  // the first publish after the request

    void wait_and_stop(WallClock::time_point when) {
        {
            std::unique_lock lock(mutex);
            if (wake.wait_until(lock, when, [&] { return run_ended; })) return;
        }
        std::lock_guard lock(run.mutex);
        requested = WallClock::now();
        phase_then = run.status.phase;
        run.stop_requested = true;
    }
    void ended() {
        std::lock_guard lock(mutex);
        run_ended = true;
        wake.notify_all();
    }
    // Called under run.mutex at every publish.
    void published() {
        if (requested && !answered) answered = WallClock::now();
    }
};

// When each stage published for the last time, and the attempts counted by then.
struct StageMarks {
    std::map<Phase, std::pair<WallClock::time_point, u64>> last;
    std::map<Phase, WallClock::time_point> first;
    // The engine thread's processor seconds at the same publishes: a stage's own work,
    // without the other stages' pass workers.
    std::map<Phase, double> cpu;
};

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds_between(WallClock::time_point from, WallClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

int run(const Options& options) {
    if (options.help) {
        std::cout << kUsage;
        return std::cout.good() ? 0 : 1;
    }
    if (auto error = check_params(options.params)) {
        std::cerr << *error << "\n";
        return 2;
    }

    RunRequest request;
    if (options.wheel_file) request.wheel = read_wheel(*options.wheel_file, options.params);
    request.params = options.params;
    request.tuning.seed = options.seed;
    if (options.limit) {
        request.tuning.limit_secs = options.limit->first;
        request.tuning.limit_nanos = options.limit->second;
    }
    if (options.budget) request.tuning.budget = *options.budget;
    request.anneal = options.mode != "Rule";
    request.pass_workers = options.workers;
    if (options.crew_from) request.crew_from = *options.crew_from;
    request.shared = std::make_shared<SharedRun>();
    auto shared = request.shared;

    StageMarks marks;
    Stopper stopper(*shared);
    const std::thread::id engine_thread = std::this_thread::get_id();
    shared->on_publish = [&marks, &stopper, engine_thread](const RunStatus& status) {
        marks.last[status.phase] = {WallClock::now(), status.moves};
        marks.first.try_emplace(status.phase, marks.last[status.phase].first);
        if (std::this_thread::get_id() == engine_thread)
            marks.cpu[status.phase] = thread_cpu_seconds();
        stopper.published();
    };

    const WallClock::time_point begin = WallClock::now();
    std::jthread stop_thread;
    if (options.stop_after)
        stop_thread =
            std::jthread([&stopper, when = begin + std::chrono::seconds(options.stop_after->first) +
                                           std::chrono::nanoseconds(options.stop_after->second)] {
                stopper.wait_and_stop(when);
            });
    run_engine(std::move(request));
    const WallClock::time_point end = WallClock::now();
    stopper.ended();
    if (stop_thread.joinable()) stop_thread.join();

    // A stage runs from the previous stage's last publish to its own last one; the
    // validation from the last publish of any stage to the end.
    WallClock::time_point stage_begin = begin;
    Json seconds = Json::object();
    Json first_publish = Json::object();
    std::optional<double> attempts_per_sec;
    std::optional<double> anneal_cpu_seconds;
    std::optional<double> anneal_per_cpu_sec;
    double cpu_before = 0.0;
    u64 moves_before = 0;
    const std::pair<Phase, const char*> stages[] = {{Phase::Construindo, "construct"},
                                                    {Phase::Reduzindo, "reduce"},
                                                    {Phase::Annealing, "anneal"}};
    for (auto [phase, name] : stages) {
        const auto first = marks.first.find(phase);
        first_publish[name] = first == marks.first.end()
                                  ? Json(nullptr)
                                  : Json(seconds_between(begin, first->second));
        auto found = marks.last.find(phase);
        if (found == marks.last.end()) {
            seconds[name] = 0.0;
            continue;
        }
        const auto [when, moves] = found->second;
        const double spent = seconds_between(stage_begin, when);
        seconds[name] = spent;
        if (phase == Phase::Annealing && spent > 0)
            attempts_per_sec = static_cast<double>(moves - moves_before) / spent;
        if (auto cpu = marks.cpu.find(phase); cpu != marks.cpu.end()) {
            if (phase == Phase::Annealing && cpu->second > cpu_before) {
                anneal_cpu_seconds = cpu->second - cpu_before;
                anneal_per_cpu_sec =
                    static_cast<double>(moves - moves_before) / *anneal_cpu_seconds;
            }
            cpu_before = cpu->second;
        }
        stage_begin = when;
        moves_before = moves;
    }
    seconds["validate"] = seconds_between(stage_begin, end);
    seconds["total"] = seconds_between(begin, end);

    RunStatus status;
    {
        std::lock_guard lock(shared->mutex);
        status = std::move(shared->status);
    }

    Json out;
    out["v"] = options.params.v;
    out["k"] = options.params.k;
    out["t"] = options.params.t;
    out["m"] = options.params.m;
    out["seed"] = options.seed;
    out["mode"] = options.mode;
    out["phase"] = std::string(phase_text(status.phase));
    out["total"] = status.total;
    out["best"] = status.best;
    out["max_total"] = status.max_total;
    out["moves"] = status.moves;
    out["moved"] = status.moved;
    out["deleted"] = status.deleted;
    out["uncovered"] = status.uncovered;
    out["validated"] = status.validated ? Json(*status.validated) : Json(nullptr);
    Json tail;
    tail["wheel_hash"] = wheel_hash(status.best_wheel);
    tail["seconds"] = std::move(seconds);
    tail["first_publish"] = std::move(first_publish);
    tail["anneal_attempts_per_sec"] = attempts_per_sec ? Json(*attempts_per_sec) : Json(nullptr);
    tail["anneal_cpu_seconds"] = anneal_cpu_seconds ? Json(*anneal_cpu_seconds) : Json(nullptr);
    tail["anneal_attempts_per_cpu_sec"] =
        anneal_per_cpu_sec ? Json(*anneal_per_cpu_sec) : Json(nullptr);
    tail["peak_rss_bytes"] = peak_rss_bytes();
    // What the preview promises for the per-formation lists, beside what the run took.
    tail["memory_bytes"] = u128_to_string(build_preview(options.params).memory_bytes);
    if (stopper.requested) {
        auto ms = [&](WallClock::time_point to) {
            return std::chrono::duration<double, std::milli>(to - *stopper.requested).count();
        };
        Json stop;
        stop["requested_s"] = seconds_between(begin, *stopper.requested);
        stop["phase"] = std::string(phase_text(stopper.phase_then));
        stop["stage_end_ms"] = ms(stopper.answered.value_or(end));
        stop["run_end_ms"] = ms(end);
        tail["stop"] = std::move(stop);
    } else if (options.stop_after) {
        tail["stop"] = nullptr;  // the run ended before the request
    }
    std::cout << '{' << members(out) << ",\"wheel\":";
    write_wheel(std::cout, status.best_wheel);
    std::cout << ',' << members(tail) << "}\n";
    return std::cout.good() ? 0 : 1;
}

}  // namespace
}  // namespace korvex

int main(int argc, char** argv) {
    // The engine's large lists come from the system and go back to it, as in the program.
    korvex::return_large_blocks_when_freed();
    try {
        return korvex::run(korvex::parse_options(argc, argv));
    } catch (const korvex::BadArguments& bad) {
        std::cerr << "korvex-bench: " << bad.message << "\n" << korvex::kUsage;
        return 2;
    } catch (const korvex::InternalError& error) {
        std::cerr << "korvex-bench: erro interno: " << error.what() << "\n";
        return 3;
    } catch (const std::bad_alloc&) {
        std::cerr << "korvex-bench: memória insuficiente\n";
        return 3;
    }
}
