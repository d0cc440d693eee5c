// Feeds arbitrary payloads to the argument decoding of every command. An input is a
// command name, a line feed and the payload's JSON text; a name that is not a command
// picks one by its first byte, and text that is not JSON is sent as a bytes payload.
// Decoding must never throw, crash or answer anything but the command layer's texts, and
// never an answer longer than a few lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/arg_decode.h"
#include "lib/command_table.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

template <class T>
void check_decoded(const korvex::Decoded<T>& decoded) {
    require(decoded.value.has_value() == decoded.error.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using korvex::ArgJson;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t line_end = input.find('\n');
    std::string_view name = input.substr(0, line_end);
    std::string_view body = line_end == std::string_view::npos ? "" : input.substr(line_end + 1);

    std::string_view command = name;
    if (!korvex::find_command(name)) {
        std::size_t index = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
        command = korvex::command_name(index % korvex::kCommandCount);
    }

    ArgJson payload = ArgJson::parse(body, nullptr, false);
    if (payload.is_discarded())
        payload = ArgJson::binary(std::vector<std::uint8_t>(body.begin(), body.end()));

    auto answer = korvex::check_command_args(command, payload);
    require(!answer || answer->starts_with("invalid args `"));
    // Quoted text is cut, so no payload makes a long answer.
    require(!answer || answer->size() <= 512);
    require(korvex::check_command_args(name, payload).has_value() ||
            korvex::find_command(name).has_value());

    // The shared records straight from the payload and from each of its members.
    auto records = [](const ArgJson& json) {
        check_decoded(korvex::decode_params(json));
        check_decoded(korvex::decode_options(json));
        check_decoded(korvex::decode_sessao(json));
        check_decoded(korvex::decode_table_query(json));
    };
    records(payload);
    if (payload.is_object() || payload.is_array())
        for (const ArgJson& member : payload) records(member);
    return 0;
}
