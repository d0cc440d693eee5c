/*
 * Connects each row of the command table to a body that calls the service functions, and turns
 * every outcome into a CommandAnswer delivered through a reply. dispatch_command finds the name's
 * index and calls the runner at that position. A Sync runner decodes and runs inline, while a Task
 * runner moves the payload and reply into a job on the blocking pool. decode_and_run takes the
 * arguments through ArgsOf using the context's state pointers and passes them to Body<name>::run
 * in table order. It converts the result with to_answer. A static_assert makes every table row
 * need a Body specialization.
 */
#include "lib/dispatcher.h"

#include <exception>
#include <new>
#include <utility>

#include "lib/export_commands.h"
#include "lib/inline_commands.h"
#include "lib/matriz_commands.h"
#include "lib/orderly_exit.h"
#include "lib/system_commands.h"
#include "lib/tab_commands.h"
#include "lib/tab_info_commands.h"
#include "lib/table_commands.h"
#include "service/hits.h"
#include "service/samples_json.h"
#include "service/tab_run.h"
#include "service/tab_summary.h"
#include "service/tab_watcher.h"
#include "service/table_json.h"
#include "update/commands.h"

namespace korvex {

CommandAnswer internal_error_answer(std::string_view what) {
    return CommandAnswer::error("Erro interno: " + std::string(what));
}

namespace {

// A record's JSON form in place of the record.
template <class T, class ToJson>
auto as_json(const CmdResult<T>& result, ToJson to_json) {
    using Json = decltype(to_json(result.value()));
    using Out = std::conditional_t<std::is_same_v<Json, std::string>, JsonText, Json>;
    // An error passes through unchanged; only a success value is converted.
    if (!result.ok()) return CmdResult<Out>(cmd_error(result.error()));
    // A to_json that returns std::string has already produced JSON text, so it goes out as
    // JsonText. If it stayed a std::string, json_text would encode it as a quoted JSON string.
    if constexpr (std::is_same_v<Out, JsonText>) {
        return CmdResult<Out>(JsonText{to_json(result.value())});
    } else {
        // Not braces: a JSON value braced around another one is an array holding it.
        return CmdResult<Out>(Out(to_json(result.value())));
    }
}

update::Settings update_settings_of(const CommandContext& ctx) {
    // When the context has no settings, they are built anew on every call.
    return ctx.update_settings ? *ctx.update_settings : update::build_settings();
}

// The body of each command, by name: run() takes the context and the decoded arguments
// in table order and returns anything to_answer() turns into the answer. Every command
// of the table must have one (checked below).
template <CommandName Name>
struct Body {
    // Only this primary template declares missing, and HasBody tests for it, so a specialization
    // must not declare a member by that name.
    static constexpr bool missing = true;
};

// clang-format off
template <> struct Body<"abrir_abas"> {
    static auto run(const CommandContext&, AppState* st, const std::vector<SessaoAba>& abas) {
        return abrir_abas(*st, abas);
    }
};
template <> struct Body<"nova_aba"> {
    static auto run(const CommandContext&, AppState* st, std::optional<u32> base) {
        return nova_aba(*st, base);
    }
};
template <> struct Body<"fechar_aba"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) {
        fechar_aba(*st, aba);
        // fechar_aba returns nothing, so the body returns Unit, which json_text writes as null.
        return Unit{};
    }
};
template <> struct Body<"resumo_abas"> {
    static auto run(const CommandContext&, AppState* st) {
        // tab_summaries_json already yields JSON text; wrapping it keeps it from being quoted as a
        // string.
        return JsonText{tab_summaries_json(resumo_abas(*st))};
    }
};
template <> struct Body<"maquina"> {
    static auto run(const CommandContext&, AppState* st) { return JsonText{maquina(*st)}; }
};
template <> struct Body<"leitura_sistema"> {
    static auto run(const CommandContext&, AppState* st) { return JsonText{leitura_sistema(*st)}; }
};
template <> struct Body<"snapshot"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) {
        return as_json(snapshot(*st, aba), serialize_snapshot);
    }
};
template <> struct Body<"samples"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) {
        return as_json(samples(*st, aba), samples_json);
    }
};
template <> struct Body<"tooltip_for"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, const std::string& id) {
        return tooltip_for(*st, aba, id);
    }
};
template <> struct Body<"preview_params"> {
    static auto run(const CommandContext&, const ParamsDto& p) {
        return JsonText{preview_json(preview_params(p))};
    }
};
template <> struct Body<"set_params"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, const ParamsDto& p) {
        return set_params(*st, aba, p);
    }
};
template <> struct Body<"swap_params"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) { return swap_params(*st, aba); }
};
template <> struct Body<"set_options"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, const Options& o) {
        return set_options(*st, aba, o);
    }
};
template <> struct Body<"new_seed"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) { return new_seed(*st, aba); }
};
template <> struct Body<"start"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, RunMode mode) {
        return start(*st, aba, mode);
    }
};
template <> struct Body<"stop"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) { return stop(*st, aba); }
};
template <> struct Body<"shutdown_and_exit"> {
    // The ExitApp pointer decoded from HandleArg is ignored; ctx.exit_app is passed directly.
    static auto run(const CommandContext& ctx, const ExitApp*, AppState* st) {
        shutdown_and_exit(*st, ctx.exit_app, ctx.trace);
        return Unit{};
    }
};
template <> struct Body<"clear_needs_confirm"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) {
        return clear_needs_confirm(*st, aba);
    }
};
template <> struct Body<"clear"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) { return clear(*st, aba); }
};
template <> struct Body<"mark"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) { return mark(*st, aba); }
};
template <> struct Body<"restore"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) { return restore(*st, aba); }
};
template <> struct Body<"rows"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, u64 offset, u64 limit,
                    const TableQuery& query) {
        return as_json(rows(*st, aba, offset, limit, query), rows_page_json);
    }
};
template <> struct Body<"count_with"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, u8 dezena) {
        return count_with(*st, aba, dezena);
    }
};
template <> struct Body<"next_with"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, u8 dezena, u64 from,
                    bool forward) {
        return next_with(*st, aba, dezena, from, forward);
    }
};
template <> struct Body<"find_ordinal"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, u64 ordinal) {
        return find_ordinal(*st, aba, ordinal);
    }
};
template <> struct Body<"frequency"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) { return frequency(*st, aba); }
};
template <> struct Body<"check_draw"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, const std::vector<u8>& draw) {
        return as_json(check_draw(*st, aba, draw), draw_check_json);
    }
};
template <> struct Body<"best_rows"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, const std::vector<u8>& draw) {
        return best_rows(*st, aba, draw);
    }
};
template <> struct Body<"rows_with"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, u8 dezena) {
        return rows_with(*st, aba, dezena);
    }
};
template <> struct Body<"layout_for"> {
    static auto run(const CommandContext&, u32 v, u32 px) {
        // Returned as std::string, so the answer is the layout name as a quoted JSON string.
        return std::string(table_layout_name(layout_for(v, px)));
    }
};
template <> struct Body<"rows_text"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, const std::vector<u64>& indices) {
        return rows_text(*st, aba, indices);
    }
};
template <> struct Body<"hits"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) {
        // When hits produces no report, the answer is JSON null rather than an error.
        return as_json(hits(*st, aba), [](const std::optional<HitsResult>& report) {
            return report ? hits_result_json(*report) : nlohmann::ordered_json(nullptr);
        });
    }
};
template <> struct Body<"hits_cancel"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) { return hits_cancel(*st, aba); }
};
template <> struct Body<"hits_progress"> {
    static auto run(const CommandContext&, AppState* st, u32 aba) {
        return hits_progress(*st, aba);
    }
};
template <> struct Body<"default_export_name"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, ExportFormat format) {
        return default_export_name(*st, aba, format);
    }
};
template <> struct Body<"pasta_export"> {
    static auto run(const CommandContext&) { return pasta_export(); }
};
template <> struct Body<"export_preview"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, ExportFormat format, u64 lines,
                    const std::optional<std::vector<u8>>& dezenas) {
        return export_preview(*st, aba, format, lines, dezenas);
    }
};
template <> struct Body<"export_text"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, ExportFormat format) {
        return export_text(*st, aba, format);
    }
};
template <> struct Body<"export"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, const std::string& path,
                    ExportFormat format, const std::optional<std::vector<u8>>& dezenas,
                    std::optional<bool> replace) {
        // An absent or null replace becomes true, so an existing file is replaced unless the page
        // sends false.
        return export_unless_taken(path, replace.value_or(true), [&](IfTaken if_taken) {
            return export_wheel(*st, aba, path, format, dezenas, if_taken);
        });
    }
};
template <> struct Body<"export_rows"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, const std::string& path,
                    ExportFormat format, const std::vector<u64>& indices,
                    std::optional<bool> replace) {
        return export_unless_taken(path, replace.value_or(true), [&](IfTaken if_taken) {
            return export_rows(*st, aba, path, format, indices, if_taken);
        });
    }
};
template <> struct Body<"matriz_ler"> {
    static auto run(const CommandContext&, const std::string& path) {
        return as_json(matriz_ler(path), matriz_info_json);
    }
};
template <> struct Body<"matriz_conferir"> {
    static auto run(const CommandContext&, AppState* st, const std::string& path,
                    const ParamsDto& p) {
        return matriz_conferir(*st, path, p);
    }
};
template <> struct Body<"matriz_progresso"> {
    static auto run(const CommandContext&, AppState* st) {
        // json_f64 writes the number as text, and JsonText passes that text on unchanged.
        return JsonText{json_f64(matriz_progresso(*st))};
    }
};
template <> struct Body<"matriz_cancelar"> {
    static auto run(const CommandContext&, AppState* st) { return matriz_cancelar(*st); }
};
template <> struct Body<"matriz_adotar"> {
    static auto run(const CommandContext&, AppState* st, u32 aba, const std::string& path,
                    const ParamsDto& p) {
        return matriz_adotar(*st, aba, path, p);
    }
};
template <> struct Body<"update_check"> {
    static auto run(const CommandContext& ctx, update::Pending* state, const std::string& lang) {
        return update::update_check(*state, lang, update_settings_of(ctx));
    }
};
template <> struct Body<"update_download"> {
    static auto run(const CommandContext& ctx, update::Pending* state) {
        return update::update_download(*state, ctx.events, update_settings_of(ctx));
    }
};
template <> struct Body<"update_install"> {
    static auto run(const CommandContext& ctx, update::Pending* state) {
        // Without an installation hook in the context, the one-argument overload is used and no
        // settings are built.
        if (!ctx.update_installation) return update::update_install(*state);
        return update::update_install(*state, *ctx.update_installation, update_settings_of(ctx));
    }
};
template <> struct Body<"janela_pronta"> {
    // This returns a CommandAnswer itself, which to_answer passes through. A shell without a
    // window_ready hook gets an internal error answer instead of a call through an empty function.
    static CommandAnswer run(const CommandContext& ctx, void* window) {
        if (!ctx.window_ready) return internal_error_answer("janela_pronta sem a janela do shell");
        ctx.window_ready(window);
        // The literal JSON null, not the error text.
        return CommandAnswer::value("null");
    }
};
template <> struct Body<"app_version"> {
    static auto run(const CommandContext&) { return std::string(kAppVersion); }
};
// clang-format on

template <class Cmd>
concept HasBody = !requires {
    Body<Cmd::name_value>::missing;
};

template <std::size_t... I>
constexpr bool every_command_has_a_body(std::index_sequence<I...>) {
    // Folds HasBody over every row, so a name without a Body specialization stops the build at the
    // static_assert below.
    return (HasBody<std::tuple_element_t<I, AllCommands>> && ...);
}
static_assert(every_command_has_a_body(std::make_index_sequence<kCommandCount>{}));

template <class Cmd, class Args>
CommandAnswer run_body(const CommandContext& ctx, Args&& args) {
    // std::apply unpacks the tuple from ArgsOf::take, so the values reach run after the context
    // and in table order. Body is picked by the row's name value, so a row and its body match by
    // text.
    return std::apply(
        [&](auto&&... values) {
            return to_answer(
                Body<Cmd::name_value>::run(ctx, std::forward<decltype(values)>(values)...));
        },
        std::forward<Args>(args));
}

// Decodes and runs one command; every failure becomes its answer, except a failed
// allocation, which stops the program.
template <class Cmd>
CommandAnswer decode_and_run(const CommandContext& ctx, const ArgJson& payload, void* window) {
    try {
        // check_only is false, so a missing state, update state or window throws ArgFailure with
        // its own message.
        ArgSources sources{ctx.st, ctx.pending, window, &ctx.exit_app, false};
        return run_body<Cmd>(ctx, ArgsOf<Cmd>::take(sources, payload));
    } catch (ArgFailure& failure) {
        // The ArgFailure text is already the whole answer, such as the invalid-args text, so it
        // gets no "Erro interno" prefix.
        return CommandAnswer::error(std::move(failure.text));
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this clause must come first or the
        // general clause below would turn it into an answer.
        throw;
    } catch (const std::exception& error) {
        return internal_error_answer(error.what());
    } catch (...) {
        return internal_error_answer("falha desconhecida");
    }
}

template <class Cmd>
void run_command(const CommandContext& ctx, ArgJson&& payload, Reply&& reply, void* window) {
    // if constexpr picks the path per command at compile time; a Sync command has replied before
    // run_command returns.
    if constexpr (Cmd::runs == Runs::Sync) {
        CommandAnswer answer = decode_and_run<Cmd>(ctx, payload, window);
        reply(std::move(answer));
    } else {
        if (!ctx.runtime) {
            // Without an executor, a Task command answers at once instead of leaving the page's
            // promise waiting.
            reply(internal_error_answer("sem o executor de tarefas"));
            return;
        }
        // The task decodes its own arguments, on the blocking pool.
        spawn_blocking(*ctx.runtime, [ctx, payload = std::move(payload), reply = std::move(reply),
                                      window]() mutable {
            CommandAnswer answer = decode_and_run<Cmd>(ctx, payload, window);
            reply(std::move(answer));
        });
    }
}

using Runner = void (*)(const CommandContext&, ArgJson&&, Reply&&, void*);

template <std::size_t... I>
constexpr std::array<Runner, kCommandCount> runners_of(std::index_sequence<I...>) {
    return {&run_command<std::tuple_element_t<I, AllCommands>>...};
}

// Indexed by find_command's result, the same positions as kNames and kCheckers.
constexpr auto kRunners = runners_of(std::make_index_sequence<kCommandCount>{});

}  // namespace

bool dispatch_command(const CommandContext& ctx, std::string_view name, ArgJson payload,
                      Reply reply, void* window) {
    auto index = find_command(name);
    // An unknown name returns false with the reply left uncalled, so the caller decides the
    // answer. For a known name, the runner takes the reply and answers through it, possibly later
    // from a job.
    if (!index) return false;
    kRunners[*index](ctx, std::move(payload), std::move(reply), window);
    return true;
}

void dispatch_or_not_found(const CommandContext& ctx, std::string_view name, ArgJson payload,
                           Reply reply, void* window) {
    // reply is copied into dispatch_command, not moved, because this function still needs it to
    // answer the not-found text when the name is unknown.
    if (!dispatch_command(ctx, name, std::move(payload), reply, window))
        reply(CommandAnswer::error(command_not_found_text(name)));
}

}  // namespace korvex
