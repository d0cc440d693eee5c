// The fifty commands of the page: each one's name, whether it runs on the request thread
// or as a task, and its arguments in decoding order. This table is the only place that
// says how a command's arguments are read; the dispatcher pairs each row with its body.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "lib/arg_decode.h"

namespace korvex {

// A name as a template argument.
template <std::size_t N>
struct CommandName {
    char text[N]{};
    constexpr CommandName(const char (&s)[N]) { std::copy_n(s, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

enum class Runs { Sync, Task };

// Arguments that are not members of the payload, in the order they are taken first.
struct WindowArg {};       // the calling window
struct HandleArg {};       // the application handle
struct AppStateArg {};     // AppState, argument name "st"
struct UpdateStateArg {};  // update::Pending, argument name "state"

// A named member of the payload, read by a kind of arg_decode.h.
template <CommandName Key, class Kind>
struct Named {
    static constexpr std::string_view key = Key.view();
    using kind = Kind;
};

template <CommandName Name, Runs R, class... Args>
struct Command {
    static constexpr std::string_view name = Name.view();
    static constexpr auto name_value = Name;
    static constexpr Runs runs = R;
    using args = std::tuple<Args...>;
};

namespace cmd_args {
using St = AppStateArg;
using Aba = Named<"aba", U32Arg>;
using Path = Named<"path", StringArg>;
using Format = Named<"format", ExportFormatArg>;
using P = Named<"p", ParamsArg>;
using Dezena = Named<"dezena", U8Arg>;
using Draw = Named<"draw", ListArg<U8Arg>>;
using Indices = Named<"indices", ListArg<UsizeArg>>;
using Dezenas = Named<"dezenas", OptionalArg<ListArg<U8Arg>>>;
// Absent, null or true: an existing file is replaced; false: it is kept and the answer is null.
using Replace = Named<"replace", OptionalArg<BoolArg>>;
}  // namespace cmd_args

// clang-format off
using AllCommands = std::tuple<
    Command<"abrir_abas", Runs::Sync, cmd_args::St, Named<"abas", ListArg<SessaoArg>>>,
    Command<"nova_aba", Runs::Sync, cmd_args::St, Named<"base", OptionalArg<U32Arg>>>,
    Command<"fechar_aba", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"resumo_abas", Runs::Sync, cmd_args::St>,
    Command<"maquina", Runs::Sync, cmd_args::St>,
    Command<"leitura_sistema", Runs::Sync, cmd_args::St>,
    Command<"snapshot", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"samples", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"tooltip_for", Runs::Sync, cmd_args::St, cmd_args::Aba, Named<"id", StringArg>>,
    Command<"preview_params", Runs::Sync, cmd_args::P>,
    Command<"set_params", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::P>,
    Command<"swap_params", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"set_options", Runs::Sync, cmd_args::St, cmd_args::Aba, Named<"o", OptionsArg>>,
    Command<"new_seed", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"start", Runs::Sync, cmd_args::St, cmd_args::Aba, Named<"mode", RunModeArg>>,
    Command<"stop", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"shutdown_and_exit", Runs::Sync, HandleArg, cmd_args::St>,
    Command<"clear_needs_confirm", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"clear", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"mark", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"restore", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"rows", Runs::Sync, cmd_args::St, cmd_args::Aba, Named<"offset", UsizeArg>,
            Named<"limit", UsizeArg>, Named<"query", TableQueryArg>>,
    Command<"count_with", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Dezena>,
    Command<"next_with", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Dezena,
            Named<"from", UsizeArg>, Named<"forward", BoolArg>>,
    Command<"find_ordinal", Runs::Sync, cmd_args::St, cmd_args::Aba, Named<"ordinal", U64Arg>>,
    Command<"frequency", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"check_draw", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Draw>,
    Command<"best_rows", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Draw>,
    Command<"rows_with", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Dezena>,
    Command<"layout_for", Runs::Sync, Named<"v", U32Arg>, Named<"px", U32Arg>>,
    Command<"rows_text", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Indices>,
    Command<"hits", Runs::Task, cmd_args::St, cmd_args::Aba>,
    Command<"hits_progress", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"hits_cancel", Runs::Sync, cmd_args::St, cmd_args::Aba>,
    Command<"default_export_name", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Format>,
    Command<"pasta_export", Runs::Sync>,
    Command<"export_preview", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Format,
            Named<"lines", UsizeArg>, cmd_args::Dezenas>,
    Command<"export_text", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Format>,
    Command<"export", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Path, cmd_args::Format,
            cmd_args::Dezenas, cmd_args::Replace>,
    Command<"export_rows", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Path,
            cmd_args::Format, cmd_args::Indices, cmd_args::Replace>,
    Command<"matriz_ler", Runs::Task, cmd_args::Path>,
    Command<"matriz_conferir", Runs::Task, cmd_args::St, cmd_args::Path, cmd_args::P>,
    Command<"matriz_progresso", Runs::Sync, cmd_args::St>,
    Command<"matriz_cancelar", Runs::Sync, cmd_args::St>,
    Command<"matriz_adotar", Runs::Sync, cmd_args::St, cmd_args::Aba, cmd_args::Path, cmd_args::P>,
    Command<"update_check", Runs::Task, UpdateStateArg, Named<"lang", StringArg>>,
    Command<"update_download", Runs::Task, UpdateStateArg>,
    Command<"update_install", Runs::Sync, UpdateStateArg>,
    Command<"janela_pronta", Runs::Sync, WindowArg>,
    Command<"app_version", Runs::Sync>>;
// clang-format on

inline constexpr std::size_t kCommandCount = std::tuple_size_v<AllCommands>;

// Name matching: the length picks the few names it can be, then whole texts are compared
// byte for byte (case-sensitive). Nothing is allocated.
std::optional<std::size_t> find_command(std::string_view name);
std::string_view command_name(std::size_t index);

// "Command {} not found", which the shell answers for a name that is not handled.
std::string command_not_found_text(std::string_view name);

// ---- taking the arguments of one command ------------------------------------------------

struct AppState;
namespace update {
struct Pending;
}

// The application handle's operation that ends the program with an exit code.
using ExitApp = std::function<void(int)>;

// Where the arguments that are not payload members come from.
struct ArgSources {
    AppState* st = nullptr;
    update::Pending* pending = nullptr;
    void* window = nullptr;  // the calling window, when the request came from one
    const ExitApp* exit = nullptr;
    bool check_only = false;  // decode the payload only; the others count as present
};

// The whole answer text of a failed decoding.
struct ArgFailure {
    std::string text;
};

template <class A>
struct ArgTaker;

template <>
struct ArgTaker<WindowArg> {
    using type = void*;
    static type take(std::string_view, const ArgSources& from, const ArgJson&) {
        if (!from.window && !from.check_only)
            throw ArgFailure{"current webview is not a WebviewWindow"};
        return from.window;
    }
};

template <>
struct ArgTaker<HandleArg> {
    using type = const ExitApp*;
    static type take(std::string_view, const ArgSources& from, const ArgJson&) { return from.exit; }
};

std::string state_not_managed_text(std::string_view field, std::string_view command);

template <>
struct ArgTaker<AppStateArg> {
    using type = AppState*;
    static type take(std::string_view command, const ArgSources& from, const ArgJson&) {
        if (!from.st && !from.check_only) throw ArgFailure{state_not_managed_text("st", command)};
        return from.st;
    }
};

template <>
struct ArgTaker<UpdateStateArg> {
    using type = update::Pending*;
    static type take(std::string_view command, const ArgSources& from, const ArgJson&) {
        if (!from.pending && !from.check_only)
            throw ArgFailure{state_not_managed_text("state", command)};
        return from.pending;
    }
};

template <class Kind>
concept OptionalKind = requires {
    Kind::optional;
};

// "invalid args `{key}` for command `{command}`: {message}"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view message);
// The member of the payload under key, or nothing (the lookup message is thrown for a
// required key, and for any key of a bytes payload).
const ArgJson* payload_member(std::string_view command, std::string_view key,
                              const ArgJson& payload, bool optional);

template <CommandName Key, class Kind>
struct ArgTaker<Named<Key, Kind>> {
    using type = typename Kind::value_type;
    static type take(std::string_view command, const ArgSources&, const ArgJson& payload) {
        constexpr std::string_view key = Key.view();
        const ArgJson* member = payload_member(command, key, payload, OptionalKind<Kind>);
        if (!member) return type{};
        try {
            return Kind::decode(*member);
        } catch (ArgError& error) {
            throw ArgFailure{invalid_args_text(key, command, error.message)};
        }
    }
};

// Every argument of Cmd, in table order; the first failure throws ArgFailure. A braced
// list is evaluated left to right, which gives the decoding order.
template <class Cmd>
struct ArgsOf;

template <CommandName Name, Runs R, class... Args>
struct ArgsOf<Command<Name, R, Args...>> {
    using tuple = std::tuple<typename ArgTaker<Args>::type...>;
    static tuple take(const ArgSources& from, const ArgJson& payload) {
        [[maybe_unused]] constexpr std::string_view name = Name.view();
        return tuple{ArgTaker<Args>::take(name, from, payload)...};
    }
};

// Decodes a command's arguments by the table without running anything: the answer text
// of the first failure, or nothing when they decode. Unknown names answer the not-found
// text. A payload of raw bytes is a JSON binary value.
std::optional<std::string> check_command_args(std::string_view name, const ArgJson& payload);

}  // namespace korvex
