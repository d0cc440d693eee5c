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

// An open descriptor closed with its owner.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The lock on the program's folder that every install holds from before its note until its
// decision, and without which nothing is swept: a start that lists the folder while an
// install writes its note and its new program would otherwise delete that program. Tried
// without waiting. Close-on-exec, so that no program started meanwhile keeps it past its
// owner. Answers the locked folder's descriptor, or -1 and `error`.
int lock_folder(const std::string& folder, int& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// What an install leaves beside the program until it decides: its new program under a hidden
// name (see self_replace.cpp) and, for an instant, its note under a temporary name.
struct Leftovers {
    std::vector<std::string> copies;
    std::vector<std::string> notes;
};

Leftovers leftovers_of(const std::string& program) {
    const std::string folder = folder_of(program);
    const std::string copy = "." + name_of(program) + ".nova-";
    const std::string note = "." + name_of(program) + ".instalacao-";
    Leftovers out;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(copy)) out.copies.push_back(folder + "/" + entry->d_name);
            if (name.starts_with(note)) out.notes.push_back(folder + "/" + entry->d_name);
        }
        ::closedir(dir);
    }
    return out;
}

int remove_all(const std::vector<std::string>& files) {
    int removed = 0;
    for (const std::string& file : files)
        if (::unlink(file.c_str()) == 0) ++removed;
    return removed;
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

// What lies under the note's name.
struct Note {
    enum Kind {
        none,       // nothing
        undecided,  // a note of an install that ended without deciding, now locked here
        deciding,   // a note whose install still holds it
        foreign,    // something no install wrote: not a regular file of this user
        unreadable  // could not be told (`error`)
    } kind = none;
    int fd = -1;  // the undecided note, locked
    int error = 0;
};

// Looks without waiting (a FIFO would block an open for good) and without following a link.
Note look_at_note(const std::string& note) {
    const int fd = ::open(note.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {};
        // Out of descriptors or memory says nothing about the object.
        if (error == EMFILE || error == ENFILE || error == ENOMEM || error == EINTR)
            return {Note::unreadable, -1, error};
        return {Note::foreign};  // a link (ELOOP), another user's file (EACCES), a socket
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return {Note::unreadable, -1, error};
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return {Note::foreign};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Held: an install of an earlier release, which locks only its note, is deciding.
        ::close(fd);
        return {Note::deciding};
    }
    // Unlinked between the open and the lock: undone by a start of an earlier release.
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        return {};
    }
    return {Note::undecided, fd};
}

// The note `fd` (locked here) stands for an install that never decided: the program file is
// still the old one, and what it left beside the program (the unconfirmed new program, a
// temporary note) goes.
std::string undo(int fd, const std::string& note, const std::string& program) {
    const std::string text = read_note(fd);
    char* end = nullptr;
    const unsigned long long old_inode = std::strtoull(text.c_str(), &end, 10);
    struct stat now {};
    const bool unchanged = end != text.c_str() && *end == '\n' &&
                           ::stat(program.c_str(), &now) == 0 && now.st_ino == old_inode;
    const Leftovers left = leftovers_of(program);
    const int removed = remove_all(left.copies) + remove_all(left.notes);
    ::unlink(note.c_str());
    sync_folder(folder_of(program));
    // Killed after the new program took the name and before the note went: it had been
    // confirmed, and nothing is to be said.
    if (!unchanged) return {};
    return "uma atualização interrompida foi descartada (" + std::to_string(removed) +
           " arquivo(s)); " + program + " não mudou";
}

// No install is deciding (the folder's lock is held here): what lies under the hidden and
// temporary names was left by an earlier one (an earlier release kept the old program there,
// a kill came between a note's writing and its linking); no running program needs the name,
// since a running process keeps its own file open.
std::string sweep(const std::string& program) {
    const Leftovers left = leftovers_of(program);
    const int copies = remove_all(left.copies);
    const int notes = remove_all(left.notes);
    std::string said;
    if (copies > 0)
        said = "cópias antigas do programa removidas de " + folder_of(program) + ": " +
               std::to_string(copies);
    if (notes > 0)
        said += (said.empty() ? "" : "; ") + std::string("notas de instalação incompletas ") +
                "removidas de " + folder_of(program) + ": " + std::to_string(notes);
    return said;
}

}  // namespace

InstallJournal::~InstallJournal() {
    if (fd >= 0) ::close(fd);
    if (folder_fd >= 0) ::close(folder_fd);
}

std::string recover_interrupted_install(const std::string& program) {
    if (program.empty()) return {};
    int error = 0;
    // Taken: an install is deciding (or another start sweeps). Not to be had at all (a
    // folder that cannot be read or locked): nothing is swept, since no install could be
    // told from what it left.
    const Descriptor folder(lock_folder(folder_of(program), error));
    if (folder.fd < 0) return {};
    const std::string note = note_of(program);
    const Note found = look_at_note(note);
    switch (found.kind) {
        case Note::undecided: {
            const Descriptor locked(found.fd);
            return undo(locked.fd, note, program);
        }
        case Note::deciding:
        case Note::unreadable:
            return {};
        case Note::foreign: {
            // Left as it is (nothing the player did not write is deleted); it only stops
            // installs, which say so.
            const std::string swept = sweep(program);
            return "há um objeto estranho em " + note +
                   "; as atualizações só poderão ser instaladas depois que ele for removido" +
                   (swept.empty() ? "" : "; " + swept);
        }
        case Note::none:
            break;
    }
    return sweep(program);
}

void begin_install_journal(InstallJournal& journal, const std::string& program) {
    const std::string folder = folder_of(program);
    struct stat old {};
    if (::stat(program.c_str(), &old) != 0)
        throw Failure("não foi possível instalar a atualização: o programa " + program +
                      " não foi encontrado");
    auto refused = [&folder](int error) {
        return Failure("não foi possível instalar a atualização: a pasta " + folder +
                       " não permite gravação (" + os_error_text(error) + ")");
    };
    const Failure another(
        "não foi possível instalar a atualização: outra instalação está em andamento");

    int error = 0;
    journal.folder_fd = lock_folder(folder, error);
    if (journal.folder_fd < 0 && error == EWOULDBLOCK) throw another;
    // A folder that cannot be locked at all (some network file systems) installs as before
    // the lock: its note's own lock keeps two installs apart, and no start sweeps it.
    const std::string note = note_of(program);
    const Note found = look_at_note(note);
    switch (found.kind) {
        case Note::foreign:
            throw Failure("não foi possível instalar a atualização: há um objeto estranho em " +
                          note + "; remova-o e tente de novo");
        case Note::deciding:
            throw another;
        case Note::unreadable:
            throw refused(found.error);
        case Note::undecided: {
            const Descriptor locked(found.fd);
            undo(locked.fd, note, program);
            break;
        }
        case Note::none:
            if (journal.folder_fd >= 0) sweep(program);
            break;
    }

    std::string temp = folder + "/." + name_of(program) + ".instalacao-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw refused(errno);
    journal.fd = fd;
    const std::string text = std::to_string(old.st_ino) + "\n";
    error = 0;
    if (::flock(fd, LOCK_EX) != 0) error = errno;
    if (!error && ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        error = errno ? errno : EIO;
    if (!error && ::fsync(fd) != 0) error = errno;
    // Never over another note: link refuses an existing name on every file system.
    if (!error && ::link(temp.c_str(), note.c_str()) != 0) error = errno;
    ::unlink(temp.c_str());
    if (error == EEXIST) throw another;
    if (error) throw refused(error);
    journal.path = note;
    sync_folder(folder);
}

void end_install_journal(InstallJournal& journal) {
    if (journal.path.empty()) return;
    ::unlink(journal.path.c_str());
    sync_folder(folder_of(journal.path));
    journal.path.clear();
    if (journal.fd >= 0) ::close(journal.fd);
    journal.fd = -1;
    // Last: the note is gone before a start may sweep.
    if (journal.folder_fd >= 0) ::close(journal.folder_fd);
    journal.folder_fd = -1;
}

}  // namespace korvex::update
