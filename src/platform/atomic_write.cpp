#include "platform/atomic_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <utility>

#include "platform/os_error.h"

namespace korvex {

namespace {

constexpr const char* kNulInPath = "O caminho do arquivo contém um caractere inválido (nulo).";
constexpr const char* kIsFolder = "O caminho indicado é uma pasta, não um arquivo.";
constexpr const char* kNotRegular =
    "O caminho indicado não é um arquivo comum (é um dispositivo, pipe ou socket).";
constexpr const char* kBusy =
    "O arquivo está sendo gravado por outra operação. Tente de novo em instantes.";
constexpr const char* kSwapped =
    "O arquivo foi trocado por outro durante a gravação; nada foi gravado. Tente de novo.";

// How long an in-place write waits for another one on the same file to end: long enough
// for a large wheel on a slow disk, short enough that nothing seems to hang.
constexpr auto kLockPatience = std::chrono::seconds(2);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

std::string errno_text() {
    return system_error_text(errno);
}

// Folder and file name of a path that names a file (no trailing '/').
std::pair<std::string, std::string> split_path(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A descriptor closed with its owner.
struct OwnedFd {
    int fd = -1;
    explicit OwnedFd(int fd) : fd(fd) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
};

struct TempFile {
    int fd = -1;
    std::string name;  // in the target's folder
};

// A new file beside the target, in the opened folder; its permissions follow the process's
// umask, as a newly created target's would.
std::optional<TempFile> create_temp(int folder, const std::string& name, int& error) {
    std::random_device seed;
    std::mt19937_64 rng((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Leave room in the name for the prefix and suffix within the usual 255-byte limit.
    const std::string stem = name.substr(0, 200);
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::string suffix(8, 'x');
        for (char& c : suffix) c = kAlphabet[rng() % (sizeof(kAlphabet) - 1)];
        std::string temp = "." + stem + "." + suffix + ".tmp";
        const int fd = ::openat(folder, temp.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return TempFile{fd, std::move(temp)};
        if (errno != EEXIST) {
            error = errno;
            return std::nullopt;
        }
    }
    error = EEXIST;
    return std::nullopt;
}

std::optional<std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_text();
        }
        if (n == 0) return std::string("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

std::optional<std::string> pwrite_all(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_text();
        }
        if (n == 0) return std::string("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return std::nullopt;
}

// Makes sure the file can hold `size` bytes before any byte of it is rewritten, so that
// the failures a write can meet for want of room (no space, the process's file size limit)
// are met while the old content is still whole. Nothing when it can; otherwise the error
// text, and the file is as it was.
std::optional<std::string> reserve_in_place(int fd, off_t old_size, std::string_view bytes) {
    const auto size = static_cast<off_t>(bytes.size());
    // A write ends at the limit even inside the old length, so a text longer than the
    // limit could never be written whole.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        bytes.size() > limit.rlim_cur) {
        return system_error_text(EFBIG);
    }
    if (size == 0 || ::fallocate(fd, 0, 0, size) == 0) return std::nullopt;
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS) {
        // A partly done reservation may have lengthened the file; its content is untouched.
        if (::ftruncate(fd, old_size) != 0) return errno_text();
        return system_error_text(error);
    }
    // Where the file system cannot reserve, the growth is written first, after the old end.
    if (size <= old_size) return std::nullopt;
    if (auto failed = pwrite_all(fd, bytes.substr(static_cast<std::size_t>(old_size)), old_size)) {
        if (::ftruncate(fd, old_size) != 0) return errno_text();
        return failed;
    }
    return std::nullopt;
}

// Two writes in place of one file at once would mix their texts (one's reservation and
// length with the other's bytes), so each holds an exclusive lock on the whole file, tied to
// its own open of the file and let go when that closes. A writer that finds the lock taken
// waits for it a while and then gives up with an error; the file is then untouched.
std::optional<std::string> lock_for_writing(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return std::nullopt;
        const int error = errno;
        if (error == EINTR) continue;
        // A file system that keeps no locks cannot guard the write; refusing it there would
        // leave no way to write the file at all.
        if (error != EAGAIN && error != EACCES) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::string(kBusy);
        std::this_thread::sleep_for(kLockRetry);
    }
}

// Whether what stands at the file's name `now` is still the regular file `seen` at the start
// (the same device and inode): nothing when it is, otherwise why it may not be written.
std::optional<std::string> not_the_file_seen(const struct stat& now, const struct stat& seen) {
    if (S_ISDIR(now.st_mode)) return std::string(kIsFolder);
    if (S_ISLNK(now.st_mode)) return std::string(kSwapped);
    if (!S_ISREG(now.st_mode)) return std::string(kNotRegular);
    if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) return std::string(kSwapped);
    return std::nullopt;
}

// Whether the file `seen` at the first look may be replaced, decided on what stands at its
// name when asked: another program may have put something else there meanwhile (a socket,
// a pipe, a link, another file), whose own permissions say nothing about the file. The name
// is opened without following a link or touching what it names; when that is no longer the
// file seen, the answer says so; otherwise it is the check of the process's right to write
// the file opened. Nothing when it may be replaced.
std::optional<std::string> replace_refusal_of_seen(const std::string& target,
                                                   const struct stat& seen) {
    const OwnedFd opened(::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (opened.fd < 0) return errno == ENOENT ? std::string(kSwapped) : errno_text();
    struct stat now {};
    if (::fstat(opened.fd, &now) != 0) return errno_text();
    if (auto refused = not_the_file_seen(now, seen)) return refused;
    int refusal = ::faccessat(opened.fd, "", W_OK, AT_EMPTY_PATH | AT_EACCESS) == 0 ? 0 : errno;
    // A kernel without faccessat2 checks no descriptor: the name is checked instead, which
    // the write itself checks again against the file seen.
    if (refusal == EINVAL || refusal == ENOSYS) refusal = replace_refusal(target);
    if (refusal != 0) return system_error_text(refusal);
    return std::nullopt;
}

// Opens the file `seen` at `name` for writing in place, or says why not. What stands at the
// name may have changed since it was seen (another program may even swap a pipe or a link into
// its place meanwhile): the open follows no link and does not wait (a pipe without a reader,
// a device, a lease held elsewhere would make it wait without end), and what it opened must
// be the regular file seen before a byte is written. The descriptor it answers blocks as usual.
std::optional<std::string> open_file_seen(int folder, const std::string& name,
                                          const struct stat& seen, int& fd) {
    struct stat now {};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno_text();
    if (auto refused = not_the_file_seen(now, seen)) return refused;
    fd = ::openat(folder, name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) return std::string(kSwapped);     // a link took its place
        if (error == ENXIO) return std::string(kNotRegular);  // a pipe nobody reads
        if (error == EWOULDBLOCK) return std::string(kBusy);  // another program's lease
        if (error == EISDIR) return std::string(kIsFolder);
        return system_error_text(error);
    }
    if (::fstat(fd, &now) != 0) return errno_text();
    if (auto refused = not_the_file_seen(now, seen)) return refused;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno_text();
    return std::nullopt;
}

// Where the rename cannot go (a folder the user may not write to, another user's file in a
// sticky folder, an owner this process cannot give a new file), the file itself may still be
// writable: then it is written in place, under the lock above. The room for the new text is
// reserved before the old text is touched, and the file is cut to the new length only after
// the whole text is in. Only the regular file `seen` at the start is written.
std::optional<std::string> write_in_place(int folder, const std::string& name,
                                          const struct stat& seen, std::string_view bytes) {
    OwnedFd file(-1);
    if (auto refused = open_file_seen(folder, name, seen, file.fd)) return refused;
    const int fd = file.fd;
    std::optional<std::string> failed = lock_for_writing(fd);
    struct stat st {};
    if (!failed && ::fstat(fd, &st) != 0) failed = errno_text();
    if (!failed) failed = reserve_in_place(fd, st.st_size, bytes);
    if (!failed) failed = pwrite_all(fd, bytes, 0);
    if (!failed && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) failed = errno_text();
    if (!failed && ::fsync(fd) != 0) failed = errno_text();
    file.fd = -1;
    if (::close(fd) != 0 && !failed) failed = errno_text();
    return failed;
}

// Creates `name` in the folder, where nothing may stand yet, and writes it directly: for a
// folder the process may not add a temporary file to, and for a file system that can neither
// rename without replacing nor link. Taken when something stands at the name. A write that
// fails removes the file it began, which nobody else had seen whole.
NewFileWrite create_in_place(int folder, const std::string& name, std::string_view bytes) {
    const int fd = ::openat(folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return NewFileWrite{true, std::nullopt};
        return NewFileWrite{false, errno_text()};
    }
    std::optional<std::string> failed = write_all(fd, bytes);
    if (!failed && ::fsync(fd) != 0) failed = errno_text();
    struct stat mine {};
    const bool known = ::fstat(fd, &mine) == 0;
    if (::close(fd) != 0 && !failed) failed = errno_text();
    if (failed) {
        struct stat there {};
        if (known && ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            there.st_dev == mine.st_dev && there.st_ino == mine.st_ino)
            ::unlinkat(folder, name.c_str(), 0);
    }
    return NewFileWrite{false, std::move(failed)};
}

// The file a dangling symbolic link points to, followed through a chain of links, so that
// the write creates it as a plain write would instead of replacing the link. Nothing when
// the chain is too long.
std::optional<std::string> dangling_link_target(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return path;
        link.resize(static_cast<std::size_t>(n));
        if (!link.starts_with('/')) link = split_path(path).first + "/" + link;
        path = std::move(link);
    }
    return std::nullopt;
}

}  // namespace

void create_parent_folders(const std::string& path) {
    if (path.find('\0') != std::string::npos) return;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return;
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
}

int replace_refusal(const std::string& file) {
    return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::optional<std::string> write_file_replacing(const std::string& path, std::string_view bytes) {
    if (path.find('\0') != std::string::npos) return std::string(kNulInPath);
    if (path.empty()) return system_error_text(ENOENT);
    if (path.back() == '/') return std::string(kIsFolder);

    std::string target = path;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) return std::string(kIsFolder);
        if (!S_ISREG(existing.st_mode)) return std::string(kNotRegular);
        // Through a symbolic link the file it points to is the one replaced.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            ::free(real);
        }
        if (auto refused = replace_refusal_of_seen(target, existing)) return refused;
    } else if (errno == ENOENT) {
        auto followed = dangling_link_target(path);
        if (!followed) return system_error_text(ELOOP);
        target = std::move(*followed);
    } else {
        return errno_text();
    }

    const auto [folder_path, name] = split_path(target);
    if (name == "." || name == "..") return std::string(kIsFolder);
    // Everything below happens in this one folder, wherever it is moved meanwhile: the
    // temporary file is made, renamed and removed relative to it.
    const OwnedFd opened(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (opened.fd < 0) return errno_text();
    const int folder = opened.fd;
    int temp_error = 0;
    auto temp = create_temp(folder, name, temp_error);
    if (!temp) {
        if (exists && (temp_error == EACCES || temp_error == EPERM))
            return write_in_place(folder, name, existing, bytes);
        return system_error_text(temp_error);
    }

    auto drop_temp = [&] {
        if (temp->fd >= 0) ::close(temp->fd);
        ::unlinkat(folder, temp->name.c_str(), 0);
    };
    auto fail = [&](std::string text) {
        drop_temp();
        return std::optional<std::string>(std::move(text));
    };
    if (exists) {
        // Keep the replaced file's owner: where only the file's owner or a privileged
        // process could give the new file that owner, the file is written in place.
        struct stat fresh {};
        if (::fstat(temp->fd, &fresh) != 0) return fail(errno_text());
        if ((fresh.st_uid != existing.st_uid || fresh.st_gid != existing.st_gid) &&
            ::fchown(temp->fd, existing.st_uid, existing.st_gid) != 0) {
            drop_temp();
            return write_in_place(folder, name, existing, bytes);
        }
        if (::fchmod(temp->fd, existing.st_mode & 07777) != 0) return fail(errno_text());
    }
    if (auto written = write_all(temp->fd, bytes)) return fail(std::move(*written));
    if (::fsync(temp->fd) != 0) return fail(errno_text());
    const int fd = temp->fd;
    temp->fd = -1;
    if (::close(fd) != 0) return fail(errno_text());
    if (::renameat(folder, temp->name.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        drop_temp();
        // Another user's file in a sticky folder (such as /tmp) cannot be renamed over.
        if (exists && (error == EPERM || error == EACCES))
            return write_in_place(folder, name, existing, bytes);
        return system_error_text(error);
    }
    return std::nullopt;
}

NewFileWrite write_new_file(const std::string& path, std::string_view bytes) {
    if (path.find('\0') != std::string::npos) return NewFileWrite{false, kNulInPath};
    if (path.empty()) return NewFileWrite{false, system_error_text(ENOENT)};
    if (path.back() == '/') return NewFileWrite{false, kIsFolder};
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) {
        // A folder, or a link to one, is no file to keep: it is refused as a write that may
        // replace refuses it. Anything else, a dangling link included, keeps its place.
        struct stat followed {};
        if (S_ISDIR(there.st_mode) ||
            (S_ISLNK(there.st_mode) && ::stat(path.c_str(), &followed) == 0 &&
             S_ISDIR(followed.st_mode)))
            return NewFileWrite{false, kIsFolder};
        return NewFileWrite{true, std::nullopt};
    }
    if (errno != ENOENT) return NewFileWrite{false, errno_text()};

    const auto [folder_path, name] = split_path(path);
    if (name == "." || name == "..") return NewFileWrite{false, kIsFolder};
    const OwnedFd opened(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (opened.fd < 0) return NewFileWrite{false, errno_text()};
    const int folder = opened.fd;
    int temp_error = 0;
    auto temp = create_temp(folder, name, temp_error);
    if (!temp) {
        // No temporary file may be added here; the file itself can be made only if the folder
        // lets it, and then the name answers whether it is still free.
        if (temp_error == EACCES || temp_error == EPERM)
            return create_in_place(folder, name, bytes);
        return NewFileWrite{false, system_error_text(temp_error)};
    }
    auto fail = [&](std::string text) {
        if (temp->fd >= 0) ::close(temp->fd);
        ::unlinkat(folder, temp->name.c_str(), 0);
        return NewFileWrite{false, std::move(text)};
    };
    if (auto written = write_all(temp->fd, bytes)) return fail(std::move(*written));
    if (::fsync(temp->fd) != 0) return fail(errno_text());
    const int fd = std::exchange(temp->fd, -1);
    if (::close(fd) != 0) return fail(errno_text());

    // The whole file takes the name only if the name is still free: something another tab or
    // program put there since the first look stays as it is.
    auto taken = [&] {
        ::unlinkat(folder, temp->name.c_str(), 0);
        return NewFileWrite{true, std::nullopt};
    };
    if (::renameat2(folder, temp->name.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return NewFileWrite{};
    int error = errno;
    if (error == EEXIST) return taken();
    if (error != EINVAL && error != ENOSYS) return fail(system_error_text(error));
    // A file system (or kernel) that cannot rename without replacing: a second name given to
    // the whole file is refused just the same by a name already taken.
    if (::linkat(folder, temp->name.c_str(), folder, name.c_str(), 0) == 0) {
        ::unlinkat(folder, temp->name.c_str(), 0);
        return NewFileWrite{};
    }
    error = errno;
    if (error == EEXIST) return taken();
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS)
        return fail(system_error_text(error));
    // Nor links: the file is made under its name and written there.
    ::unlinkat(folder, temp->name.c_str(), 0);
    return create_in_place(folder, name, bytes);
}

}  // namespace korvex
