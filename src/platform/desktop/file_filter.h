// The name patterns of the file dialogs' filters, from the extensions the page lists.
#pragma once

#include <string>

namespace korvex {

// A case-insensitive pattern for one extension: "txt" -> "*.[tT][xX][tT]". The extension
// "*" stands for every file ("*"); a pattern character inside a longer extension counts as one
// character of any kind.
std::string extension_pattern(const std::string& ext);

}  // namespace korvex
