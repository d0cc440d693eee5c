#include "update/self_replace.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/os_error.h"
#include "update/failure.h"

extern char** environ;

namespace korvex::update {
namespace {

std::string folder_of(const std::string& file) {
    auto slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string name_of(const std::string& file) {
    return file.substr(file.rfind('/') + 1);
}

[[noreturn]] void cannot_write(const std::string& folder, int error) {
    if (error == EACCES || error == EPERM || error == EROFS)
        throw Failure("não foi possível instalar a atualização: a pasta " + folder +
                      " não permite gravação (" + os_error_text(error) + ")");
    throw Failure("não foi possível gravar a versão nova em " + folder + ": " + os_error_text(error));
}

bool write_all(int fd, std::span<const unsigned char> contents) {
    while (!contents.empty()) {
        ssize_t n = ::write(fd, contents.data(), contents.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        contents = contents.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

void replace_executable(const std::string& file, std::span<const unsigned char> contents) {
    const std::string folder = folder_of(file);
    struct stat old {};
    if (::stat(file.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        throw Failure("não foi possível instalar a atualização: o programa " + file +
                      " não foi encontrado");

    std::string temp = folder + "/." + name_of(file) + ".nova-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) cannot_write(folder, errno);

    int error = 0;
    // Never carry set-id bits over to a file this process wrote.
    if (::fchmod(fd, (old.st_mode & 0777) | S_IRUSR | S_IXUSR) != 0) error = errno;
    if (!error && !write_all(fd, contents)) error = errno ? errno : EIO;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        cannot_write(folder, error);
    }

    // The rename is done; flushing the folder only makes it survive a power cut.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void start_program(const std::string& program) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) throw std::bad_alloc();
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        throw std::bad_alloc();
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
    if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (!error)
        error = posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    if (!error) error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error)
        throw Failure("a versão nova foi instalada, mas não pôde ser iniciada: " + os_error_text(error) +
                      "; abra o Korvex de novo");
}

}  // namespace korvex::update
