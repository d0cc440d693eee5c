// The "new version" that the install tests put in place of the program. Started with no
// argument, it reports to the installing copy as the program does and leaves a mark beside
// itself saying whether it runs in a session of its own and which descriptors it inherited.
// With KORVEX_FAKE_LOCK naming a file it also waits for the installing copy to end, as the
// program does before it looks for a running copy, and marks whether another process still
// held a lock on that file. With KORVEX_FAKE_SILENT=1 it never reports and waits to be ended.
// With --where it prints the file it would update itself over; with --check <endpoint>
// <ca file> it runs an update check in a fresh process (for a test that changes what the
// system trusts around it) and prints "null" or the error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "update/commands.h"
#include "update/start_report.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--where") {
        std::printf("%s\n", korvex::update::running_program().executable.c_str());
        return 0;
    }
    if (argc > 3 && std::string(argv[1]) == "--check") {
        korvex::update::Settings settings;
        settings.endpoint = argv[2];
        settings.ca_file = argv[3];
        settings.target = "linux";
        settings.arch = "x86_64";
        settings.current_version = "1.3.1";
        korvex::update::Pending state;
        auto answer = korvex::update::update_check(state, "pt-BR", settings);
        if (auto* text = std::get_if<std::string>(&answer))
            std::printf("%s", text->c_str());
        else
            std::printf("%s", std::get<nlohmann::ordered_json>(answer).dump().c_str());
        return 0;
    }
    if (const char* silent = std::getenv("KORVEX_FAKE_SILENT"); silent && *silent == '1') {
        for (int i = 0; i < 600; ++i) ::usleep(100'000);
        return 3;
    }
    // Only a copy that looks at the lock has a reason to wait for the installer's end.
    const char* lock = std::getenv("KORVEX_FAKE_LOCK");
    korvex::update::report_start_to_installer(lock ? std::chrono::seconds(10)
                                                   : std::chrono::seconds(0));
    std::string mark = "session:";
    mark += ::getsid(0) == ::getpid() ? "own" : "inherited";
    mark += " fds:";
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(fds)) continue;
            mark += std::string(" ") + entry->d_name;
        }
        ::closedir(fds);
    }
    if (lock) {
        const int fd = ::open(lock, O_RDWR | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        mark += free ? " lock:free" : " lock:held";
        if (fd >= 0) ::close(fd);
    }
    std::string path = std::string(argv[0]) + ".started";
    std::string temp = path + ".part";
    if (FILE* out = std::fopen(temp.c_str(), "w")) {
        std::fputs(mark.c_str(), out);
        std::fclose(out);
        std::rename(temp.c_str(), path.c_str());
    }
    return 0;
}
