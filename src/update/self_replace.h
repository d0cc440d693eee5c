// Putting a new executable in the running one's place and starting it.
#pragma once

#include <span>
#include <string>

namespace korvex::update {

// Writes contents over `file` atomically: a new file in the same folder, with the old one's
// permission bits, flushed to disk and renamed over it. On failure the old file and its
// folder are left as they were. Throws Failure.
void replace_executable(const std::string& file, std::span<const unsigned char> contents);

// Starts `program` directly (no shell, no arguments), in a session of its own, with none of
// this process's open files beyond the standard three. Throws Failure.
void start_program(const std::string& program);

}  // namespace korvex::update
