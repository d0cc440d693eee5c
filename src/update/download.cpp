/*
 * Downloads the package of the update a check found, reports progress to the page, verifies its
 * signature and keeps the verified bytes in Pending. update_download copies found under its lock,
 * so the transfer runs without holding it. fetch_package appends pieces in memory while a
 * ProgressGate decides when an update-progress event is due, and sends one more once the body
 * ends. A Failure from the fetch or the verification becomes the message answer and leaves
 * downloaded unchanged.
 */
#include <strings.h>

#include <algorithm>
#include <chrono>

#include "update/commands.h"
#include "update/failure.h"
#include "update/https.h"
#include "update/minisign.h"
#include "update/progress_gate.h"
#include "update/status_text.h"

namespace korvex::update {
namespace {

Package fetch_package(const Update& update, const EventSink& events, const Settings& settings) {
    HttpsGet get;
    get.url = update.download_url;
    get.headers = update.headers;
    // Headers that come with the update may carry their own accept, compared case-insensitively;
    // the octet-stream default is added only when none does.
    bool has_accept = std::any_of(get.headers.begin(), get.headers.end(), [](const Header& h) {
        return strcasecmp(h.name.c_str(), "accept") == 0;
    });
    if (!has_accept) get.headers.push_back({"accept", "application/octet-stream"});
    get.timeout = settings.download_timeout;
    get.max_bytes = settings.max_package_bytes;

    Package package;
    u64 done = 0;
    std::optional<u64> total;
    ProgressGate gate;
    auto send = [&events, &done, &total] {
        try {
            events("update-progress", to_json(Progress{done, total}));
        } catch (...) {
            // The page missing a progress event does not spoil the download.
        }
    };
    long status =
        https_get(settings, get, [&](std::string_view piece, std::optional<u64> declared) {
            done += piece.size();
            // Takes the size declared with the latest piece, which stays empty when the size is
            // unknown.
            total = declared;
            if (progress_due(gate, done, total, std::chrono::steady_clock::now())) send();
            package.insert(package.end(), piece.begin(), piece.end());
        });
    if (status < 200 || status >= 300)
        throw Failure("Download request failed with status: " + status_text(status));
    if (final_progress_due(gate, done)) send();
    return package;
}

}  // namespace

// The signature must name this version together with this build's target, arch and package file.
Release release_of(const Update& update, const Settings& settings) {
    return {update.version, settings.target, settings.arch, settings.package_file};
}

Answer update_download(Pending& state, const EventSink& events, const Settings& settings) {
    std::optional<Update> update;
    {
        std::lock_guard lock(state.found.mutex);
        update = state.found.value;
    }
    if (!update) return std::string("nenhuma atualização encontrada");

    Package package;
    try {
        package = fetch_package(*update, events, settings);
        verify_package(package, update->signature, settings.public_key,
                       release_of(*update, settings));
    } catch (const Failure& failure) {
        return std::string(failure.what());
    }
    {
        std::lock_guard lock(state.downloaded.mutex);
        state.downloaded.value = std::move(package);
    }
    return nlohmann::ordered_json(nullptr);
}

}  // namespace korvex::update
