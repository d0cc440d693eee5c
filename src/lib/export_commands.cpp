/*
 * Export commands find a tab through get_aba, hold its mutex while reading its parameters and
 * wheel, and pass them to the export_text formatting functions. The two writing commands first
 * open a LongJobScope, so that the orderly exit waits for a write in flight and refuses a new one.
 * They then expand "~/", create the parent folders, and send the text through write_export.
 * export_wheel formats and writes under the tab's lock and marks the tab exported. export_rows
 * copies what it needs, releases the lock, and only then formats and writes. export_target_taken
 * lets the page ask the player before a write with `replace` false.
 */
#include "lib/export_commands.h"

#include <filesystem>
#include <mutex>

#include "platform/atomic_write.h"
#include "platform/os_error.h"
#include "platform/user_dirs.h"
#include "platform/utf8_text.h"
#include "service/table_query.h"

namespace korvex {

namespace {

constexpr const char* kProductFolder = "Korvex";
constexpr const char* kNothingToExportText = "Não há fechamento para exportar.";
constexpr const char* kNoRowsText = "Nenhum jogo selecionado.";
constexpr const char* kClosingText = "O Korvex está fechando.";

// Writes the text to the target as the export was told: whether it was written (false when
// a file found at the target kept its place), or the error the user reads.
CmdResult<bool> write_export(const std::string& target, const std::string& text, IfTaken if_taken) {
    // Replace reports only an optional error. Keep uses write_new_file, whose result separates a
    // failure from a target that was already there.
    if (if_taken == IfTaken::Replace) {
        if (auto failed = write_file_replacing(target, text))
            return cmd_error(os_error_text(*failed));
        return true;
    }
    const NewFileWrite written = write_new_file(target, text);
    if (written.error) return cmd_error(os_error_text(*written.error));
    // A taken target is not an error. The answer is false, which both callers turn into an empty
    // optional.
    return !written.taken;
}

}  // namespace

std::string pasta_export() {
    const auto documents = documents_dir();
    if (!documents) return "";
    const std::filesystem::path folder = std::filesystem::path(*documents) / kProductFolder;
    std::error_code error;
    // The error_code form keeps a failure from throwing, so the function falls back to the
    // Documents folder itself.
    std::filesystem::create_directories(folder, error);
    return lossy_utf8(error ? *documents : folder.string());
}

CmdResult<std::string> default_export_name(AppState& state, u32 aba, ExportFormat format) {
    CmdResult<TabHandle> found = get_aba(state, aba);
    if (!found) return cmd_error(found.error());
    // The handle is declared before the lock guard, so the record stays alive for as long as its
    // mutex is held.
    const TabHandle handle = std::move(found.value());
    std::lock_guard lock(handle->mutex);
    return default_export_name(handle->tab.params, format);
}

CmdResult<std::string> export_preview(AppState& state, u32 aba, ExportFormat format, u64 lines,
                                      const std::optional<std::vector<u8>>& dezenas) {
    CmdResult<TabHandle> found = get_aba(state, aba);
    if (!found) return cmd_error(found.error());
    const TabHandle handle = std::move(found.value());
    std::lock_guard lock(handle->mutex);
    // Only the preview passes `dezenas` for relabelling; export_text below passes nullopt.
    return preview_export(handle->tab.params, handle->tab.wheel, format, lines, dezenas);
}

CmdResult<std::string> export_text(AppState& state, u32 aba, ExportFormat format) {
    CmdResult<TabHandle> found = get_aba(state, aba);
    if (!found) return cmd_error(found.error());
    const TabHandle handle = std::move(found.value());
    std::lock_guard lock(handle->mutex);
    return format_export(handle->tab.params, handle->tab.wheel, format, std::nullopt);
}

CmdResult<std::optional<u64>> export_wheel(AppState& state, u32 aba, const std::string& path,
                                           ExportFormat format,
                                           const std::optional<std::vector<u8>>& dezenas,
                                           IfTaken if_taken) {
    // The orderly exit waits for a write in flight; one that would begin after the exit's
    // last look does not begin.
    const LongJobScope scope(state);
    // Checked before any folder is created or tab looked up, so a refused write touches nothing.
    if (scope.exiting()) return cmd_error(kClosingText);
    const std::string target = expand_user_path(path);
    create_parent_folders(target);

    CmdResult<TabHandle> found = get_aba(state, aba);
    if (!found) return cmd_error(found.error());
    const TabHandle handle = std::move(found.value());
    std::lock_guard lock(handle->mutex);
    TabService& tab = handle->tab;

    // An empty wheel is refused before any text is built or any file is opened.
    if (tab.wheel.empty()) return cmd_error(kNothingToExportText);
    auto built = build_export(tab.params, tab.wheel, format, dezenas);
    // build_export yields either the text or a RelabelError, whose message is answered when
    // `dezenas` cannot relabel the wheel.
    if (auto* refused = std::get_if<RelabelError>(&built)) return cmd_error(refused->message);
    // The write happens under the tab's lock, so the file holds the wheel the tab marks.
    const CmdResult<bool> written = write_export(target, std::get<std::string>(built), if_taken);
    if (!written) return cmd_error(written.error());
    // With Keep and a file found at the target, the answer is none and `exported` is left as it
    // was.
    if (!*written) return std::optional<u64>{};
    // Set only after a successful write, never when the write failed or the file was kept.
    tab.exported = true;
    return std::optional<u64>(tab.wheel.size());
}

bool export_target_taken(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow a link, so a dangling link still counts as an entry. A failed
    // lookup, or no entry at all, counts as not taken.
    const auto entry = std::filesystem::symlink_status(expand_user_path(path), error);
    if (error || !std::filesystem::exists(entry)) return false;
    if (!std::filesystem::is_symlink(entry)) return !std::filesystem::is_directory(entry);
    // A link to a folder is refused by the write; any other link is a file the write replaces.
    return !std::filesystem::is_directory(std::filesystem::status(expand_user_path(path), error));
}

CmdResult<std::optional<u64>> export_rows(AppState& state, u32 aba, const std::string& path,
                                          ExportFormat format, const std::vector<u64>& indices,
                                          IfTaken if_taken) {
    const LongJobScope scope(state);  // as for export_wheel
    if (scope.exiting()) return cmd_error(kClosingText);
    ParamsDto params;
    std::vector<GameMask> games;
    {
        CmdResult<TabHandle> found = get_aba(state, aba);
        if (!found) return cmd_error(found.error());
        const TabHandle handle = std::move(found.value());
        std::lock_guard lock(handle->mutex);
        params = handle->tab.params;
        games = select_rows(handle->tab.wheel, indices);
    }
    // An empty selection, such as an empty index list, is refused before any folder is created.
    if (games.empty()) return cmd_error(kNoRowsText);
    const std::string text = format_export(params, games, format, std::nullopt);
    const std::string target = expand_user_path(path);
    // Unlike export_wheel, folders are created here only once the tab and rows have been found.
    create_parent_folders(target);
    const CmdResult<bool> written = write_export(target, text, if_taken);
    if (!written) return cmd_error(written.error());
    if (!*written) return std::optional<u64>{};
    // The count includes repeated rows, because select_rows keeps them.
    return std::optional<u64>(games.size());
}

}  // namespace korvex
