#include "update/install_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "update/failure.h"
#include "update/file_path.h"

namespace korvex::update {
namespace {

std::string note_of(const std::string& program) {
    return folder_of(program) + "/." + name_of(program) + ".instalacao";
}

std::string lock_of(const std::string& program) {
    return folder_of(program) + "/." + name_of(program) + ".trava";
}

// How long an install or a start waits for the lock while no install is deciding: a start
// holds it for the few milliseconds of its sweep, an install for the moment before its note.
constexpr std::chrono::milliseconds kLockPatience{2000};
constexpr std::chrono::milliseconds kLockStep{5};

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

// What an install leaves beside the program until it decides: its new program under a hidden
// name (see self_replace.cpp) and, for an instant, its note under a temporary name.
struct Leftovers {
    std::vector<std::string> copies;
    std::vector<std::string> notes;
    bool empty() const { return copies.empty() && notes.empty(); }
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

// What a clean-up removed, and what it could not remove with the system's reason.
struct Removal {
    int removed = 0;
    std::vector<std::pair<std::string, int>> kept;
};

// Removes `files`; with `refusal` set (the folder cannot be written), removes nothing and
// keeps each for that reason. A file already gone counts neither way.
int remove_each(Removal& removal, const std::vector<std::string>& files, int refusal) {
    int removed = 0;
    for (const std::string& file : files) {
        if (refusal != 0)
            removal.kept.emplace_back(file, refusal);
        else if (::unlink(file.c_str()) == 0)
            ++removed;
        else if (errno != ENOENT)
            removal.kept.emplace_back(file, errno);
    }
    removal.removed += removed;
    return removed;
}

// "não foi possível remover A, B (reason)", the files grouped by their reason.
std::string kept_text(const std::vector<std::pair<std::string, int>>& kept) {
    std::vector<int> reasons;
    for (const auto& [file, error] : kept)
        if (std::find(reasons.begin(), reasons.end(), error) == reasons.end())
            reasons.push_back(error);
    std::string text = "não foi possível remover ";
    for (std::size_t r = 0; r < reasons.size(); ++r) {
        if (r > 0) text += "; ";
        bool first = true;
        for (const auto& [file, error] : kept) {
            if (error != reasons[r]) continue;
            text += (first ? "" : ", ") + file;
            first = false;
        }
        text += " (" + os_error_text(reasons[r]) + ")";
    }
    return text;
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
        undecided,  // a note of an install that ended without deciding, now held here
        deciding,   // a note whose install still holds it
        foreign,    // something no install wrote: not a regular file of this user
        unreadable  // could not be told (`error`)
    } kind = none;
    int fd = -1;  // the undecided note, held
    int error = 0;
};

// Looks without waiting (a FIFO would block an open for good) and without following a link.
// An install holds its note's lock exclusively; a look shares it, so that a look never
// takes a start that is dropping a note for an install that is deciding.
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
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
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

bool install_deciding(const std::string& program) {
    const Note note = look_at_note(note_of(program));
    if (note.fd >= 0) ::close(note.fd);
    return note.kind == Note::deciding;
}

// The lock every install holds from before its note until its decision, and every start
// while it sweeps, so that a start never lists the folder while an install writes its note
// and its new program there. A file beside the program that only the folder's writers can
// make, readable by this user alone, so that no other user can hold it; its last holder
// removes it. Close-on-exec, so that no program started meanwhile keeps it past its owner.
struct Lock {
    enum Kind {
        taken,
        deciding,    // held by an install that is deciding
        busy,        // held past the patience by something else
        foreign,     // something this user did not make lies under its name
        unwritable,  // the folder does not let this user make it (`error`)
        unlockable   // the file system has no locks (`error`)
    } kind = taken;
    int fd = -1;
    int error = 0;
};

Lock take_lock(const std::string& program) {
    const std::string path = lock_of(program);
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            struct stat there {};
            if (error == ELOOP || error == EISDIR || error == ENXIO ||
                ((error == EACCES || error == EPERM) && ::lstat(path.c_str(), &there) == 0))
                return {Lock::foreign};
            return {Lock::unwritable, -1, error};
        }
        Descriptor opened(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0) return {Lock::unwritable, -1, errno};
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return {Lock::foreign};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK && error != EINTR) return {Lock::unlockable, -1, error};
            if (install_deciding(program)) return {Lock::deciding};
            if (std::chrono::steady_clock::now() >= deadline) return {Lock::busy};
            std::this_thread::sleep_for(kLockStep);
            continue;
        }
        // Removed by its last holder between the open and the lock: this one is made anew.
        struct stat named {};
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || ::lstat(path.c_str(), &named) != 0 ||
            named.st_ino != st.st_ino || named.st_dev != st.st_dev) {
            if (std::chrono::steady_clock::now() >= deadline) return {Lock::busy};
            continue;
        }
        // Made by hand or by a loose umask: no other user may open it.
        if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
        return {Lock::taken, std::exchange(opened.fd, -1)};
    }
}

// The holder removes the lock before it lets it go; a lock left in a folder that became
// read-only is only an empty file, and taken again as it is.
void release_lock(int fd, const std::string& program) {
    if (fd < 0) return;
    ::unlink(lock_of(program).c_str());
    ::close(fd);
}

struct HeldLock {
    int fd;
    const std::string& program;
    HeldLock(int fd, const std::string& program) : fd(fd), program(program) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { release_lock(fd, program); }
};

// The note `fd` (held here) stands for an install that never decided: the program file is
// still the old one, and what it left beside the program (the unconfirmed new program, a
// temporary note) goes. With `refusal` set, the folder cannot be written: nothing goes, and
// the answer says what stays and why.
std::string undo(int fd, const std::string& note, const std::string& program, int refusal) {
    const std::string text = read_note(fd);
    char* end = nullptr;
    const unsigned long long old_inode = std::strtoull(text.c_str(), &end, 10);
    struct stat now {};
    const bool unchanged = end != text.c_str() && *end == '\n' &&
                           ::stat(program.c_str(), &now) == 0 && now.st_ino == old_inode;
    const Leftovers left = leftovers_of(program);
    Removal removal;
    remove_each(removal, left.copies, refusal);
    remove_each(removal, left.notes, refusal);
    const int files = removal.removed;
    remove_each(removal, {note}, refusal);
    if (refusal == 0) sync_folder(folder_of(program));
    // Killed after the new program took the name and before the note went: it had been
    // confirmed, and only what could not be removed is to be said.
    if (!unchanged) return removal.kept.empty() ? std::string() : kept_text(removal.kept);
    if (removal.kept.empty())
        return "uma atualização interrompida foi descartada (" + std::to_string(files) +
               " arquivo(s)); " + program + " não mudou";
    if (files == 0)
        return "uma atualização interrompida não pôde ser descartada: " + kept_text(removal.kept) +
               "; " + program + " não mudou";
    return "uma atualização interrompida foi descartada em parte (" + std::to_string(files) +
           " arquivo(s) removido(s)); " + kept_text(removal.kept) + "; " + program + " não mudou";
}

// No install is deciding (the lock is held here, or the folder cannot be written at all):
// what lies under the hidden and temporary names was left by an earlier one (an earlier
// release kept the old program there, a kill came between a note's writing and its
// linking); no running program needs the name, since a running process keeps its own file
// open.
std::string sweep(const std::string& program, int refusal) {
    const Leftovers left = leftovers_of(program);
    Removal removal;
    const int copies = remove_each(removal, left.copies, refusal);
    const int notes = remove_each(removal, left.notes, refusal);
    std::string said;
    auto add = [&said](const std::string& part) { said += (said.empty() ? "" : "; ") + part; };
    if (copies > 0)
        add("cópias antigas do programa removidas de " + folder_of(program) + ": " +
            std::to_string(copies));
    if (notes > 0)
        add("notas de instalação incompletas removidas de " + folder_of(program) + ": " +
            std::to_string(notes));
    if (!removal.kept.empty()) add(kept_text(removal.kept));
    return said;
}

// Whether anything an install leaves lies beside the program: a start with nothing to
// drop makes no lock.
bool anything_left(const std::string& program) {
    struct stat st {};
    return ::lstat(note_of(program).c_str(), &st) == 0 || !leftovers_of(program).empty();
}

std::string install_underway(const std::string& program) {
    return "uma instalação está em andamento em " + folder_of(program) +
           "; o que ela deixar será verificado no próximo início";
}

// Under the lock (or with `refusal`, the folder's reason for refusing any change): drops
// what an install that never decided left, or what earlier installs left.
std::string clean_up(const std::string& program, int refusal) {
    const std::string note = note_of(program);
    const Note found = look_at_note(note);
    switch (found.kind) {
        case Note::undecided: {
            const Descriptor held(found.fd);
            return undo(held.fd, note, program, refusal);
        }
        case Note::deciding:
            return install_underway(program);
        case Note::unreadable:
            return "a nota de instalação " + note + " não pôde ser lida (" +
                   os_error_text(found.error) + "); ela será verificada no próximo início";
        case Note::foreign: {
            // Left as it is (nothing the player did not write is deleted); it only stops
            // installs, which say so.
            const std::string swept = sweep(program, refusal);
            return "há um objeto estranho em " + note +
                   "; as atualizações só poderão ser instaladas depois que ele for removido" +
                   (swept.empty() ? "" : "; " + swept);
        }
        case Note::none:
            break;
    }
    return sweep(program, refusal);
}

}  // namespace

InstallJournal::~InstallJournal() {
    if (fd >= 0) ::close(fd);
    if (lock_fd >= 0) release_lock(lock_fd, program);
}

std::string recover_interrupted_install(const std::string& program) {
    if (program.empty() || !anything_left(program)) return {};
    const Lock lock = take_lock(program);
    switch (lock.kind) {
        case Lock::taken: {
            const HeldLock held(lock.fd, program);
            return clean_up(program, 0);
        }
        case Lock::deciding:
            return install_underway(program);
        case Lock::busy:
            return "a limpeza de " + folder_of(program) +
                   " ficou para o próximo início: " + lock_of(program) +
                   " está em uso por outro processo";
        case Lock::foreign:
            return "há um objeto estranho em " + lock_of(program) +
                   "; as atualizações só poderão ser instaladas depois que ele for removido";
        case Lock::unwritable:
            // No install of this user can be writing where it cannot make the lock, and
            // nothing can be removed there: what is left is only named, with the reason.
            if (lock.error == EACCES || lock.error == EPERM || lock.error == EROFS)
                return clean_up(program, lock.error);
            return "a limpeza de " + folder_of(program) +
                   " ficou para o próximo início: " + lock_of(program) + " não pôde ser criado (" +
                   os_error_text(lock.error) + ")";
        case Lock::unlockable:
            return "a limpeza de " + folder_of(program) + " não foi feita: a pasta não permite " +
                   "travas (" + os_error_text(lock.error) + ")";
    }
    return {};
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

    const Lock lock = take_lock(program);
    switch (lock.kind) {
        case Lock::taken:
            journal.lock_fd = lock.fd;
            journal.program = program;
            break;
        case Lock::deciding:
            throw another;
        case Lock::busy:
            throw Failure("não foi possível instalar a atualização: " + lock_of(program) +
                          " está em uso por outro processo; tente de novo");
        case Lock::foreign:
            throw Failure("não foi possível instalar a atualização: há um objeto estranho em " +
                          lock_of(program) + "; remova-o e tente de novo");
        case Lock::unwritable:
            throw refused(lock.error);
        case Lock::unlockable:
            // Some network file systems: the note's own lock keeps two installs apart, and
            // no start sweeps there.
            ::unlink(lock_of(program).c_str());
            break;
    }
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
            const Descriptor held(found.fd);
            undo(held.fd, note, program, 0);
            break;
        }
        case Note::none:
            if (journal.lock_fd >= 0) sweep(program, 0);
            break;
    }

    std::string temp = folder + "/." + name_of(program) + ".instalacao-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw refused(errno);
    journal.fd = fd;
    const std::string text = std::to_string(old.st_ino) + "\n";
    int error = 0;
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
    release_lock(journal.lock_fd, journal.program);
    journal.lock_fd = -1;
}

}  // namespace korvex::update
