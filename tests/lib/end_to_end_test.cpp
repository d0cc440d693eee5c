// One whole session through the dispatcher alone, as the page drives it: open a tab, set
// its parameters and a 1 s limit, run "Full", poll until "aba-terminou", read the table,
// export, read the exported file back, check it, adopt it into another tab, close both.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "service/app_state.h"
#include "service/tab_watcher.h"

namespace korvex {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Collects every event the sink delivers, under the mutex, because the tab watcher thread and the
// test thread both reach it. Each ordered payload is dumped and parsed back into a plain json so
// that later comparisons use json equality.
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, json>> received;

    EventSink sink() {
        return [this](const std::string& name, nlohmann::ordered_json payload) {
            std::lock_guard lock(mutex);
            received.emplace_back(name, json::parse(payload.dump()));
            changed.notify_all();
        };
    }
    // Scans in arrival order and returns a copy of the first payload recorded under that name, or
    // nullopt if none has come yet; the copy is made while the lock is held.
    std::optional<json> find(const std::string& name) {
        std::lock_guard lock(mutex);
        for (const auto& [event, payload] : received)
            if (event == name) return payload;
        return std::nullopt;
    }
};

// Members are initialized in declaration order, so runtime, st and events already exist when ctx
// takes their addresses and the event sink.
struct Session {
    AsyncRuntime runtime;
    AppState st;
    Events events;
    CommandContext ctx{.st = &st, .runtime = &runtime, .events = events.sink()};

    // The answer of any command, sync or task.
    CommandAnswer answer(std::string_view name, const json& payload) {
        // The promise sits behind a shared pointer because the callback may run inside
        // dispatch_command or later from a task, and whichever runs must still find the promise
        // alive.
        auto promise = std::make_shared<std::promise<CommandAnswer>>();
        auto future = promise->get_future();
        // Refusals come back through the callback as error answers: the second start below expects
        // true here and still gets an error answer.
        EXPECT_TRUE(dispatch_command(ctx, name, payload,
                                     [promise](CommandAnswer a) { promise->set_value(a); }));
        // A command that never answers turns into the error "<no answer>" after 60 s, so the test
        // fails instead of hanging.
        if (future.wait_for(60s) != std::future_status::ready)
            return CommandAnswer::error("<no answer>");
        return future.get();
    }
    // Parses the answer text as JSON only on success; on failure it records the failure and
    // returns a null json.
    json value(std::string_view name, const json& payload) {
        CommandAnswer a = answer(name, payload);
        EXPECT_TRUE(a.ok) << name << ": " << a.text;
        return a.ok ? json::parse(a.text) : json();
    }
};

TEST(EndToEnd, RunExportImportAdoptAndClose) {
    Session s;
    // Started before any tab exists, because this is what sends "aba-terminou" to the sink.
    // Declared after the session, it is stopped and joined before the state it watches is
    // destroyed.
    std::jthread watcher = start_tab_watcher(s.st, s.events.sink());
    const json params = {{"v", 12}, {"k", 6}, {"t", 4}, {"m", 5}};

    // Opening with an empty list of tabs is expected to create exactly one new tab.
    json ids = s.value("abrir_abas", {{"abas", json::array()}});
    ASSERT_EQ(ids.size(), 1u);
    const u32 aba = ids[0];
    EXPECT_TRUE(s.value("set_params", {{"aba", aba}, {"p", params}}).is_null());
    EXPECT_TRUE(s.value("set_options", {{"aba", aba},
                                        {"o",
                                         {{"auto_stop", true},
                                          {"time_limit_secs", 1},
                                          {"warn_clear", true},
                                          {"seed", 59087}}}})
                    .is_null());
    EXPECT_TRUE(s.value("start", {{"aba", aba}, {"mode", "Full"}}).is_null());
    // A second start while the first run is under way is refused with this message.
    EXPECT_EQ(s.answer("start", {{"aba", aba}, {"mode", "Full"}}),
              CommandAnswer::error("Ação indisponível agora."));

    // Poll the snapshot as the page does while the tab runs, until the watcher announces
    // the end (a generous bound only keeps a broken run from hanging the test).
    std::optional<json> finished;
    // 1200 polls of 100 ms each put the bound at about two minutes.
    for (int polls = 0; polls < 1200 && !finished; ++polls) {
        json snap = s.value("snapshot", {{"aba", aba}});
        ASSERT_TRUE(snap.contains("running"));
        std::this_thread::sleep_for(100ms);
        finished = s.events.find("aba-terminou");
    }
    ASSERT_TRUE(finished) << "no aba-terminou";
    EXPECT_EQ((*finished)["aba"], aba);
    // The snapshot carried by the event is checked first; a fresh snapshot must then report the
    // same wheel_len.
    const json& snap = (*finished)["snap"];
    EXPECT_FALSE(snap["running"].get<bool>());
    EXPECT_EQ(snap["phase"], "Concluído");
    EXPECT_TRUE(snap["complete"].get<bool>());
    const u64 games = snap["wheel_len"];
    ASSERT_GT(games, 0u);
    EXPECT_EQ(s.value("snapshot", {{"aba", aba}})["wheel_len"], games);
    EXPECT_FALSE(s.value("samples", {{"aba", aba}}).empty());

    // A limit of 1000 is taken to cover the whole wheel, so one page holds every row. Rows are
    // numbered from 1.
    json page = s.value("rows", {{"aba", aba},
                                 {"offset", 0},
                                 {"limit", 1000},
                                 {"query", {{"dezena", 1}, {"only_highlighted", false}}}});
    EXPECT_EQ(page["total_rows"], games);
    ASSERT_EQ(page["rows"].size(), games);
    EXPECT_EQ(page["rows"][0]["index"], 1);

    json check = s.value("check_draw", {{"aba", aba}, {"draw", {1, 2, 3, 4, 5}}});
    EXPECT_GE(check["best"].get<u64>(), 4u);  // the guarantee: 5 drawn among the 12 give 4
    EXPECT_EQ(check["by_hits"].size(), 7u);
    json report = s.value("hits", {{"aba", aba}});
    EXPECT_TRUE(report["guarantee_ok"].get<bool>());
    EXPECT_EQ(report["formations"], 792);  // C(12,5)
    EXPECT_EQ(report["games"], games);
    EXPECT_TRUE(s.value("hits_progress", {{"aba", aba}}).is_null());
    EXPECT_EQ(s.value("layout_for", {{"v", 12}, {"px", 264}}), "Grid");
    EXPECT_TRUE(s.value("preview_params", {{"p", params}})["valid"].get<bool>());

    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("korvex-e2e-" + std::to_string(getpid()));
    fs::remove_all(folder);
    const std::string path = (folder / "V12060405A.TXT").string();
    // The answer is the number of games written, and the tab is then marked as exported.
    EXPECT_EQ(s.value("export", {{"aba", aba}, {"path", path}, {"format", "Txt"}}), games);
    EXPECT_TRUE(s.value("snapshot", {{"aba", aba}})["exported"].get<bool>());

    json info = s.value("matriz_ler", {{"path", path}});
    EXPECT_EQ(info["jogos"], games);
    EXPECT_EQ(info["k"], 6);
    EXPECT_TRUE(s.value("matriz_conferir", {{"path", path}, {"p", params}}).is_null());
    // The check above has answered by the time its progress is read, so the progress already
    // stands at 1.0.
    EXPECT_EQ(s.value("matriz_progresso", json::object()), 1.0);

    const u32 other = s.value("nova_aba", {{"base", nullptr}});
    EXPECT_EQ(s.value("matriz_adotar", {{"aba", other}, {"path", path}, {"p", params}}), games);
    json adopted = s.value("snapshot", {{"aba", other}});
    EXPECT_EQ(adopted["wheel_len"], games);
    EXPECT_TRUE(adopted["importado"].get<bool>());
    EXPECT_EQ(adopted["params"], params);
    // The same games, whatever order each tab holds them in.
    json all_rows = json::array();
    // The indices run from 1 to games, matching the 1-based row numbers above.
    for (u64 row = 1; row <= games; ++row) all_rows.push_back(row);
    auto lines_of = [&](u32 id) {
        std::string text = s.value("rows_text", {{"aba", id}, {"indices", all_rows}});
        std::vector<std::string> lines;
        // Splits on CRLF. Because the loop runs while at is at most the size, text ending in CRLF
        // yields a final empty piece: "a\r\nb\r\n" gives "a", "b" and "". Both tabs are split the
        // same way, so the sorted lists can be compared.
        for (std::size_t at = 0; at <= text.size();) {
            std::size_t end = std::min(text.find("\r\n", at), text.size());
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(lines_of(other), lines_of(aba));

    for (u32 id : {aba, other}) EXPECT_TRUE(s.value("fechar_aba", {{"aba", id}}).is_null());
    EXPECT_EQ(s.answer("snapshot", {{"aba", aba}}),
              CommandAnswer::error("Esta aba já foi fechada."));
    // Once both tabs are closed, the summary lists no tabs.
    EXPECT_EQ(s.value("resumo_abas", json::object()), json::array());
    fs::remove_all(folder);
}

}  // namespace
}  // namespace korvex
