#include "update/self_replace.h"

#include <elf.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/types.h"
#include "platform/atomic_write.h"
#include "platform/os_error.h"
#include "update/failure.h"
#include "update/file_path.h"

namespace korvex::update {
namespace {

[[noreturn]] void cannot_write(const std::string& folder, int error) {
    if (error == EACCES || error == EPERM || error == EROFS)
        throw Failure("não foi possível instalar a atualização: a pasta " + folder +
                      " não permite gravação (" + os_error_text(error) + ")");
    throw Failure("não foi possível gravar a versão nova em " + folder + ": " +
                  os_error_text(error));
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

// Whether the program headers hold a PT_INTERP entry, all of them inside the contents.
bool names_a_loader(std::span<const unsigned char> contents, const Elf64_Ehdr& header) {
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
        header.e_phoff > contents.size() ||
        (contents.size() - header.e_phoff) / sizeof(Elf64_Phdr) < header.e_phnum)
        return false;
    for (u16 i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr entry;
        std::memcpy(&entry, contents.data() + header.e_phoff + i * sizeof(Elf64_Phdr),
                    sizeof entry);
        if (entry.p_type == PT_INTERP) return true;
    }
    return false;
}

void sync_folder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

void check_executable(std::span<const unsigned char> contents, const std::string& arch) {
    const Failure refused("não foi possível instalar a atualização: o pacote não é um programa " +
                          arch + " para Linux");
    u16 machine = arch == "x86_64" ? EM_X86_64 : arch == "aarch64" ? EM_AARCH64 : EM_NONE;
    if (machine == EM_NONE || contents.size() < sizeof(Elf64_Ehdr)) throw refused;
    Elf64_Ehdr header;
    std::memcpy(&header, contents.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        (header.e_type != ET_EXEC && header.e_type != ET_DYN) || header.e_machine != machine ||
        header.e_entry == 0)
        throw refused;
    // A position-independent program names the dynamic loader that starts it; a shared
    // library of the same type names none, and "runs" only to crash at once.
    if (header.e_type == ET_DYN && !names_a_loader(contents, header)) throw refused;
}

std::string write_beside(const std::string& file, std::span<const unsigned char> contents) {
    const std::string folder = folder_of(file);
    struct stat old {};
    if (::stat(file.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        throw Failure("não foi possível instalar a atualização: o programa " + file +
                      " não foi encontrado");
    if (int refusal = replace_refusal(file))
        throw Failure("não foi possível instalar a atualização: o programa " + file +
                      " não permite gravação (" + os_error_text(refusal) + ")");

    std::string temp = folder + "/." + name_of(file) + ".nova-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) cannot_write(folder, errno);

    int error = 0;
    // Never carry set-id bits over to a file this process wrote.
    if (::fchmod(fd, (old.st_mode & 0777) | S_IRUSR | S_IXUSR) != 0) error = errno;
    if (!error && !write_all(fd, contents)) error = errno ? errno : EIO;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        cannot_write(folder, error);
    }
    return temp;
}

bool put_in_place(const std::string& written, const std::string& file,
                  const std::function<void()>& before_final_rename) {
    // Swapped, the old program stays at hand until the new one has taken its answer.
    bool swapped =
        ::renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0;
    if (!swapped && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        throw Failure("não foi possível instalar a atualização: " + os_error_text(errno));
    if (!swapped) {
        // Nothing can take this one back: the last moment to refuse.
        if (before_final_rename) before_final_rename();
        if (::rename(written.c_str(), file.c_str()) != 0)
            throw Failure("não foi possível instalar a atualização: " + os_error_text(errno));
    }
    // The new program is in place; flushing the folder only makes it survive a power cut.
    sync_folder(folder_of(file));
    return swapped;
}

bool put_back(const std::string& written, const std::string& file) {
    if (::rename(written.c_str(), file.c_str()) != 0) return false;
    sync_folder(folder_of(file));
    return true;
}

}  // namespace korvex::update
