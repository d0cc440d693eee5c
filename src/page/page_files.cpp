/*
 * Serves the page files built into the executable. `page_files` hands out the generated table.
 * `find_page_file` binary-searches that table, so the table must be sorted by path.
 * `page_mime_type` picks a Content-Type from the extension alone.
 */
#include "page/page_files.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvex {

// Defined by the generated page_data.cpp.
std::span<const PageFile> embedded_page_files();

std::span<const PageFile> page_files() {
    return embedded_page_files();
}

// A request for "/index.html" is looked up as "index.html"; only one leading slash is removed.
const PageFile* find_page_file(std::string_view path) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const auto files = page_files();
    const auto it =
        std::lower_bound(files.begin(), files.end(), path,
                         [](const PageFile& f, std::string_view p) { return f.path < p; });
    // `lower_bound` gives the first path not less than the one asked for, so an exact match must
    // still be checked.
    if (it == files.end() || it->path != path) return nullptr;
    return &*it;
}

std::string_view page_mime_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {".css", "text/css; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".ico", "image/x-icon"},
        {".jpg", "image/jpeg"},
        {".js", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
    }};
    // A dot that comes before the last slash belongs to a folder name: for "a.b/c" the result is
    // octet-stream.
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    // The extension keeps its dot and is compared case-sensitively, so ".PNG" gets octet-stream.
    const auto ext = path.substr(dot);
    for (const auto& [e, mime] : kTypes)
        if (e == ext) return mime;
    return "application/octet-stream";
}

}  // namespace korvex
