/*
 * Implements the argument kinds. Scalar kinds check the JSON type and the range. Record kinds walk
 * a table of field rules in array or object form. Enumeration kinds map a name to its index in a
 * name table. Every failure throws ArgError with a message built from describe_found and the
 * expected type, and the decode_* functions catch it and return the message instead.
 */
#include "lib/arg_decode.h"

#include <array>
#include <charconv>
#include <limits>
#include <span>

namespace korvex {

namespace {

// Shortest text that reads back as value; a whole number such as 3 prints as "3" and gets ".0"
// added, while text holding a point, an exponent or inf/nan letters stays as it is.
std::string float_text(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc{} ? end : buffer);
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

// Text from the page as a message quotes it: its first 40 characters and "…", like the
// wheel-file reader's quotes, so that a runaway string never makes an answer its own size.
std::string shown_part(std::string_view text) {
    constexpr std::size_t kShownCharacters = 40;
    std::size_t characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so the cut never splits a
    // multibyte character; it happens only where a 41st character starts, so text of exactly 40
    // characters comes back whole, without "…".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside one
        if (characters == kShownCharacters) return std::string(text.substr(0, i)) + "…";
        ++characters;
    }
    return std::string(text);
}

// Every decoding failure leaves through here as ArgError, which decoded() turns into a returned
// message.
[[noreturn]] void fail(std::string message) {
    throw ArgError{std::move(message)};
}

[[noreturn]] void fail_invalid_value(const ArgJson& found, std::string_view expected) {
    fail("invalid value: " + describe_found(found) + ", expected " + std::string(expected));
}

[[noreturn]] void fail_missing_field(std::string_view field) {
    fail("missing field `" + std::string(field) + "`");
}

// A non-negative integer within max; a fraction part is never taken for an integer.
u64 decode_unsigned(const ArgJson& json, u64 max, std::string_view type_name) {
    // Unsigned and signed JSON integers are checked apart; a float such as 5.0 is neither and
    // reaches the type error, so a fraction is never taken as an integer.
    if (json.is_number_unsigned()) {
        u64 value = json.get<u64>();
        if (value > max) fail_invalid_value(json, type_name);
        return value;
    }
    if (json.is_number_integer()) {
        // A negative value is rejected before the cast, since casting -1 would give the largest
        // u64 and could pass the max check.
        auto value = json.get<std::int64_t>();
        if (value < 0 || static_cast<u64>(value) > max) fail_invalid_value(json, type_name);
        return static_cast<u64>(value);
    }
    fail_invalid_type(json, type_name);
}

// ---- records: each field is read by its kind, in object or array form -----------------

template <class T>
struct FieldRule {
    // key is matched against object member names; read decodes one JSON value into its member of
    // T.
    std::string_view key;
    void (*read)(const ArgJson&, T&);
};

// The field table's order is both the order of elements in array form and the order in which
// missing fields are reported.
template <class T>
struct RecordRule {
    std::string_view name;           // "struct ParamsDto"
    std::string_view short_message;  // "struct ParamsDto with 4 elements"
    bool fields_required;            // false: a missing field keeps its default
    std::span<const FieldRule<T>> fields;
};

// One instance per table entry: Kind decodes the value and Member is the pointer-to-member it is
// stored in, so a plain function pointer serves each field.
template <class T, class Kind, auto Member>
void read_field(const ArgJson& json, T& out) {
    out.*Member = Kind::decode(json);
}

template <class T>
T decode_record(const ArgJson& json, const RecordRule<T>& rule) {
    // Starts from T's default, so any field left unread keeps the value T{} gives it.
    T out{};
    if (json.is_array()) {
        // Elements in field order; the first bad one answers.
        for (std::size_t i = 0; i < rule.fields.size(); ++i) {
            // A short array fails at the first missing index when fields are required: [15, 6] for
            // ParamsDto reads "invalid length 2, expected struct ParamsDto with 4 elements";
            // otherwise the rest stay default.
            if (i >= json.size()) {
                if (rule.fields_required) fail_invalid_length(i, rule.short_message);
                return out;
            }
            rule.fields[i].read(json[i], out);
        }
        // Too many elements are reported only after every field has decoded, so a bad element wins
        // over a too-long array.
        if (json.size() > rule.fields.size())
            fail_invalid_length(json.size(), "fewer elements in array");
        return out;
    }
    if (json.is_object()) {
        // Members in key order; unknown members are ignored. Missing fields are reported
        // afterwards, in field order.
        std::array<bool, 8> seen{};
        // seen has room for 8 fields, so a rule table must keep 8 or fewer; an error from read
        // stops the walk at that member.
        for (const auto& [key, value] : json.items()) {
            for (std::size_t i = 0; i < rule.fields.size(); ++i) {
                if (rule.fields[i].key != key) continue;
                rule.fields[i].read(value, out);
                seen[i] = true;
            }
        }
        // With fields_required false, as for TableQuery, missing members keep their defaults and
        // are never reported.
        if (rule.fields_required)
            for (std::size_t i = 0; i < rule.fields.size(); ++i)
                if (!seen[i]) fail_missing_field(rule.fields[i].key);
        return out;
    }
    fail_invalid_type(json, rule.name);
}

// In array form the elements are read as v, k, t, m, in this order.
constexpr FieldRule<ParamsDto> kParamsFields[] = {
    {"v", read_field<ParamsDto, U32Arg, &ParamsDto::v>},
    {"k", read_field<ParamsDto, U32Arg, &ParamsDto::k>},
    {"t", read_field<ParamsDto, U32Arg, &ParamsDto::t>},
    {"m", read_field<ParamsDto, U32Arg, &ParamsDto::m>},
};
constexpr RecordRule<ParamsDto> kParamsRule{"struct ParamsDto", "struct ParamsDto with 4 elements",
                                            true, kParamsFields};

constexpr FieldRule<Options> kOptionsFields[] = {
    {"auto_stop", read_field<Options, BoolArg, &Options::auto_stop>},
    {"time_limit_secs", read_field<Options, U64Arg, &Options::time_limit_secs>},
    {"warn_clear", read_field<Options, BoolArg, &Options::warn_clear>},
    {"seed", read_field<Options, U64Arg, &Options::seed>},
};
constexpr RecordRule<Options> kOptionsRule{"struct Options", "struct Options with 4 elements", true,
                                           kOptionsFields};

constexpr FieldRule<SessaoAba> kSessaoFields[] = {
    {"p", read_field<SessaoAba, ParamsArg, &SessaoAba::p>},
    {"o", read_field<SessaoAba, OptionsArg, &SessaoAba::o>},
};
constexpr RecordRule<SessaoAba> kSessaoRule{"struct SessaoAba", "struct SessaoAba with 2 elements",
                                            true, kSessaoFields};

constexpr FieldRule<TableQuery> kTableQueryFields[] = {
    {"dezena", read_field<TableQuery, OptionalArg<U8Arg>, &TableQuery::dezena>},
    {"only_highlighted", read_field<TableQuery, BoolArg, &TableQuery::only_highlighted>},
    {"draw", read_field<TableQuery, ListArg<U8Arg>, &TableQuery::draw>},
};
// false: a query may leave out any member, which then keeps its default.
constexpr RecordRule<TableQuery> kTableQueryRule{
    "struct TableQuery", "struct TableQuery with 3 elements", false, kTableQueryFields};

// ---- enumerations of unit variants: "Name" or {"Name": null} ---------------------------

std::string expected_variants(std::span<const std::string_view> names) {
    // One name gives "expected `Rule`", two are joined by "or", and three or more give "expected
    // one of `Rule`, `Full`, `Continue`".
    auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
    if (names.empty()) return "there are no variants";
    if (names.size() == 1) return "expected " + quoted(names[0]);
    if (names.size() == 2) return "expected " + quoted(names[0]) + " or " + quoted(names[1]);
    std::string text = "expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + quoted(names[i]);
    return text;
}

std::size_t variant_index(const std::string& name, std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    // The unknown name is cut to 40 characters before it is quoted, so a long string cannot make
    // the message long.
    fail("unknown variant `" + shown_part(name) + "`, " + expected_variants(names));
}

std::size_t decode_variant(const ArgJson& json, std::span<const std::string_view> names) {
    if (json.is_string()) return variant_index(json.get_ref<const std::string&>(), names);
    if (json.is_object()) {
        // {"Rule": null} selects Rule; an object with zero or several keys is rejected before any
        // name is looked up.
        if (json.size() != 1) fail("invalid value: map, expected map with a single key");
        auto member = json.items().begin();
        std::size_t index = variant_index(member.key(), names);
        // The name is checked before the value, so {"Bogus": 1} reports the unknown variant, not
        // the non-null value.
        if (!member.value().is_null()) fail_invalid_type(member.value(), "unit");
        return index;
    }
    fail_invalid_type(json, "string or map");
}

// In code order.
constexpr std::string_view kRunModeNames[] = {"Rule", "Full", "Continue"};
constexpr std::string_view kExportFormatNames[] = {"Dat", "Txt", "Csv"};

// Runs one kind's decode and turns a thrown ArgError into an empty value plus its message; other
// exceptions pass through.
template <class Kind>
Decoded<typename Kind::value_type> decoded(const ArgJson& json) {
    try {
        return {Kind::decode(json), {}};
    } catch (ArgError& error) {
        return {std::nullopt, std::move(error.message)};
    }
}

}  // namespace

std::string describe_found(const ArgJson& value) {
    switch (value.type()) {
        case ArgJson::value_t::null:
            return "null";
        case ArgJson::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case ArgJson::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<u64>()) + "`";
        case ArgJson::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case ArgJson::value_t::number_float:
            return "floating point `" + float_text(value.get<double>()) + "`";
        case ArgJson::value_t::string:
            // The cut string is dumped as JSON, which adds quotes and escapes, and invalid UTF-8
            // is replaced rather than making dump throw.
            return "string " + ArgJson(shown_part(value.get_ref<const std::string&>()))
                                   .dump(-1, ' ', false, ArgJson::error_handler_t::replace);
        case ArgJson::value_t::array:
            return "sequence";
        case ArgJson::value_t::object:
            return "map";
        case ArgJson::value_t::binary:
            return "byte array";
        // discarded leaves the switch and is named as null.
        case ArgJson::value_t::discarded:
            break;
    }
    return "null";
}

void fail_invalid_type(const ArgJson& found, std::string_view expected) {
    fail("invalid type: " + describe_found(found) + ", expected " + std::string(expected));
}

void fail_invalid_length(std::size_t length, std::string_view expected) {
    fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

u8 U8Arg::decode(const ArgJson& json) {
    // Each integer kind passes its type's max and name, so 256 read as a u8 gives "invalid value:
    // integer `256`, expected u8".
    return static_cast<u8>(decode_unsigned(json, std::numeric_limits<u8>::max(), "u8"));
}
u32 U32Arg::decode(const ArgJson& json) {
    return static_cast<u32>(decode_unsigned(json, std::numeric_limits<u32>::max(), "u32"));
}
u64 U64Arg::decode(const ArgJson& json) {
    return decode_unsigned(json, std::numeric_limits<u64>::max(), "u64");
}
u64 UsizeArg::decode(const ArgJson& json) {
    return decode_unsigned(json, std::numeric_limits<std::size_t>::max(), "usize");
}
bool BoolArg::decode(const ArgJson& json) {
    // 1 or "true" is a type error here, never converted to a boolean.
    if (!json.is_boolean()) fail_invalid_type(json, "a boolean");
    return json.get<bool>();
}
std::string StringArg::decode(const ArgJson& json) {
    if (!json.is_string()) fail_invalid_type(json, "a string");
    return json.get<std::string>();
}

ParamsDto ParamsArg::decode(const ArgJson& json) {
    return decode_record(json, kParamsRule);
}
Options OptionsArg::decode(const ArgJson& json) {
    return decode_record(json, kOptionsRule);
}
SessaoAba SessaoArg::decode(const ArgJson& json) {
    return decode_record(json, kSessaoRule);
}
TableQuery TableQueryArg::decode(const ArgJson& json) {
    return decode_record(json, kTableQueryRule);
}
RunMode RunModeArg::decode(const ArgJson& json) {
    // The variant's index is cast straight to RunMode, so position 0 in the name table is the enum
    // value 0.
    return static_cast<RunMode>(decode_variant(json, kRunModeNames));
}
ExportFormat ExportFormatArg::decode(const ArgJson& json) {
    return static_cast<ExportFormat>(decode_variant(json, kExportFormatNames));
}

// Each wraps its kind in decoded(), so a bad argument gives an empty value and the reader's
// message instead of an exception.
Decoded<ParamsDto> decode_params(const ArgJson& json) {
    return decoded<ParamsArg>(json);
}
Decoded<Options> decode_options(const ArgJson& json) {
    return decoded<OptionsArg>(json);
}
Decoded<SessaoAba> decode_sessao(const ArgJson& json) {
    return decoded<SessaoArg>(json);
}
Decoded<TableQuery> decode_table_query(const ArgJson& json) {
    return decoded<TableQueryArg>(json);
}

}  // namespace korvex
