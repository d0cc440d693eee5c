/*
 * Checks the two gates on what the program hands to the system opener. An address passes only with
 * an http, https, mailto or tel scheme in any case, a non-empty remainder, a host where the scheme
 * needs one, and no spaces or line breaks. A local file passes only when the same absolute path,
 * compared with "." and ".." resolved, was recorded as exported; relative paths never pass.
 */
#include <gtest/gtest.h>

#include "platform/desktop/opener_rule.h"

namespace korvex {
namespace {

TEST(OpenerRule, OnlyWebMailAndPhoneAddresses) {
    struct Case {
        const char* url;
        bool ok;
    };
    for (const Case c : {
             Case{"https://example.com/x?y=1", true},
             Case{"HTTP://example.com", true},
             Case{"mailto:ajuda@example.com", true},
             Case{"tel:+5511999999999", true},
             Case{"file:///etc/passwd", false},
             Case{"javascript:alert(1)", false},
             Case{"korvex://app/index.html", false},
             Case{"smb://server/share", false},
             Case{"https:///etc/passwd", false},
             Case{"https:", false},
             Case{"http://exa mple.com", false},
             Case{"https://example.com/\n", false},
             Case{"mailto:", false},
             Case{"", false},
             Case{"/usr/bin/xterm", false},
         })
        EXPECT_EQ(opener_url_allowed(c.url), c.ok) << c.url;
}

TEST(OpenerRule, OnlyFilesExportedInThisRun) {
    ExportedFiles files;
    EXPECT_FALSE(was_exported(files, "/home/u/Documentos/a.txt"));
    remember_exported(files, "/home/u/Documentos/./a.txt");
    EXPECT_TRUE(was_exported(files, "/home/u/Documentos/a.txt"));
    // Matching compares resolved forms, so a different spelling of the same absolute path still
    // finds the remembered file.
    EXPECT_TRUE(was_exported(files, "/home/u/x/../Documentos/a.txt"));
    EXPECT_FALSE(was_exported(files, "/home/u/Documentos/b.txt"));
    EXPECT_FALSE(was_exported(files, "Documentos/a.txt"));  // relative paths never match
    remember_exported(files, "relativo.txt");
    EXPECT_FALSE(was_exported(files, "relativo.txt"));
}

}  // namespace
}  // namespace korvex
