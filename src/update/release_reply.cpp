/*
 * Turns the update service's JSON reply to a check into an Update, or into nothing when the
 * offered version is not newer than the running one. The helpers read one member each, count a
 * JSON null as absence, and throw Failure naming the key. Every field is checked before the
 * versions are compared, so a malformed reply fails even when it offers nothing new.
 */
#include "update/release_reply.h"

#include "update/failure.h"
#include "update/pub_date.h"
#include "update/semver.h"
#include "update/server_text.h"

namespace korvex::update {
namespace {

[[noreturn]] void bad_reply(const std::string& why) {
    throw Failure("resposta inválida do servidor de atualizações: " + why);
}

// A member that is present but null counts as missing, so required_text refuses it and
// optional_text answers nothing.
const nlohmann::json* member(const nlohmann::json& reply, const char* key) {
    auto it = reply.find(key);
    return it == reply.end() || it->is_null() ? nullptr : &*it;
}

std::string required_text(const nlohmann::json& reply, const char* key) {
    const nlohmann::json* value = member(reply, key);
    if (!value || !value->is_string()) bad_reply(std::string("falta o texto \"") + key + "\"");
    return value->get<std::string>();
}

std::optional<std::string> optional_text(const nlohmann::json& reply, const char* key) {
    const nlohmann::json* value = member(reply, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) bad_reply(std::string("\"") + key + "\" não é um texto");
    return value->get<std::string>();
}

}  // namespace

std::optional<Update> read_release_reply(std::string_view body, const Settings& settings,
                                         std::vector<Header> check_headers) {
    // Parsing without exceptions gives a discarded value on malformed text, so bad JSON and a
    // non-object both end in the same Failure.
    nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) bad_reply("não é um objeto JSON");

    Update update;
    update.version = required_text(reply, "version");
    auto offered = parse_version(update.version);
    if (!offered) bad_reply("versão \"" + shown_from_server(update.version) + "\" fora do formato");
    auto running = parse_version(settings.current_version);
    if (!running) throw Failure("versão em execução fora do formato: " + settings.current_version);

    update.current_version = settings.current_version;
    update.notes = optional_text(reply, "notes");
    if (auto date = optional_text(reply, "pub_date")) {
        update.date = format_pub_date(*date);
        if (!update.date)
            bad_reply("data de publicação \"" + shown_from_server(*date) + "\" fora do formato");
    }
    update.download_url = required_text(reply, "url");
    if (!update.download_url.starts_with("https://"))
        throw Failure("endereço recusado: as atualizações só são baixadas por https");
    update.signature = required_text(reply, "signature");
    update.headers = std::move(check_headers);

    // For example, "1.3.0-rc.1" against a running "1.2.9" compares positive and is offered, while
    // "1.2.0" against "1.2.0" gives 0 and nothing.
    if (compare_versions(*offered, *running) <= 0) return std::nullopt;
    return update;
}

}  // namespace korvex::update
