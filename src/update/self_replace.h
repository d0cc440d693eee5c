// Putting a new executable in the running one's place and starting it, with a way back.
#pragma once

#include <span>
#include <string>

namespace korvex::update {

// Refuses (throws Failure) contents that this machine could not run as a program: anything
// but a little-endian 64-bit ELF executable, or position-independent executable that names
// its dynamic loader, for `arch` ("x86_64" or "aarch64"), with an entry point. Checked
// before anything on disk is touched.
void check_executable(std::span<const unsigned char> contents, const std::string& arch);

// The new executable under the program's name, the old one kept beside it.
struct Swapped {
    std::string file;      // the program's file, now holding the new executable
    std::string previous;  // the old executable, until it is dropped or swapped back
};

// Writes contents to a new file in `file`'s folder, with the old file's permission bits
// (never its set-id bits), flushed to disk, then exchanges the two names atomically. The
// program file must be a regular file the process may write in place. On failure nothing
// is left behind and the old file is untouched. Throws Failure.
Swapped swap_in_executable(const std::string& file, std::span<const unsigned char> contents);

// Puts the old executable back under the program's name; the new one is discarded.
void swap_back(const Swapped& swapped);

// Removes the old executable once the new one has started.
void drop_previous(const Swapped& swapped);

}  // namespace korvex::update
