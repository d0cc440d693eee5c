// The page's built files (HTML, scripts, styles, fonts, images), carried inside the
// executable and looked up by their path in the built folder.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korvex {

struct PageFile {
    std::string_view path;  // relative to the built folder, '/'-separated: "index.html"
    std::string_view mime;  // Content-Type, with "; charset=utf-8" for text
    std::span<const unsigned char> bytes;
};

// Every embedded file, sorted by path.
std::span<const PageFile> page_files();

// The file at `path` (a leading '/' is ignored), or null.
const PageFile* find_page_file(std::string_view path);

// The Content-Type for a file name, by its extension; "application/octet-stream" when
// the extension is unknown.
std::string_view page_mime_type(std::string_view path);

}  // namespace korvex
