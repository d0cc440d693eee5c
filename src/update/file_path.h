// The two halves of a file's path, for the files an install writes beside the program.
#pragma once

#include <string>

namespace korvex::update {

// The folder holding `file`: "." for a bare name, "/" for a file at the root.
inline std::string folder_of(const std::string& file) {
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// The file's own name, without its folder.
inline std::string name_of(const std::string& file) {
    return file.substr(file.rfind('/') + 1);
}

}  // namespace korvex::update
