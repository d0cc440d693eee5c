/*
 * Fetches one page of the release list over the updater's HTTPS client and cuts it down to each
 * item's version, publication time and notes, plus a has_more flag. read_page checks the body and
 * calls read_pub_date and read_notes for each item; every problem throws Failure through bad_list.
 * update_releases catches any Failure, so its caller always gets either the page or a text.
 */
#include "update/releases.h"

#include "update/failure.h"
#include "update/https.h"

namespace korvex::update {
namespace {

[[noreturn]] void bad_list(const std::string& why) {
    throw Failure("lista de versões inválida: " + why);
}

// Keeps only the note lines that are texts; a language whose value is not a list is dropped.
nlohmann::ordered_json read_notes(const nlohmann::json& notes) {
    // A notes value that is not an object gives an empty object rather than an error, so a release
    // with odd notes still lists.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (!notes.is_object()) return out;
    for (const auto& [lang, lines] : notes.items()) {
        if (!lines.is_array()) continue;
        nlohmann::ordered_json kept = nlohmann::ordered_json::array();
        for (const auto& line : lines)
            if (line.is_string()) kept.push_back(line.get<std::string>());
        out[lang] = std::move(kept);
    }
    return out;
}

// Whole seconds since 1970. An absent or null date gives 0, and so does a negative integer. A
// float is truncated, so 1700000000.9 gives 1700000000. A float below 1, or from 1.8e19 up, gives
// 0, which keeps the cast inside u64 (whose maximum is about 1.84e19). Any other type throws.
u64 read_pub_date(const nlohmann::json& item) {
    auto it = item.find("pub_date");
    if (it == item.end() || it->is_null()) return 0;
    if (it->is_number_unsigned()) return it->get<u64>();
    if (it->is_number_integer()) return 0;  // before 1970: no date shown
    if (it->is_number_float()) {
        double seconds = it->get<double>();
        return seconds >= 1.0 && seconds < 1.8e19 ? static_cast<u64>(seconds) : 0;
    }
    bad_list("\"pub_date\" não é um número");
}

nlohmann::ordered_json read_page(std::string_view body) {
    nlohmann::json page = nlohmann::json::parse(body, nullptr, false);
    if (page.is_discarded() || !page.is_object()) bad_list("não é um objeto JSON");
    auto items = page.find("items");
    if (items == page.end() || !items->is_array()) bad_list("falta a lista \"items\"");
    auto more = page.find("has_more");
    // A missing or null has_more is accepted and read as false; only a value of another type
    // fails.
    if (more != page.end() && !more->is_boolean() && !more->is_null())
        bad_list("\"has_more\" não é verdadeiro nem falso");

    nlohmann::ordered_json out_items = nlohmann::ordered_json::array();
    for (const auto& item : *items) {
        if (!item.is_object()) bad_list("um item não é um objeto");
        auto version = item.find("version");
        if (version == item.end() || !version->is_string()) bad_list("item sem \"version\"");
        nlohmann::ordered_json kept;
        kept["version"] = version->get<std::string>();
        kept["pub_date"] = read_pub_date(item);
        auto notes = item.find("notes");
        kept["notes"] = notes == item.end() ? nlohmann::ordered_json::object() : read_notes(*notes);
        out_items.push_back(std::move(kept));
    }
    nlohmann::ordered_json out;
    out["items"] = std::move(out_items);
    out["has_more"] = more != page.end() && more->is_boolean() && more->get<bool>();
    return out;
}

}  // namespace

std::string releases_url(const Settings& settings, u32 page) {
    constexpr std::string_view scheme = "https://";
    if (!settings.endpoint.starts_with(scheme))
        throw Failure("endereço recusado: as atualizações só são procuradas por https");
    auto path_at = settings.endpoint.find('/', scheme.size());
    std::string origin = settings.endpoint.substr(0, path_at);
    return origin + "/v1/releases/" + settings.target + "-" + settings.arch +
           "?page=" + std::to_string(page);
}

Answer update_releases(u32 page, const Settings& settings) {
    try {
        // The limit is checked before any request, so pages 0 to 19 can be fetched and page 20
        // fails without the server being asked.
        if (page >= kMaxReleasePages)
            throw Failure("a lista de versões tem páginas demais (até " +
                          std::to_string(kMaxReleasePages) + ")");
        HttpsGet get;
        get.url = releases_url(settings, page);
        get.headers = {{"accept", "application/json"}};
        get.timeout = settings.check_timeout;
        get.max_bytes = settings.max_release_page_bytes;
        std::string body;
        long status = https_get(settings, get, [&body](std::string_view piece, std::optional<u64>) {
            body.append(piece);
        });
        // A status outside 2xx answers only its number as text, such as "404", and the body is
        // never parsed.
        if (status < 200 || status >= 300) return std::to_string(status);
        return read_page(body);
    } catch (const Failure& failure) {
        return std::string(failure.what());
    }
}

}  // namespace korvex::update
