#include "update/install_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/os_error.h"
#include "update/failure.h"
#include "update/file_path.h"

namespace korvex::update {
namespace {

std::string note_of(const std::string& program) {
    return folder_of(program) + "/." + name_of(program) + ".instalacao";
}

// The names the swap gives the files it writes beside the program (see self_replace.cpp).
std::vector<std::string> hidden_copies(const std::string& program) {
    const std::string prefix = "." + name_of(program) + ".nova-";
    std::vector<std::string> out;
    if (DIR* dir = ::opendir(folder_of(program).c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name).starts_with(prefix))
                out.push_back(folder_of(program) + "/" + entry->d_name);
        ::closedir(dir);
    }
    return out;
}

void sync_folder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

std::string read_note(int fd) {
    std::string text;
    char buf[64];
    ssize_t n;
    while ((n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0 &&
           text.size() < 256)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// The note `fd` (locked here) stands for an install that never decided: the program file is
// still the old one, and what lies under the hidden names (the unconfirmed new program) goes.
std::string undo(int fd, const std::string& note, const std::string& program) {
    const std::string text = read_note(fd);
    char* end = nullptr;
    const unsigned long long old_inode = std::strtoull(text.c_str(), &end, 10);
    struct stat now {};
    const bool unchanged = end != text.c_str() && *end == '\n' &&
                           ::stat(program.c_str(), &now) == 0 && now.st_ino == old_inode;
    int removed = 0;
    for (const std::string& hidden : hidden_copies(program))
        if (::unlink(hidden.c_str()) == 0) ++removed;
    ::unlink(note.c_str());
    sync_folder(folder_of(program));
    // Killed after the new program took the name and before the note went: it had been
    // confirmed, and nothing is to be said.
    if (!unchanged) return {};
    return "uma atualização interrompida foi descartada (" + std::to_string(removed) +
           " arquivo(s)); " + program + " não mudou";
}

}  // namespace

InstallJournal::~InstallJournal() {
    if (fd >= 0) ::close(fd);
}

std::string recover_interrupted_install(const std::string& program) {
    if (program.empty()) return {};
    const std::string note = note_of(program);
    const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) return {};
        // No install is under way: what lies under the hidden names was left by an earlier
        // one (an earlier release kept the old program there); no running program needs the
        // name, since a running process keeps its own file open.
        int removed = 0;
        for (const std::string& hidden : hidden_copies(program))
            if (::unlink(hidden.c_str()) == 0) ++removed;
        if (removed == 0) return {};
        return "cópias antigas do programa removidas de " + folder_of(program) + ": " +
               std::to_string(removed);
    }
    std::string done;
    struct stat st {};
    // Locked: an install is deciding. Unlinked meanwhile: another start has undone it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
        done = undo(fd, note, program);
    ::close(fd);
    return done;
}

void begin_install_journal(InstallJournal& journal, const std::string& program) {
    const std::string folder = folder_of(program);
    struct stat old {};
    if (::stat(program.c_str(), &old) != 0)
        throw Failure("não foi possível instalar a atualização: o programa " + program +
                      " não foi encontrado");
    recover_interrupted_install(program);

    std::string temp = folder + "/." + name_of(program) + ".instalacao-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    auto refused = [&folder](int error) {
        return Failure("não foi possível instalar a atualização: a pasta " + folder +
                       " não permite gravação (" + os_error_text(error) + ")");
    };
    if (fd < 0) throw refused(errno);
    journal.fd = fd;
    const std::string text = std::to_string(old.st_ino) + "\n";
    int error = 0;
    if (::flock(fd, LOCK_EX) != 0) error = errno;
    if (!error && ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        error = errno ? errno : EIO;
    if (!error && ::fsync(fd) != 0) error = errno;
    // Never over another note: link refuses an existing name on every file system.
    if (!error && ::link(temp.c_str(), note_of(program).c_str()) != 0) error = errno;
    ::unlink(temp.c_str());
    if (error == EEXIST)
        throw Failure(
            "não foi possível instalar a atualização: outra instalação está em andamento");
    if (error) throw refused(error);
    journal.path = note_of(program);
    sync_folder(folder);
}

void end_install_journal(InstallJournal& journal) {
    if (journal.path.empty()) return;
    ::unlink(journal.path.c_str());
    sync_folder(folder_of(journal.path));
    journal.path.clear();
    if (journal.fd >= 0) ::close(journal.fd);
    journal.fd = -1;
}

}  // namespace korvex::update
