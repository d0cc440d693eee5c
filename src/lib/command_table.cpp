/*
 * Builds the lookup structures over the command table at compile time: the names in table order,
 * an index that groups those names by length, and one argument checker per command. find_command
 * narrows a name by its length and then compares the few candidates. The index it returns is the
 * position used by kNames, kCheckers and the dispatcher's runner array. The text helpers build the
 * exact error strings that the argument takers throw and the dispatcher answers. payload_member is
 * where a key is looked up in the payload.
 */
#include "lib/command_table.h"

#include <utility>

namespace korvex {

namespace {

template <std::size_t... I>
constexpr std::array<std::string_view, kCommandCount> names_of(std::index_sequence<I...>) {
    // One element per tuple element, so kNames[i] is the name of the i-th command.
    return {std::tuple_element_t<I, AllCommands>::name...};
}

constexpr auto kNames = names_of(std::make_index_sequence<kCommandCount>{});
// For example, "clear_needs_confirm" is 19 characters, so it is the longest name this allows.
constexpr std::size_t kMaxNameLength = 19;

// Command indexes grouped by name length; names of length L are at
// kByLength[kFirstOfLength[L] .. kFirstOfLength[L + 1]).
struct LengthIndex {
    std::array<std::size_t, kCommandCount> by_length{};
    std::array<std::size_t, kMaxNameLength + 2> first_of_length{};
};

// Sorts the indexes by name length: each length from 0 to 19 appends its names in table order. The
// shortest names are "stop", "mark", "rows" and "hits", at indexes 15, 19, 21 and 31. So
// first_of_length[0..4] are all 0, by_length[0..3] holds those four indexes, and
// first_of_length[5] is 4.
constexpr LengthIndex build_length_index() {
    LengthIndex index;
    std::size_t next = 0;
    for (std::size_t length = 0; length <= kMaxNameLength; ++length) {
        index.first_of_length[length] = next;
        for (std::size_t i = 0; i < kCommandCount; ++i)
            if (kNames[i].size() == length) index.by_length[next++] = i;
    }
    // This end marker closes the range for length 19, so find_command can always read
    // first_of_length[size + 1].
    index.first_of_length[kMaxNameLength + 1] = next;
    return index;
}

constexpr LengthIndex kLengthIndex = build_length_index();
// Adding or removing a command fails to compile here until this count changes too.
static_assert(kCommandCount == 50);
// A name longer than 19 would fall in no bucket, leaving next short of kCommandCount.
static_assert(kLengthIndex.first_of_length[kMaxNameLength + 1] == kCommandCount,
              "every command name is at most 19 characters long");

// Runs the real decoding with check_only set, so state, window and handle count as present and
// only the payload is tested. The decoded values are discarded, and the text of the first failing
// argument is returned.
template <class Cmd>
std::optional<std::string> check_one(const ArgJson& payload) {
    try {
        ArgsOf<Cmd>::take(ArgSources{.check_only = true}, payload);
        return std::nullopt;
    } catch (ArgFailure& failure) {
        return std::move(failure.text);
    }
}

using Checker = std::optional<std::string> (*)(const ArgJson&);

template <std::size_t... I>
constexpr std::array<Checker, kCommandCount> checkers_of(std::index_sequence<I...>) {
    return {&check_one<std::tuple_element_t<I, AllCommands>>...};
}

// Indexed by the result of find_command, like kNames.
constexpr auto kCheckers = checkers_of(std::make_index_sequence<kCommandCount>{});

}  // namespace

std::optional<std::size_t> find_command(std::string_view name) {
    // This rejects long names before indexing, which also keeps name.size() + 1 inside
    // first_of_length. For "clear" (length 5), only by_length[4..6) is compared, which holds
    // "start" and "clear".
    if (name.size() > kMaxNameLength) return std::nullopt;
    for (std::size_t at = kLengthIndex.first_of_length[name.size()];
         at < kLengthIndex.first_of_length[name.size() + 1]; ++at) {
        std::size_t index = kLengthIndex.by_length[at];
        if (kNames[index] == name) return index;
    }
    return std::nullopt;
}

std::string_view command_name(std::size_t index) {
    // at() throws std::out_of_range for an index of 50 or more.
    return kNames.at(index);
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

std::string state_not_managed_text(std::string_view field, std::string_view command) {
    return "state not managed for field `" + std::string(field) + "` on command `" +
           std::string(command) + "`. You must call `.manage()` before using this command";
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view message) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(message);
}

const ArgJson* payload_member(std::string_view command, std::string_view key,
                              const ArgJson& payload, bool optional) {
    // A bytes payload fails for every key, even an optional one.
    if (payload.is_binary())
        throw ArgFailure{invalid_args_text(key, command,
                                           "command " + std::string(command) +
                                               " expected a value for key " + std::string(key) +
                                               " but the IPC call used a bytes payload")};
    if (payload.is_object()) {
        auto it = payload.find(key);
        if (it != payload.end()) return &*it;
    }
    // A payload that is not an object, such as null or an array, has no members: an optional key
    // then yields nullptr and a required one throws.
    if (optional) return nullptr;
    throw ArgFailure{invalid_args_text(
        key, command,
        "command " + std::string(command) + " missing required key " + std::string(key))};
}

std::optional<std::string> check_command_args(std::string_view name, const ArgJson& payload) {
    auto index = find_command(name);
    // This is the same text dispatch_or_not_found answers, so a check and a real call agree on
    // unknown names.
    if (!index) return command_not_found_text(name);
    return kCheckers[*index](payload);
}

}  // namespace korvex
