/*
 * Asks the update service whether a newer release exists and records the answer in the shared
 * Pending state. The endpoint template gets this build's target, arch and current version, and the
 * page's language goes out as accept-language once it passes a control-character check. The body
 * is collected and handed to read_release_reply. update_check turns any Failure into the message
 * answer. Only on success does it clear the downloaded package and store the found update, each
 * under its own mutex.
 */
#include <algorithm>

#include "update/commands.h"
#include "update/failure.h"
#include "update/https.h"
#include "update/release_reply.h"
#include "update/status_text.h"

namespace korvex::update {
namespace {

bool has_control_character(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        // Bytes below 0x20, carriage return and line feed among them, and DEL count as control
        // characters; bytes from 0x80 up, as in UTF-8, pass.
        return b < 0x20 || b == 0x7f;
    });
}

std::string fill_endpoint(const Settings& settings) {
    std::string url = settings.endpoint;
    auto replace = [&url](std::string_view placeholder, const std::string& value) {
        // Each search resumes after the inserted value, so a value that itself contains the
        // placeholder is not expanded again.
        for (auto at = url.find(placeholder); at != std::string::npos;
             at = url.find(placeholder, at + value.size()))
            url.replace(at, placeholder.size(), value);
    };
    replace("{{target}}", settings.target);
    replace("{{arch}}", settings.arch);
    replace("{{current_version}}", settings.current_version);
    return url;
}

std::optional<Update> ask_service(const Settings& settings, const std::string& lang) {
    // A header value with a line break would let the page write its own request headers.
    if (has_control_character(lang))
        throw Failure(
            "idioma inválido para o cabeçalho accept-language: há caracteres de controle");
    std::vector<Header> check_headers{{"accept-language", lang}};

    HttpsGet get;
    get.url = fill_endpoint(settings);
    get.headers = check_headers;
    get.headers.push_back({"accept", "application/json"});
    get.timeout = settings.check_timeout;
    get.max_bytes = settings.max_reply_bytes;
    std::string body;
    long status = https_get(
        settings, get, [&body](std::string_view piece, std::optional<u64>) { body.append(piece); });
    if (status == 204) return std::nullopt;  // the service knows no newer version
    if (status < 200 || status >= 300)
        throw Failure("o servidor de atualizações respondeu com o status: " + status_text(status));
    return read_release_reply(body, settings, std::move(check_headers));
}

}  // namespace

Answer update_check(Pending& state, const std::string& lang, const Settings& settings) {
    std::optional<Update> update;
    try {
        update = ask_service(settings, lang);
    } catch (const Failure& failure) {
        return std::string(failure.what());
    }
    nlohmann::ordered_json reply = update ? to_json(summary_of(*update)) : nullptr;
    {
        std::lock_guard lock(state.downloaded.mutex);
        state.downloaded.value.reset();
    }
    {
        std::lock_guard lock(state.found.mutex);
        state.found.value = std::move(update);
    }
    return reply;
}

}  // namespace korvex::update
