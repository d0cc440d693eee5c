/*
 * Checks that the glob pattern extension_pattern builds for a dialog filter lets through exactly
 * the expected names under fnmatch with no flags, so any case folding has to live in the pattern
 * itself: "txt" passes "RODA.TXT", "*" passes every name, and a name with a further suffix after
 * the extension fails.
 */
#include <fnmatch.h>
#include <gtest/gtest.h>

#include "platform/desktop/file_filter.h"

namespace korvex {
namespace {

// The names each filter of the dialogs lets through, matched as GTK matches a pattern.
TEST(FileFilter, NamesEachExtensionLetsThrough) {
    struct Case {
        const char* ext;
        const char* name;
        bool shown;
    };
    for (const Case c : {
             Case{"txt", "roda.txt", true},
             Case{"txt", "RODA.TXT", true},
             Case{"dat", "roda.Dat", true},
             Case{"dat", "roda.dat.bak", false},
             Case{"csv", "roda", false},
             Case{"*", "roda", true},
             Case{"*", "minha.matriz", true},
             Case{"*", "roda.txt", true},
             Case{"t*t", "roda.txt", true},
             Case{"t*t", "roda.tabelat", false},
         }) {
        const std::string pattern = extension_pattern(c.ext);
        // fnmatch returns 0 on a match; a failing case prints the built pattern next to the
        // extension and name.
        EXPECT_EQ(fnmatch(pattern.c_str(), c.name, 0) == 0, c.shown)
            << c.ext << " " << c.name << " (" << pattern << ")";
    }
}

}  // namespace
}  // namespace korvex
