/*
 * Checks the command table, argument decoding and dispatch without a browser or host. find_command
 * maps a name to a table index by exact text, and command_name gives the name back.
 * check_command_args decodes a payload against one command's arguments and returns the error text,
 * or nothing when every argument decodes. dispatch_command runs a command against a CommandContext
 * and hands its CommandAnswer to a callback: on the caller's thread for plain commands, from the
 * runtime's pool for tasks. The context holds pointers to the app state, runtime and pending
 * update, plus a window-ready callback and update settings; a command whose piece is missing
 * answers a fixed text.
 */
#include "lib/dispatcher.h"

#include <chrono>
#include <future>
#include <set>

#include <gtest/gtest.h>

#include "lib/arg_decode.h"
#include "service/app_state.h"
#include "service/export_text.h"
#include "service/tab_service.h"
#include "update/pending.h"

namespace korvex {
namespace {

using nlohmann::json;

// Every name of the command table, as the page spells them.
const char* const kAllNames[] = {"abrir_abas",
                                 "nova_aba",
                                 "fechar_aba",
                                 "resumo_abas",
                                 "maquina",
                                 "leitura_sistema",
                                 "snapshot",
                                 "samples",
                                 "tooltip_for",
                                 "preview_params",
                                 "set_params",
                                 "swap_params",
                                 "set_options",
                                 "new_seed",
                                 "start",
                                 "stop",
                                 "shutdown_and_exit",
                                 "clear_needs_confirm",
                                 "clear",
                                 "mark",
                                 "restore",
                                 "rows",
                                 "count_with",
                                 "next_with",
                                 "find_ordinal",
                                 "frequency",
                                 "check_draw",
                                 "best_rows",
                                 "rows_with",
                                 "layout_for",
                                 "rows_text",
                                 "hits",
                                 "hits_progress",
                                 "hits_cancel",
                                 "default_export_name",
                                 "pasta_export",
                                 "export_preview",
                                 "export_text",
                                 "export",
                                 "export_rows",
                                 "matriz_ler",
                                 "matriz_conferir",
                                 "matriz_progresso",
                                 "matriz_cancelar",
                                 "matriz_adotar",
                                 "update_check",
                                 "update_download",
                                 "update_install",
                                 "janela_pronta",
                                 "app_version"};

TEST(CommandNames, EveryCommandIsFoundByItsExactName) {
    // The list must hold exactly 50 names, matching the table the tests below walk through.
    ASSERT_EQ(std::size(kAllNames), 50u);
    std::set<std::size_t> indexes;
    for (const char* name : kAllNames) {
        // Each name must be found, and its index must give back the same spelling.
        auto index = find_command(name);
        ASSERT_TRUE(index) << name;
        EXPECT_EQ(command_name(*index), name);
        indexes.insert(*index);
    }
    // Fifty distinct indexes prove that no two names share one table entry.
    EXPECT_EQ(indexes.size(), 50u);
}

TEST(CommandNames, NearMissesAreNotHandled) {
    // Lookup is case-sensitive and whole. Changed case, swapped or missing letters, a prefix, one
    // extra character and the empty name all miss.
    for (const char* name : {"Stop", "STOP", "stpo", "sto", "stops", "", "abrir_abaS",
                             "clear_needs_confirmX", "clear_needs_confir", "shutdown_and_exi"}) {
        EXPECT_FALSE(find_command(name)) << name;
    }
    // The view has length 5 with a NUL inside, so it must not match stop even though its C-string
    // form would. The 300-character name is longer than every entry.
    EXPECT_FALSE(find_command(std::string_view("stop\0", 5)));
    EXPECT_FALSE(find_command(std::string(300, 'a')));
}

TEST(CommandNames, UnknownNameAnswersNothingAndTheShellSaysNotFound) {
    AppState st;
    CommandContext ctx{.st = &st};
    int answers = 0;
    // An unknown name makes dispatch_command return false without calling the callback, so the
    // caller decides what to answer.
    EXPECT_FALSE(dispatch_command(ctx, "Stop", json::object(), [&](CommandAnswer) { ++answers; }));
    EXPECT_EQ(answers, 0);
    CommandAnswer answer;
    // dispatch_or_not_found supplies that answer: the shell's not-found text naming the command as
    // given.
    dispatch_or_not_found(ctx, "Stop", json::object(), [&](CommandAnswer a) { answer = a; });
    EXPECT_EQ(answer, CommandAnswer::error("Command Stop not found"));
}

// One row: command, payload (JSON text, or "<bytes>" for a raw-bytes payload), and the
// answer of the decoding: empty when the arguments decode.
struct ArgCase {
    const char* command;
    const char* payload;
    // The expected error text; empty means the arguments decode.
    const char* answer;
};

json payload_of(const char* text) {
    // json::binary builds a bytes payload. Commands with named arguments refuse it with their own
    // message, while commands without them ignore it.
    if (std::string_view(text) == "<bytes>") return json::binary({1, 2, 3});
    return json::parse(text);
}

const std::string kSession = R"({"p":[15,6,4,5],"o":[true,30,true,7]})";

// Each row goes through check_command_args alone, with no state, so a tab id that decodes need not
// exist. Bounds follow the target width: u32 takes 4294967295 and refuses 4294967296, and u8 takes
// 255 but refuses 256. A number past u64, such as 18446744073709551616, is parsed as floating
// point and reported with a trailing .0. Unknown keys are ignored, and a payload that is not an
// object reads as missing keys. Records accept either the positional array or the keyed object.
const ArgCase kArgCases[] = {
    // Lookup of a named member.
    {"stop", "{}", "invalid args `aba` for command `stop`: command stop missing required key aba"},
    {"stop", "[1]", "invalid args `aba` for command `stop`: command stop missing required key aba"},
    {"stop", "null",
     "invalid args `aba` for command `stop`: command stop missing required key aba"},
    {"stop", "<bytes>",
     "invalid args `aba` for command `stop`: command stop expected a value for key aba but the "
     "IPC call used a bytes payload"},
    {"stop", R"({"Aba":1})",
     "invalid args `aba` for command `stop`: command stop missing required key aba"},
    // Integers.
    {"stop", R"({"aba":"1"})",
     "invalid args `aba` for command `stop`: invalid type: string \"1\", expected u32"},
    {"stop", R"({"aba":-1})",
     "invalid args `aba` for command `stop`: invalid value: integer `-1`, expected u32"},
    {"stop", R"({"aba":4294967296})",
     "invalid args `aba` for command `stop`: invalid value: integer `4294967296`, expected u32"},
    {"stop", R"({"aba":1.0})",
     "invalid args `aba` for command `stop`: invalid type: floating point `1.0`, expected u32"},
    {"stop", R"({"aba":null})",
     "invalid args `aba` for command `stop`: invalid type: null, expected u32"},
    {"stop", R"({"aba":true})",
     "invalid args `aba` for command `stop`: invalid type: boolean `true`, expected u32"},
    {"stop", R"({"aba":[1]})",
     "invalid args `aba` for command `stop`: invalid type: sequence, expected u32"},
    {"stop", R"({"aba":{}})",
     "invalid args `aba` for command `stop`: invalid type: map, expected u32"},
    {"stop", R"({"aba":4294967295,"x":1})", ""},
    {"rows_with", R"({"aba":1,"dezena":256})",
     "invalid args `dezena` for command `rows_with`: invalid value: integer `256`, expected u8"},
    {"rows_with", R"({"aba":1,"dezena":255})", ""},
    {"find_ordinal", R"({"aba":1,"ordinal":18446744073709551615})", ""},
    {"find_ordinal", R"({"aba":1,"ordinal":-3})",
     "invalid args `ordinal` for command `find_ordinal`: invalid value: integer `-3`, expected "
     "u64"},
    {"find_ordinal", R"({"aba":1,"ordinal":1.5})",
     "invalid args `ordinal` for command `find_ordinal`: invalid type: floating point `1.5`, "
     "expected u64"},
    {"find_ordinal", R"({"aba":1,"ordinal":18446744073709551616})",
     "invalid args `ordinal` for command `find_ordinal`: invalid type: floating point "
     "`18446744073709551616.0`, expected u64"},
    {"rows", R"({"aba":1,"offset":-1,"limit":1,"query":{}})",
     "invalid args `offset` for command `rows`: invalid value: integer `-1`, expected usize"},
    {"next_with", R"({"aba":1,"dezena":1,"from":"0","forward":true})",
     "invalid args `from` for command `next_with`: invalid type: string \"0\", expected usize"},
    // Arguments are taken in table order: the first bad one answers.
    {"set_params", R"({"p":[1]})",
     "invalid args `aba` for command `set_params`: command set_params missing required key aba"},
    {"next_with", R"({"aba":1,"dezena":1,"from":0,"forward":1})",
     "invalid args `forward` for command `next_with`: invalid type: integer `1`, expected a "
     "boolean"},
    {"tooltip_for", R"({"aba":1,"id":5})",
     "invalid args `id` for command `tooltip_for`: invalid type: integer `5`, expected a string"},
    // ParamsDto.
    {"set_params", R"({"aba":1,"p":[15,6,4,5]})", ""},
    {"set_params", R"({"aba":1,"p":{"v":15,"k":6,"t":4,"m":5,"x":[]}})", ""},
    {"set_params", R"({"aba":1,"p":[15,6,4]})",
     "invalid args `p` for command `set_params`: invalid length 3, expected struct ParamsDto "
     "with 4 elements"},
    {"set_params", R"({"aba":1,"p":[]})",
     "invalid args `p` for command `set_params`: invalid length 0, expected struct ParamsDto "
     "with 4 elements"},
    {"set_params", R"({"aba":1,"p":[15,6,4,5,1]})",
     "invalid args `p` for command `set_params`: invalid length 5, expected fewer elements in "
     "array"},
    {"set_params", R"({"aba":1,"p":[15,6,"4",5,1]})",
     "invalid args `p` for command `set_params`: invalid type: string \"4\", expected u32"},
    {"set_params", R"({"aba":1,"p":{"v":15,"k":6,"t":4}})",
     "invalid args `p` for command `set_params`: missing field `m`"},
    {"set_params", R"({"aba":1,"p":{}})",
     "invalid args `p` for command `set_params`: missing field `v`"},
    {"set_params", R"({"aba":1,"p":{"v":"a","k":"b","t":4}})",
     "invalid args `p` for command `set_params`: invalid type: string \"b\", expected u32"},
    {"set_params", R"({"aba":1,"p":{"v":-15,"k":6,"t":4,"m":5}})",
     "invalid args `p` for command `set_params`: invalid value: integer `-15`, expected u32"},
    {"preview_params", R"({"p":"15/6/4/5"})",
     "invalid args `p` for command `preview_params`: invalid type: string \"15/6/4/5\", expected "
     "struct ParamsDto"},
    {"preview_params", R"({"p":null})",
     "invalid args `p` for command `preview_params`: invalid type: null, expected struct "
     "ParamsDto"},
    // Options.
    {"set_options", R"({"aba":1,"o":[true,30,false,9]})", ""},
    {"set_options",
     R"({"aba":1,"o":{"auto_stop":false,"time_limit_secs":1,"warn_clear":true,"seed":0,"z":0}})",
     ""},
    {"set_options", R"({"aba":1,"o":[true,30,true]})",
     "invalid args `o` for command `set_options`: invalid length 3, expected struct Options with "
     "4 elements"},
    {"set_options", R"({"aba":1,"o":[true,30,true,1,2]})",
     "invalid args `o` for command `set_options`: invalid length 5, expected fewer elements in "
     "array"},
    {"set_options", R"({"aba":1,"o":[1,30,true,1]})",
     "invalid args `o` for command `set_options`: invalid type: integer `1`, expected a boolean"},
    {"set_options", R"({"aba":1,"o":[true,-30,true,1]})",
     "invalid args `o` for command `set_options`: invalid value: integer `-30`, expected u64"},
    {"set_options", R"({"aba":1,"o":{"auto_stop":true,"time_limit_secs":30,"warn_clear":true}})",
     "invalid args `o` for command `set_options`: missing field `seed`"},
    {"set_options", R"({"aba":1,"o":{"warn_clear":true}})",
     "invalid args `o` for command `set_options`: missing field `auto_stop`"},
    {"set_options", R"({"aba":1,"o":{"warn_clear":0,"seed":-1}})",
     "invalid args `o` for command `set_options`: invalid value: integer `-1`, expected u64"},
    {"set_options", R"({"aba":1,"o":7})",
     "invalid args `o` for command `set_options`: invalid type: integer `7`, expected struct "
     "Options"},
    // SessaoAba and the list of saved tabs.
    {"abrir_abas", R"({"abas":[]})", ""},
    {"abrir_abas",
     R"({"abas":[[[15,6,4,5],[true,30,true,7]],{"p":{"v":9,"k":3,"t":2,"m":2},"o":[false,1,false,2],"nome":"x"}]})",
     ""},
    {"abrir_abas", R"({"abas":{}})",
     "invalid args `abas` for command `abrir_abas`: invalid type: map, expected a sequence"},
    {"abrir_abas", R"({"abas":null})",
     "invalid args `abas` for command `abrir_abas`: invalid type: null, expected a sequence"},
    {"abrir_abas", R"({"abas":[[]]})",
     "invalid args `abas` for command `abrir_abas`: invalid length 0, expected struct SessaoAba "
     "with 2 elements"},
    {"abrir_abas", R"({"abas":[[[15,6,4,5]]]})",
     "invalid args `abas` for command `abrir_abas`: invalid length 1, expected struct SessaoAba "
     "with 2 elements"},
    {"abrir_abas", R"({"abas":[[[15,6,4,5],[true,30,true,7],0]]})",
     "invalid args `abas` for command `abrir_abas`: invalid length 3, expected fewer elements in "
     "array"},
    {"abrir_abas", R"({"abas":[{"o":[true,30,true,7]}]})",
     "invalid args `abas` for command `abrir_abas`: missing field `p`"},
    {"abrir_abas", R"({"abas":[{}]})",
     "invalid args `abas` for command `abrir_abas`: missing field `p`"},
    {"abrir_abas", R"({"abas":[{"p":[15,6,4,5]}]})",
     "invalid args `abas` for command `abrir_abas`: missing field `o`"},
    {"abrir_abas", R"({"abas":[{"p":[15,6,4],"o":[1,30,true,7]}]})",
     "invalid args `abas` for command `abrir_abas`: invalid type: integer `1`, expected a "
     "boolean"},
    {"abrir_abas", R"({"abas":[5]})",
     "invalid args `abas` for command `abrir_abas`: invalid type: integer `5`, expected struct "
     "SessaoAba"},
    // Optional arguments.
    {"nova_aba", "{}", ""},
    {"nova_aba", R"({"base":null})", ""},
    {"nova_aba", "[]", ""},
    {"nova_aba", R"({"base":"1"})",
     "invalid args `base` for command `nova_aba`: invalid type: string \"1\", expected u32"},
    {"nova_aba", "<bytes>",
     "invalid args `base` for command `nova_aba`: command nova_aba expected a value for key base "
     "but the IPC call used a bytes payload"},
    {"export_preview", R"({"aba":1,"format":"Dat","lines":5})", ""},
    {"export_preview", R"({"aba":1,"format":"Dat","lines":5,"dezenas":null})", ""},
    {"export_preview", R"({"aba":1,"format":"Dat","lines":5,"dezenas":"x"})",
     "invalid args `dezenas` for command `export_preview`: invalid type: string \"x\", expected a "
     "sequence"},
    {"export", R"({"aba":1,"path":"/tmp/x","format":"Csv","dezenas":[1,0,99]})", ""},
    {"export", R"({"aba":1,"path":"/tmp/x","format":"Csv","dezenas":null,"replace":false})", ""},
    {"export_rows", R"({"aba":1,"path":"/tmp/x","format":"Csv","indices":[1],"replace":null})", ""},
    {"export", R"({"aba":1,"path":"/tmp/x","format":"Csv","replace":"sim"})",
     "invalid args `replace` for command `export`: invalid type: string \"sim\", expected a "
     "boolean"},
    // Lists.
    {"check_draw", R"({"aba":1,"draw":[0,70,200]})", ""},
    {"check_draw", R"({"aba":1,"draw":[1,300]})",
     "invalid args `draw` for command `check_draw`: invalid value: integer `300`, expected u8"},
    {"best_rows", R"({"aba":1,"draw":5})",
     "invalid args `draw` for command `best_rows`: invalid type: integer `5`, expected a sequence"},
    {"rows_text", R"({"aba":1,"indices":[1,"2"]})",
     "invalid args `indices` for command `rows_text`: invalid type: string \"2\", expected usize"},
    {"export_rows", R"({"aba":1,"path":"p","format":"Txt","indices":[-1]})",
     "invalid args `indices` for command `export_rows`: invalid value: integer `-1`, expected "
     "usize"},
    // Enumerations.
    {"start", R"({"aba":1,"mode":"Full"})", ""},
    {"start", R"({"aba":1,"mode":{"Continue":null}})", ""},
    {"start", R"({"aba":1,"mode":"rule"})",
     "invalid args `mode` for command `start`: unknown variant `rule`, expected one of `Rule`, "
     "`Full`, `Continue`"},
    {"start", R"({"aba":1,"mode":{"Rule":1}})",
     "invalid args `mode` for command `start`: invalid type: integer `1`, expected unit"},
    {"start", R"({"aba":1,"mode":{"Rule":null,"Full":null}})",
     "invalid args `mode` for command `start`: invalid value: map, expected map with a single "
     "key"},
    {"start", R"({"aba":1,"mode":{}})",
     "invalid args `mode` for command `start`: invalid value: map, expected map with a single "
     "key"},
    {"start", R"({"aba":1,"mode":0})",
     "invalid args `mode` for command `start`: invalid type: integer `0`, expected string or map"},
    {"default_export_name", R"({"aba":1,"format":"Dat"})", ""},
    {"default_export_name", R"({"aba":1,"format":"DAT"})",
     "invalid args `format` for command `default_export_name`: unknown variant `DAT`, expected "
     "one of `Dat`, `Txt`, `Csv`"},
    {"export_text", R"({"aba":1,"format":{"Txt":null}})", ""},
    {"export_text", R"({"aba":1,"format":{"Txt":{}}})",
     "invalid args `format` for command `export_text`: invalid type: map, expected unit"},
    // TableQuery.
    {"rows", R"({"aba":1,"offset":0,"limit":200,"query":{}})", ""},
    {"rows", R"({"aba":1,"offset":0,"limit":200,"query":[]})", ""},
    {"rows", R"({"aba":1,"offset":0,"limit":200,"query":[null,false,[1,2]]})", ""},
    {"rows",
     R"({"aba":1,"offset":0,"limit":200,"query":{"dezena":null,"only_highlighted":true,"draw":[],"x":1}})",
     ""},
    {"rows", R"({"aba":1,"offset":0,"limit":200})",
     "invalid args `query` for command `rows`: command rows missing required key query"},
    {"rows", R"({"aba":1,"offset":0,"limit":200,"query":null})",
     "invalid args `query` for command `rows`: invalid type: null, expected struct TableQuery"},
    {"rows", R"({"aba":1,"offset":0,"limit":200,"query":[7,true,[],0]})",
     "invalid args `query` for command `rows`: invalid length 4, expected fewer elements in "
     "array"},
    {"rows", R"({"aba":1,"offset":0,"limit":200,"query":{"only_highlighted":null}})",
     "invalid args `query` for command `rows`: invalid type: null, expected a boolean"},
    {"rows", R"({"aba":1,"offset":0,"limit":200,"query":{"draw":null}})",
     "invalid args `query` for command `rows`: invalid type: null, expected a sequence"},
    {"rows", R"({"aba":1,"offset":0,"limit":200,"query":{"dezena":-7}})",
     "invalid args `query` for command `rows`: invalid value: integer `-7`, expected u8"},
    {"rows", R"({"aba":1,"offset":0,"limit":200,"query":[1,"no"]})",
     "invalid args `query` for command `rows`: invalid type: string \"no\", expected a boolean"},
    // Commands without named arguments ignore the payload entirely.
    {"maquina", "<bytes>", ""},
    {"app_version", "5", ""},
    {"pasta_export", R"({"x":"y"})", ""},
    {"update_download", "null", ""},
    {"update_check", "{}",
     "invalid args `lang` for command `update_check`: command update_check missing required key "
     "lang"},
    {"matriz_conferir", R"({"path":"a.txt","p":[15,6,4]})",
     "invalid args `p` for command `matriz_conferir`: invalid length 3, expected struct ParamsDto "
     "with 4 elements"},
    {"matriz_ler", R"({"path":["a"]})",
     "invalid args `path` for command `matriz_ler`: invalid type: sequence, expected a string"},
    {"layout_for", R"({"v":60,"px":-1})",
     "invalid args `px` for command `layout_for`: invalid value: integer `-1`, expected u32"},
    {"Start", R"({"aba":1,"mode":"Full"})", "Command Start not found"},
};

TEST(ArgumentDecoding, EveryFormAndItsMessage) {
    for (const ArgCase& c : kArgCases) {
        // value_or("") turns a successful decode into the empty text the table uses for success.
        auto answer = check_command_args(c.command, payload_of(c.payload));
        EXPECT_EQ(answer.value_or(""), c.answer) << c.command << " " << c.payload;
    }
}

TEST(ArgumentDecoding, QuotedTextIsCutToFortyCharacters) {
    // Text from the page shows its first 40 characters and "…", so that a runaway string
    // never makes an answer of its own size.
    const std::string a40(40, 'a');
    // é is two bytes in UTF-8, so forty of them fill 80 bytes but count as 40 characters.
    std::string e40;
    std::string quotes40;
    for (int i = 0; i < 40; ++i) {
        e40 += "é";
        // A quote appears escaped as backslash-quote in the message but counts as one character,
        // so 41 quotes show as 40 escaped pairs followed by the ellipsis.
        quotes40 += "\\\"";
    }
    struct Case {
        const char* name;
        const char* command;
        json payload;
        std::string answer;
    };
    // Cutting applies wherever page text is quoted: a plain value, an unknown variant given as a
    // string or as a map key, a variant's value, and a string inside a positional record. Exactly
    // 40 characters appear whole with no ellipsis; 41 or more show the first 40 and then "…".
    const Case cases[] = {
        {"a 10 MB tab id",
         "stop",
         {{"aba", std::string(10'000'000, 'a')}},
         "invalid args `aba` for command `stop`: invalid type: string \"" + a40 +
             "…\", expected u32"},
        {"40 characters are shown whole",
         "stop",
         {{"aba", a40}},
         "invalid args `aba` for command `stop`: invalid type: string \"" + a40 +
             "\", expected u32"},
        {"characters, not bytes",
         "stop",
         {{"aba", e40 + "éé"}},
         "invalid args `aba` for command `stop`: invalid type: string \"" + e40 +
             "…\", expected u32"},
        {"escapes count as the character they stand for",
         "stop",
         {{"aba", std::string(41, '"')}},
         "invalid args `aba` for command `stop`: invalid type: string \"" + quotes40 +
             "…\", expected u32"},
        {"an unknown variant",
         "export_text",
         {{"aba", 1}, {"format", std::string(5000, 'X')}},
         "invalid args `format` for command `export_text`: unknown variant `" +
             std::string(40, 'X') + "…`, expected one of `Dat`, `Txt`, `Csv`"},
        {"an unknown variant as a map key",
         "start",
         {{"aba", 1}, {"mode", {{std::string(100, 'R'), nullptr}}}},
         "invalid args `mode` for command `start`: unknown variant `" + std::string(40, 'R') +
             "…`, expected one of `Rule`, `Full`, `Continue`"},
        {"a variant's value",
         "export_text",
         {{"aba", 1}, {"format", {{"Dat", std::string(100, 'd')}}}},
         "invalid args `format` for command `export_text`: invalid type: string \"" +
             std::string(40, 'd') + "…\", expected unit"},
        {"inside a record",
         "preview_params",
         {{"p", {15, 6, std::string(100, '4'), 5}}},
         "invalid args `p` for command `preview_params`: invalid type: string \"" +
             std::string(40, '4') + "…\", expected u32"},
    };
    for (const Case& c : cases) {
        // The 10 MB string must still give an answer a few dozen characters long.
        auto answer = check_command_args(c.command, c.payload);
        EXPECT_EQ(answer.value_or(""), c.answer) << c.name;
    }
}

TEST(ArgumentDecoding, EveryCommandNamesItsMissingArgument) {
    // Every command with named arguments answers the missing-key text for its first one.
    for (const char* name : kAllNames) {
        // An empty object leaves every named argument missing, so the first one in table order is
        // the one reported.
        auto answer = check_command_args(name, json::object());
        // Commands without named arguments decode any payload and answer nothing, so they are
        // skipped.
        if (!answer) continue;
        EXPECT_NE(answer->find(std::string("for command `") + name + "`: command " + name +
                               " missing required key "),
                  std::string::npos)
            << *answer;
    }
}

TEST(ArgumentDecoding, RunModesAndExportFormatsByTheDispatchersOwnNames) {
    // Every value from its name, in the enumeration's order: a table out of step with the
    // enumeration would start the wrong run or write the wrong format.
    const std::pair<const char*, RunMode> modes[] = {
        {"Rule", RunMode::Rule}, {"Full", RunMode::Full}, {"Continue", RunMode::Continue}};
    for (const auto& [name, mode] : modes) {
        // Each name decodes to its value, and the value prints back the same name, so the two
        // directions cannot drift apart.
        EXPECT_EQ(RunModeArg::decode(json(name)), mode) << name;
        EXPECT_EQ(run_mode_name(mode), name);
    }
    const std::pair<const char*, ExportFormat> formats[] = {
        {"Dat", ExportFormat::Dat}, {"Txt", ExportFormat::Txt}, {"Csv", ExportFormat::Csv}};
    // export_format_name returns a C string, so it is compared by content with EXPECT_STREQ.
    for (const auto& [name, format] : formats) {
        EXPECT_EQ(ExportFormatArg::decode(json(name)), format) << name;
        EXPECT_STREQ(export_format_name(format), name);
    }
    // Decoding is exact: another case, a prefix and the empty name all throw.
    for (const char* miss : {"RunFull", "rule", "FULL", ""})
        EXPECT_ANY_THROW(RunModeArg::decode(json(miss))) << miss;
    // A trailing space also fails, so page text is not trimmed before it is matched.
    for (const char* miss : {"DAT", "dat", "Dat ", "TXT"})
        EXPECT_ANY_THROW(ExportFormatArg::decode(json(miss))) << miss;
}

TEST(ArgumentDecoding, SharedRecordsKeepTheirValues) {
    // A four-element array fills v, k, t and m in that order, so [40,6,4,12] gives ParamsDto{40,
    // 6, 4, 12}. The keyed form fills by name, whatever order the keys come in.
    EXPECT_EQ(decode_params(json::parse("[40,6,4,12]")).value, (ParamsDto{40, 6, 4, 12}));
    EXPECT_EQ(decode_params(json::parse(R"({"m":5,"t":4,"k":6,"v":15})")).value,
              (ParamsDto{15, 6, 4, 5}));
    // The seed covers the whole u64 range, up to 18446744073709551615.
    EXPECT_EQ(decode_options(json::parse("[false,90,true,18446744073709551615]")).value,
              (Options{false, 90, true, 18446744073709551615u}));
    // Keyed SessaoAba members may come in any order; each is decoded with the same rules as on its
    // own.
    auto sessao = decode_sessao(json::parse(R"({"o":[true,1,false,3],"p":[9,3,2,2]})"));
    ASSERT_TRUE(sessao.value);
    EXPECT_EQ(sessao.value->p, (ParamsDto{9, 3, 2, 2}));
    EXPECT_EQ(sessao.value->o, (Options{true, 1, false, 3}));
    // A bad o is met before a bad p: members go by their key's text.
    EXPECT_EQ(decode_sessao(json::parse(R"({"p":"x","o":"y"})")).error,
              "invalid type: string \"y\", expected struct Options");

    // Positional query order is dezena, only_highlighted, draw. Repeated draw values are kept as
    // given, not merged.
    auto query = decode_table_query(json::parse("[7,true,[1,2,2]]"));
    ASSERT_TRUE(query.value);
    EXPECT_EQ(query.value->dezena, 7);
    EXPECT_TRUE(query.value->only_highlighted);
    EXPECT_EQ(query.value->draw, (std::vector<u8>{1, 2, 2}));
    // An empty object leaves every member at its default: no dezena, false and an empty draw.
    auto defaults = decode_table_query(json::parse("{}"));
    ASSERT_TRUE(defaults.value);
    EXPECT_FALSE(defaults.value->dezena);
    EXPECT_FALSE(defaults.value->only_highlighted);
    EXPECT_TRUE(defaults.value->draw.empty());
    // A null dezena in the positional form also gives none, and a missing third element is
    // allowed.
    EXPECT_EQ(decode_table_query(json::parse("[null,true]")).value->dezena, std::nullopt);

    // A unit variant may also arrive as a one-key map whose value is null.
    EXPECT_EQ(RunModeArg::decode(json::parse(R"({"Continue":null})")), RunMode::Continue);
    EXPECT_EQ(ExportFormatArg::decode(json::parse(R"("Csv")")), ExportFormat::Csv);
}

// ---- running and answering -------------------------------------------------------------

CommandAnswer call(const CommandContext& ctx, std::string_view name, const json& payload,
                   void* window = nullptr) {
    // Counts calls to the answer callback, so a command that answers twice or never fails the
    // test. With no answer, the returned error text makes the mismatch visible.
    std::optional<CommandAnswer> answer;
    int answers = 0;
    EXPECT_TRUE(dispatch_command(
        ctx, name, payload,
        [&](CommandAnswer a) {
            answer = std::move(a);
            ++answers;
        },
        window));
    EXPECT_EQ(answers, 1) << name;
    return answer.value_or(CommandAnswer::error("<no answer>"));
}

TEST(Dispatch, MissingStateAnswersTheShellText) {
    CommandContext ctx;
    // With an empty context, a command that needs state answers the shell's state-not-managed text
    // naming the field it lacks: st for stop, state for update_install.
    EXPECT_EQ(call(ctx, "stop", {{"aba", 1}}),
              CommandAnswer::error("state not managed for field `st` on command `stop`. You must "
                                   "call `.manage()` before using this command"));
    EXPECT_EQ(call(ctx, "update_install", json::object()),
              CommandAnswer::error("state not managed for field `state` on command "
                                   "`update_install`. You must call `.manage()` before using this "
                                   "command"));
    // The state is taken before the named arguments.
    EXPECT_EQ(call(ctx, "stop", json::object()).text.substr(0, 18), "state not managed ");
}

TEST(Dispatch, WindowReadinessNeedsAWindow) {
    int calls = 0;
    // The window-ready callback receives the window pointer given to dispatch.
    CommandContext ctx{.window_ready = [&](void*) { ++calls; }};
    // Without a window the command answers the not-a-WebviewWindow text and never reaches the
    // callback.
    EXPECT_EQ(call(ctx, "janela_pronta", json::object()),
              CommandAnswer::error("current webview is not a WebviewWindow"));
    EXPECT_EQ(calls, 0);
    // Any non-null address serves as the window; it is only passed through.
    int window = 0;
    EXPECT_EQ(call(ctx, "janela_pronta", json::object(), &window), CommandAnswer::value("null"));
    EXPECT_EQ(calls, 1);
}

TEST(Dispatch, AnInternalErrorStillAnswers) {
    // An internal_error raised inside a command still produces exactly one answer, its message
    // behind the "Erro interno: " prefix.
    CommandContext ctx{.window_ready = [](void*) { internal_error("janela quebrada"); }};
    int window = 0;
    EXPECT_EQ(call(ctx, "janela_pronta", json::object(), &window),
              CommandAnswer::error("Erro interno: janela quebrada"));
}

TEST(Dispatch, UserMessagesPassThroughUnchanged) {
    AppState st;
    CommandContext ctx{.st = &st};
    // A fresh AppState has no tab 1, so stop answers the user's message unchanged as its error
    // text.
    EXPECT_EQ(call(ctx, "stop", {{"aba", 1}}), CommandAnswer::error("Esta aba já foi fechada."));
    EXPECT_EQ(call(ctx, "app_version", json::object()), CommandAnswer::value("\"1.3.1\""));
}

TEST(Dispatch, TasksAnswerFromTheRuntime) {
    AsyncRuntime runtime(1, 1);
    AppState st;
    // Both the state and the runtime are set, so the task can run on the pool.
    CommandContext ctx{.st = &st, .runtime = &runtime};
    std::promise<std::pair<CommandAnswer, std::thread::id>> answered;
    auto future = answered.get_future();
    // matriz_ler is a task: dispatch returns at once, and the promise is fulfilled from a pool
    // thread.
    ASSERT_TRUE(dispatch_command(ctx, "matriz_ler", json::object(), [&](CommandAnswer a) {
        answered.set_value({std::move(a), std::this_thread::get_id()});
    }));
    // The 30-second bound keeps a lost answer from hanging the test.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto [answer, thread] = future.get();
    EXPECT_EQ(answer, CommandAnswer::error("invalid args `path` for command `matriz_ler`: command "
                                           "matriz_ler missing required key path"));
    // Even the argument error comes from the pool thread, not from the caller's.
    EXPECT_NE(thread, std::this_thread::get_id());

    CommandContext no_runtime{.st = &st};
    // Without a runtime a task cannot run, so hits answers an error instead of nothing; call still
    // checks that it answered exactly once.
    EXPECT_FALSE(call(no_runtime, "hits", {{"aba", 1}}).ok);
}

TEST(Dispatch, UpdaterCommandsReachTheirState) {
    AsyncRuntime runtime(1, 1);
    update::Pending pending;
    // Only pending and runtime are set, which is all the updater commands need.
    CommandContext ctx{.pending = &pending, .runtime = &runtime};
    // With nothing pending, update_install answers the no-update text directly.
    EXPECT_EQ(call(ctx, "update_install", json::object()),
              CommandAnswer::error("nenhuma atualização encontrada"));
    std::promise<CommandAnswer> answered;
    ASSERT_TRUE(dispatch_command(ctx, "update_download", json::object(),
                                 [&](CommandAnswer a) { answered.set_value(std::move(a)); }));
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // update_download gives the same text, but through the runtime.
    EXPECT_EQ(future.get(), CommandAnswer::error("nenhuma atualização encontrada"));
}

// A test build's own update settings reach the updater commands; an address the updater
// refuses tells them from the build's, without a connection.
TEST(Dispatch, UpdaterCommandsUseTheContextsSettings) {
    AsyncRuntime runtime(1, 1);
    update::Pending pending;
    update::Settings settings = update::build_settings();
    // Only the endpoint changes from the build's settings; the ftp scheme is what the updater
    // refuses.
    settings.endpoint = "ftp://127.0.0.1/{{target}}/{{arch}}/{{current_version}}";
    CommandContext ctx{.pending = &pending, .runtime = &runtime, .update_settings = settings};
    std::promise<CommandAnswer> answered;
    // update_check needs lang, so it is supplied; its answer arrives through the runtime.
    ASSERT_TRUE(dispatch_command(ctx, "update_check", {{"lang", "pt-BR"}},
                                 [&](CommandAnswer a) { answered.set_value(std::move(a)); }));
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The https-only refusal can come only from the context's endpoint, which shows the context's
    // settings reached the command.
    EXPECT_EQ(future.get(),
              CommandAnswer::error("endereço recusado: as atualizações só são baixadas por https"));
}

}  // namespace
}  // namespace korvex
