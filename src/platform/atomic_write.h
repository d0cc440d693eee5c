// Writing a whole file so that a failed write leaves what was there before. Through a
// temporary file and a rename the old file stays whole whatever fails; written in place
// (where no rename can go) it stays whole when the write fails for want of room (no space,
// the file size limit) or before it began; only a failure in the middle of the write itself
// (an error of the device, the process killed) can leave it part old, part new.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// Creates the path's parent folder and any missing parents. Failures are ignored: the write
// that follows reports the problem. A bare file name has no parent and creates nothing.
void create_parent_folders(const std::string& path);

// Whether a rename may replace the existing file `file`: 0, or the errno of the refusal.
// One rule for every file this program replaces (exports, its own executable): a file the
// process may not write in place is not replaced by a rename either, which would get round
// its read-only mode.
int replace_refusal(const std::string& file);

// Replaces the content of `path` (created when missing) by `bytes`: the bytes go to a
// temporary file in the same folder, which is then renamed over the target, so the old
// file stays whole when anything fails. A path through a symbolic link writes the file the
// link points to (created when the link dangles), with the old file's permissions and owner.
// Where the rename cannot be used (a folder the process may not write to, another user's
// file in a sticky folder, an owner the new file could not be given) an existing file the
// process may write is written in place, after room for the new text was reserved, under an
// exclusive lock on the file: another write in place of the same file waits for it, and gives
// up after a short while with a Portuguese error that leaves the file untouched. The temporary
// file is made, renamed and on failure removed in the folder opened at the start, so that a
// folder moved meanwhile keeps no temporary file. An existing file the process may not write is
// refused. Nothing on success; otherwise the error text: the system's as from
// system_error_text, "failed to write whole buffer", or a Portuguese refusal of a path with a
// NUL byte or one naming a folder, pipe or device.
std::optional<std::string> write_file_replacing(const std::string& path, std::string_view bytes);

}  // namespace korvex
