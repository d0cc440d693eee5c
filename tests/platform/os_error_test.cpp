/*
 * Tests three pieces of platform text handling. os_error_text rewrites the last " (os error N)"
 * marker of a message into " (erro N)", and drops the dots before the marker and what follows it.
 * system_error_text must end its message with that marker. lossy_utf8 swaps each invalid UTF-8
 * sequence for U+FFFD and leaves valid text as it is.
 */
#include "platform/os_error.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/utf8_text.h"

namespace korvex {
namespace {

// Text with no marker, including the empty string, comes back unchanged; with two markers only the
// second is rewritten and the first stays in English.
TEST(OsErrorText, RewritesTheLastMarker) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Acesso negado. (os error 5)", "Acesso negado (erro 5)"},
        {"Sem espaço... (os error 112)", "Sem espaço (erro 112)"},
        {"a (os error 1) b (os error 2)", "a (os error 1) b (erro 2)"},
        {"No such file or directory (os error 2)", "No such file or directory (erro 2)"},
        {"failed to write whole buffer", "failed to write whole buffer"},
        {"Não há fechamento para exportar.", "Não há fechamento para exportar."},
        {"x (os error 7))", "x (erro 7)"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(os_error_text(in), out) << in;
}

TEST(OsErrorText, SystemMessagesCarryTheCode) {
    const std::string raw = system_error_text(ENOENT);
    EXPECT_NE(raw.find(" (os error 2)"), std::string::npos);
    // The marker has to be the very end of the raw message, not just somewhere inside it.
    EXPECT_EQ(raw.rfind(" (os error 2)"), raw.size() - std::string(" (os error 2)").size());
    // Passing the code itself must agree with rewriting the raw message, and the result ends in
    // the 9 characters " (erro 2)".
    const std::string shown = os_error_text(ENOENT);
    EXPECT_EQ(shown, os_error_text(raw));
    EXPECT_EQ(shown.substr(shown.size() - 9), " (erro 2)");
}

// A cut sequence (E2 82) becomes one replacement character, while the encoded surrogate ED A0 80
// becomes three, one per byte; valid two- and four-byte sequences pass through.
TEST(LossyUtf8, ReplacesEachInvalidSequence) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Documentos/Korvex", "Documentos/Korvex"},
        {"Área \xC2\xB7 ok", "Área \xC2\xB7 ok"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE9t\xE9", "\xEF\xBF\xBDt\xEF\xBF\xBD"},                // Latin-1 bytes
        {"\xE2\x82", "\xEF\xBF\xBD"},                              // cut sequence
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lossy_utf8(in), out) << in;
}

}  // namespace
}  // namespace korvex
