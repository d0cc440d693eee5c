// The export commands: the proposed folder, the preview, the whole text, and writing the
// whole wheel or selected rows to a file. File errors reach the user through os_error_text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/app_state.h"
#include "service/cmd_result.h"
#include "service/export_text.h"

namespace korvex {

// The Documents folder's "Korvex" sub-folder, created on demand; the Documents folder
// when it cannot be created; "" when there is no Documents or home folder.
std::string pasta_export();

CmdResult<std::string> default_export_name(AppState& state, u32 aba, ExportFormat format);

// The first `lines` lines, without a final LF; a refused relabelling shows plain numbers.
CmdResult<std::string> export_preview(AppState& state, u32 aba, ExportFormat format, u64 lines,
                                      const std::optional<std::vector<u8>>& dezenas);

// The whole text of the tab's wheel, never relabelled.
CmdResult<std::string> export_text(AppState& state, u32 aba, ExportFormat format);

// What an export does with a file that stands at its path: replaces it, or keeps it and
// writes nothing, also when the file appears there while the text is being written.
enum class IfTaken { Replace, Keep };

// The command `export` (a reserved word in C++): writes the tab's whole wheel to `path`,
// marks the tab as exported and answers the number of games written; none when it was told
// to keep a file it found at the path. A leading "~/" is the home folder; the path's parent
// folders are created first, whatever happens next.
CmdResult<std::optional<u64>> export_wheel(AppState& state, u32 aba, const std::string& path,
                                           ExportFormat format,
                                           const std::optional<std::vector<u8>>& dezenas,
                                           IfTaken if_taken = IfTaken::Replace);

// Writes the selected rows (1-based, in the given order, repeats kept) without relabelling;
// the tab's lock is released before the file is written and `exported` is not touched. The
// answer is as for export_wheel.
CmdResult<std::optional<u64>> export_rows(AppState& state, u32 aba, const std::string& path,
                                          ExportFormat format, const std::vector<u64>& indices,
                                          IfTaken if_taken = IfTaken::Replace);

// Whether something other than a folder already stands at the export path (after "~/"):
// a file, or a link, even a dangling one, which a write would follow.
bool export_target_taken(const std::string& path);

// The two writes with the page's `replace` argument, called with what to do with a taken
// path: when `replace` is false and the target is taken, before the text is built or while it
// is written, nothing is written and the answer is none, so that the page can ask the player
// before it sends the write again with `replace` true.
template <class Write>
CmdResult<std::optional<u64>> export_unless_taken(const std::string& path, bool replace,
                                                  Write write) {
    if (!replace && export_target_taken(path)) return std::optional<u64>{};
    return write(replace ? IfTaken::Replace : IfTaken::Keep);
}

}  // namespace korvex
