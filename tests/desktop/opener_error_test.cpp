/*
 * Checks how a failure to open a file or address with the desktop's default handler becomes a
 * message for the user and a category. open_failure_text maps the not-supported, not-found and
 * permission-denied I/O codes to fixed Portuguese phrases, choosing the file or address wording by
 * the flag and adding the content type in parentheses only when the message names a plain one. Any
 * other code, or no code at all, returns the message unchanged, and an empty message gets a
 * generic phrase. classify_open_failure tells the two not-supported cases apart by the message
 * text.
 */
#include <gtest/gtest.h>

#include "platform/desktop/opener_error.h"

namespace korvex {
namespace {

TEST(OpenerError, CommonFailuresInPortugueseOthersAsGiven) {
    struct Case {
        std::optional<int> io_code;
        const char* message;
        bool address;
        const char* text;
    };
    // The nullopt rows show that the phrase depends on the code being present: the same text that
    // is translated under kIoErrorNotSupported passes through as given without a code.
    const Case cases[] = {
        {kIoErrorNotSupported, "Failed to find default application for content type 'text/plain'",
         false, "nenhum aplicativo está definido para este tipo de arquivo (text/plain)"},
        // Under a UTF-8 locale GIO quotes with typographic marks.
        {kIoErrorNotSupported,
         "Failed to find default application for content type \xE2\x80\x98text/csv\xE2\x80\x99",
         false, "nenhum aplicativo está definido para este tipo de arquivo (text/csv)"},
        {kIoErrorNotSupported, "No application is registered as handling this file", false,
         "nenhum aplicativo está definido para este tipo de arquivo"},
        {kIoErrorNotSupported,
         "Failed to find default application for content type 'x-scheme-handler/https'", true,
         "nenhum aplicativo está definido para este tipo de endereço (x-scheme-handler/https)"},
        // Something that is not a plain type is left out rather than echoed.
        {kIoErrorNotSupported, "Failed to find default application for content type 'a b'", false,
         "nenhum aplicativo está definido para este tipo de arquivo"},
        {kIoErrorNotSupported, "Operation not supported", false,
         "o sistema não oferece como abrir o arquivo"},
        {kIoErrorNotFound,
         "Error when getting information for file \xE2\x80\x9C/tmp/x.txt\xE2\x80\x9D: No such file "
         "or directory",
         false, "o arquivo não foi encontrado"},
        {kIoErrorPermissionDenied, "Permission denied", false,
         "sem permissão para abrir o arquivo"},
        {kIoErrorPermissionDenied, "Permission denied", true,
         "sem permissão para abrir o endereço"},
        // Other codes and other domains pass through.
        {0, "Failed to execute child process \"xdg-open\"", false,
         "Failed to execute child process \"xdg-open\""},
        {std::nullopt, "No application is registered as handling this file", false,
         "No application is registered as handling this file"},
        {std::nullopt, "", false, "não foi possível abrir"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_failure_text(c.io_code, c.message, c.address), c.text) << c.message;
    }
}

TEST(OpenerError, Classification) {
    EXPECT_EQ(classify_open_failure(kIoErrorNotSupported, "No application is registered"),
              OpenFailure::NoApplication);
    EXPECT_EQ(classify_open_failure(kIoErrorNotSupported, "Operation not supported"),
              OpenFailure::NotSupported);
    EXPECT_EQ(classify_open_failure(kIoErrorNotFound, ""), OpenFailure::NotFound);
    EXPECT_EQ(classify_open_failure(kIoErrorPermissionDenied, ""), OpenFailure::PermissionDenied);
    // Without a code the text alone never picks a category, even when it reads as a permission
    // error.
    EXPECT_EQ(classify_open_failure(std::nullopt, "Permission denied"), OpenFailure::Other);
}

}  // namespace
}  // namespace korvex
