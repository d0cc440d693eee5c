// What the opener may open for the page: web, mail and phone addresses, and the files
// this program itself exported since it started.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace korvex {

// http, https, mailto and tel addresses only (the scheme in any case); no control
// characters or blanks; http and https need a host.
bool opener_url_allowed(std::string_view url);

// The files written by the export commands in this run of the program.
struct ExportedFiles {
    std::mutex mutex;
    std::set<std::string> paths;  // absolute, normalised
};

// The absolute, normalised form used to compare paths ("" for a relative or empty one).
std::string normal_path(std::string_view path);

void remember_exported(ExportedFiles& files, std::string_view path);
bool was_exported(ExportedFiles& files, std::string_view path);

}  // namespace korvex
