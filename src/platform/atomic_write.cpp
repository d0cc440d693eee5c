#include "platform/atomic_write.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "platform/os_error.h"

namespace korvex {

namespace {

constexpr const char* kNulInPath = "O caminho do arquivo contém um caractere inválido (nulo).";
constexpr const char* kIsFolder = "O caminho indicado é uma pasta, não um arquivo.";
constexpr const char* kNotRegular =
    "O caminho indicado não é um arquivo comum (é um dispositivo, pipe ou socket).";

std::string errno_text() {
    return system_error_text(errno);
}

// Folder and file name of a path that names a file (no trailing '/').
std::pair<std::string, std::string> split_path(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

struct TempFile {
    int fd = -1;
    std::string path;
};

// A new file beside the target; its permissions follow the process's umask, as a newly
// created target's would.
std::optional<TempFile> create_temp(const std::string& folder, const std::string& name,
                                    std::string& error) {
    std::random_device seed;
    std::mt19937_64 rng((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Leave room in the name for the prefix and suffix within the usual 255-byte limit.
    const std::string stem = name.substr(0, 200);
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::string suffix(8, 'x');
        for (char& c : suffix) c = kAlphabet[rng() % (sizeof(kAlphabet) - 1)];
        std::string temp = folder + "/." + stem + "." + suffix + ".tmp";
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return TempFile{fd, std::move(temp)};
        if (errno != EEXIST) {
            error = errno_text();
            return std::nullopt;
        }
    }
    error = system_error_text(EEXIST);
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
        if (int refusal = replace_refusal(target)) return system_error_text(refusal);
    } else if (errno != ENOENT) {
        return errno_text();
    }

    const auto [folder, name] = split_path(target);
    if (name == "." || name == "..") return std::string(kIsFolder);
    std::string error;
    auto temp = create_temp(folder, name, error);
    if (!temp) return error;

    auto fail = [&](std::string text) {
        if (temp->fd >= 0) ::close(temp->fd);
        ::unlink(temp->path.c_str());
        return std::optional<std::string>(std::move(text));
    };
    if (exists) {
        // Keep the replaced file's permissions and, where allowed, its owner.
        if (::fchown(temp->fd, existing.st_uid, existing.st_gid) != 0) {
            // Only a privileged process may give a file away; the owner then stays ours.
        }
        if (::fchmod(temp->fd, existing.st_mode & 07777) != 0) return fail(errno_text());
    }
    if (auto written = write_all(temp->fd, bytes)) return fail(std::move(*written));
    if (::fsync(temp->fd) != 0) return fail(errno_text());
    const int fd = temp->fd;
    temp->fd = -1;
    if (::close(fd) != 0) return fail(errno_text());
    if (::rename(temp->path.c_str(), target.c_str()) != 0) return fail(errno_text());
    return std::nullopt;
}

}  // namespace korvex
