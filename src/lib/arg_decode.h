// Decoding of command arguments from the page's JSON, with the JSON reader's messages
// ("invalid type: string \"x\", expected u32", "missing field `m`", ...).
//
// An argument is read by a kind: a small record whose decode() turns one JSON value into
// the argument's C++ value or throws ArgError with the reader's message. Composite kinds
// (lists, optionals, records, enumerations) are built from the same rules, so every
// command decodes the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/types.h"
#include "service/export_text.h"
#include "service/tab_service.h"
#include "service/table_query.h"

namespace korvex {

// Arguments arrive as a JSON object; its members are visited in key order, which decides
// which of two bad members is reported.
using ArgJson = nlohmann::json;

// A tab as the page saves it.
struct SessaoAba {
    ParamsDto p;
    Options o;
    friend bool operator==(const SessaoAba&, const SessaoAba&) = default;
};

// A decoding message in the JSON reader's words, before the command layer wraps it.
struct ArgError {
    std::string message;
};

// What was found, as the JSON reader names it: "integer `5`", "string \"x\"", "null" ...
// A string is shown by its first 40 characters, then "…".
std::string describe_found(const ArgJson& value);

[[noreturn]] void fail_invalid_type(const ArgJson& found, std::string_view expected);
[[noreturn]] void fail_invalid_length(std::size_t length, std::string_view expected);

// ---- kinds ----------------------------------------------------------------------------

struct U8Arg {
    using value_type = u8;
    static value_type decode(const ArgJson& json);
};
struct U32Arg {
    using value_type = u32;
    static value_type decode(const ArgJson& json);
};
struct U64Arg {
    using value_type = u64;
    static value_type decode(const ArgJson& json);
};
// The machine-word unsigned integer (offsets, limits, row numbers), named "usize".
struct UsizeArg {
    using value_type = u64;
    static value_type decode(const ArgJson& json);
};
struct BoolArg {
    using value_type = bool;
    static value_type decode(const ArgJson& json);
};
struct StringArg {
    using value_type = std::string;
    static value_type decode(const ArgJson& json);
};

template <class Kind>
struct ListArg {
    using value_type = std::vector<typename Kind::value_type>;
    static value_type decode(const ArgJson& json) {
        if (!json.is_array()) fail_invalid_type(json, "a sequence");
        value_type list;
        list.reserve(json.size());
        for (const ArgJson& element : json) list.push_back(Kind::decode(element));
        return list;
    }
};

// A missing member or null is none.
template <class Kind>
struct OptionalArg {
    using value_type = std::optional<typename Kind::value_type>;
    static constexpr bool optional = true;
    static value_type decode(const ArgJson& json) {
        if (json.is_null()) return std::nullopt;
        return Kind::decode(json);
    }
};

struct ParamsArg {
    using value_type = ParamsDto;
    static value_type decode(const ArgJson& json);
};
struct OptionsArg {
    using value_type = Options;
    static value_type decode(const ArgJson& json);
};
struct SessaoArg {
    using value_type = SessaoAba;
    static value_type decode(const ArgJson& json);
};
struct TableQueryArg {
    using value_type = TableQuery;
    static value_type decode(const ArgJson& json);
};
// "Rule", "Full", "Continue", or a one-key object such as {"Rule": null}.
struct RunModeArg {
    using value_type = RunMode;
    static value_type decode(const ArgJson& json);
};
// "Dat", "Txt", "Csv", or a one-key object such as {"Dat": null}.
struct ExportFormatArg {
    using value_type = ExportFormat;
    static value_type decode(const ArgJson& json);
};

// ---- the shared records, with their message instead of an exception -------------------

template <class T>
struct Decoded {
    std::optional<T> value;
    std::string error;  // the reader's message when value is empty
};

Decoded<ParamsDto> decode_params(const ArgJson& json);
Decoded<Options> decode_options(const ArgJson& json);
Decoded<SessaoAba> decode_sessao(const ArgJson& json);
Decoded<TableQuery> decode_table_query(const ArgJson& json);

}  // namespace korvex
