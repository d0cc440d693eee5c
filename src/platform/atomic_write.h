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
// up after a short while with a Portuguese error that leaves the file untouched. Only the
// regular file found at the start is written in place: the write never waits on whatever may
// take its place meanwhile (a pipe, a device, a link, another file), and refuses it with a
// Portuguese error, writing nothing. The temporary file is made, renamed and on failure
// removed in the folder opened at the start, so that a folder moved meanwhile keeps no
// temporary file. An existing file the process may not write is refused. Nothing on success;
// otherwise the error text: the system's as from system_error_text, "failed to write whole
// buffer", or a Portuguese refusal of a path with a NUL byte, one naming a folder, pipe or
// device, or a file swapped for another during the write.
std::optional<std::string> write_file_replacing(const std::string& path, std::string_view bytes);

// How a write that may not replace ended: written (neither flag), refused because the name
// was taken (nothing written, nothing changed), or failed with `error`.
struct NewFileWrite {
    bool taken = false;
    std::optional<std::string> error;
};

// Writes `bytes` to `path` as a new file, never in place of anything: whatever stands at the
// path (a file, a pipe, a link, even a dangling one) when the write begins or appears there
// before it ends, put by another write of this program or by another program, is kept, and
// the answer is `taken`. The bytes go to a temporary file beside the target, which takes the
// name whole only while the name is free (a rename that refuses to replace; where the file
// system cannot do that, a hard link and then the temporary name removed; where it cannot
// link either, the file is created exclusively under its name and written there, and removed
// again when that write fails). A path is not followed through a link at its last step. In a
// folder no temporary file can be added to, an exclusive creation of the file itself says
// whether the name is taken (and otherwise fails as the folder refuses it). Errors as for
// write_file_replacing; a folder, or a link to one, is refused as there.
NewFileWrite write_new_file(const std::string& path, std::string_view bytes);

}  // namespace korvex
