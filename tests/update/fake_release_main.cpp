// The "new version" that the install tests put in place of the program. Started with no
// argument, it leaves a mark beside itself saying whether it runs in a session of its own and
// which descriptors it inherited. With --where it prints the file it would update itself over;
// with --check <endpoint> <ca file> it runs an update check in a fresh process (for a test that
// changes what the system trusts around it) and prints "null" or the error.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "update/commands.h"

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
    std::string path = std::string(argv[0]) + ".started";
    std::string temp = path + ".part";
    if (FILE* out = std::fopen(temp.c_str(), "w")) {
        std::fputs(mark.c_str(), out);
        std::fclose(out);
        std::rename(temp.c_str(), path.c_str());
    }
    return 0;
}
