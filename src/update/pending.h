// What the updater keeps between its commands, and the records it sends to the page.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/types.h"

namespace korvex::update {

struct Header {
    std::string name;
    std::string value;
    friend bool operator==(const Header&, const Header&) = default;
};

// An update the service offered, as the last successful check found it.
struct Update {
    std::string version{};          // offered, as the service wrote it
    std::string current_version{};  // the running one
    std::optional<std::string> notes{};
    std::optional<std::string> date{};  // publication date, already in its display form
    std::string download_url{};
    std::string signature{};        // Base64 of a minisign signature file
    std::vector<Header> headers{};  // the check's own request headers, sent again by the download
};

// The new executable, whole, in memory.
using Package = std::vector<unsigned char>;

template <class T>
struct Guarded {
    std::mutex mutex;
    std::optional<T> value;
};

// Managed state, created empty at start-up and kept for the life of the process. Each field
// has its own mutex; the two are never held together, nor with any other lock.
struct Pending {
    Guarded<Update> found;        // set or emptied by every successful check
    Guarded<Package> downloaded;  // a verified package of `found`; emptied by every check
};

// The answer of update_check when a newer version exists.
struct UpdateSummary {
    std::string version;
    std::string current;
    std::string notes;
    std::optional<std::string> date;
};

UpdateSummary summary_of(const Update& update);
nlohmann::ordered_json to_json(const UpdateSummary& summary);

// The payload of the event "update-progress".
struct Progress {
    u64 done = 0;
    std::optional<u64> total;  // the declared Content-Length, when there was one
};

nlohmann::ordered_json to_json(const Progress& progress);

}  // namespace korvex::update
