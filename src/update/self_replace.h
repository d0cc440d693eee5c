// Writing a new executable beside the running one, and putting it in the program's place.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace korvex::update {

// Refuses (throws Failure) contents that this machine could not run as a program: anything
// but a little-endian 64-bit ELF executable, or position-independent executable that names
// its dynamic loader, for `arch` ("x86_64" or "aarch64"), with an entry point. Checked
// before anything on disk is touched.
void check_executable(std::span<const unsigned char> contents, const std::string& arch);

// Writes contents to a new hidden file in `file`'s folder (".{name}.nova-XXXXXX"), with the
// old file's permission bits (never its set-id bits), flushed to disk, and answers its path.
// The program file must be a regular file the process may write in place. On failure
// nothing is left behind. Throws Failure.
std::string write_beside(const std::string& file, std::span<const unsigned char> contents);

// Puts the file `written` under the program's name in one step (the running process keeps
// its own copy open). Where the file system can swap the two names, the old program then lies
// under `written`'s name and the answer is true (put_back undoes the swap); elsewhere the old
// file is gone, and `before_final_rename` is called first: it throws to refuse a rename that
// cannot be undone. Throws Failure with the system's reason; both files then stay where they
// were.
bool put_in_place(const std::string& written, const std::string& file,
                  const std::function<void()>& before_final_rename = {});

// Undoes a swap of put_in_place that answered true: the old program takes its name back and
// the new file goes. False when the system refused.
bool put_back(const std::string& written, const std::string& file);

}  // namespace korvex::update
