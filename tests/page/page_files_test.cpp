/*
 * Checks the embedded page files: lookup by path with or without one leading slash, refusal of
 * unknown or near-miss paths, order by path, non-empty contents, and a MIME type chosen by
 * extension with application/octet-stream as the fallback.
 */
#include "page/page_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace korvex {
namespace {

TEST(PageFiles, IndexIsEmbeddedAndFoundWithOrWithoutLeadingSlash) {
    const PageFile* index = find_page_file("index.html");
    ASSERT_NE(index, nullptr);
    // Both spellings must return the same entry pointer, not an equal copy.
    EXPECT_EQ(find_page_file("/index.html"), index);
    EXPECT_EQ(index->mime, "text/html; charset=utf-8");
    const std::string text(index->bytes.begin(), index->bytes.end());
    EXPECT_NE(text.find("<html"), std::string::npos);
}

TEST(PageFiles, UnknownPathsAreNotFound) {
    // Near misses are not normalised: a trailing slash, "../" or a shortened extension each must
    // miss.
    for (const char* path : {"", "/", "index.htm", "index.html/", "../index.html", "nope.js"})
        EXPECT_EQ(find_page_file(path), nullptr) << path;
}

TEST(PageFiles, SortedByPathAndEveryFileHasBytes) {
    const auto files = page_files();
    ASSERT_FALSE(files.empty());
    EXPECT_TRUE(
        std::is_sorted(files.begin(), files.end(),
                       [](const PageFile& a, const PageFile& b) { return a.path < b.path; }));
    for (const PageFile& f : files) {
        // Lookup must give the address of the very element page_files lists.
        EXPECT_EQ(find_page_file(f.path), &f);
        EXPECT_FALSE(f.bytes.empty()) << f.path;
    }
}

TEST(PageFiles, MimeTypesByExtension) {
    // "dir.v2/noext" expects the extension to come from the last path part only, so a dot in a
    // folder name gives no type.
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"assets/app-1a2b.js", "text/javascript; charset=utf-8"},
        {"assets/app.css", "text/css; charset=utf-8"},
        {"assets/barlow-latin-400.woff2", "font/woff2"},
        {"assets/f.woff", "font/woff"},
        {"logo.svg", "image/svg+xml"},
        {"splash.png", "image/png"},
        {"noext", "application/octet-stream"},
        {"dir.v2/noext", "application/octet-stream"},
        {"a.exe", "application/octet-stream"},
    };
    for (const auto& [path, mime] : cases) EXPECT_EQ(page_mime_type(path), mime) << path;
}

}  // namespace
}  // namespace korvex
