// The desktop program as the desktop tests run it: the fixture page instead of the real
// one, the scenario named by KORVEX_TEST_SCENARIO, the page's reports and the shell's
// steps on stdout, the test operations "test.*", and the updater against the server that
// KORVEX_TEST_UPDATE_ENDPOINT, _CA and _KEY name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/run.h"

namespace {

std::mutex out_mutex;
const auto started = std::chrono::steady_clock::now();

// "KIND text @ms", the milliseconds since the program started.
void print(const char* kind, std::string_view text) {
    std::lock_guard lock(out_mutex);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    std::printf("%s %.*s @%lld\n", kind, static_cast<int>(text.size()), text.data(),
                static_cast<long long>(ms));
    std::fflush(stdout);
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A wheel file of `games` games of k numbers out of 1..v, drawn from a seeded generator, one
// game a line ("01 07 13 ..."); true when it was written whole.
bool write_wheel(const std::string& path, unsigned v, unsigned k, std::uint64_t games,
                 std::uint64_t seed) {
    if (v < 1 || v > 64 || k < 1 || k > v) return false;
    std::uint64_t x = seed;
    std::string text;
    text.reserve(games * (3 * k));
    for (std::uint64_t g = 0; g < games; ++g) {
        std::uint64_t game = 0;
        for (unsigned drawn = 0; drawn < k;) {
            x = x * 6364136223846793005u + 1442695040888963407u;
            const std::uint64_t bit = std::uint64_t{1} << ((x >> 33) % v);
            if ((game & bit) == 0) {
                game |= bit;
                ++drawn;
            }
        }
        for (unsigned n = 1, put = 0; n <= v; ++n) {
            if ((game >> (n - 1) & 1) == 0) continue;
            if (put++ != 0) text += ' ';
            text += static_cast<char>('0' + n / 10);
            text += static_cast<char>('0' + n % 10);
        }
        text += '\n';
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    korvex::ShellOptions options;
    // A copy an install started names its process (for a backtrace when it does not come
    // up). With KORVEX_TEST_NEW_COPY_DIES_AT naming a step of its start ("started by an
    // install", "display opened", "view made") it ends there with code 5, as a release that
    // cannot run here would; with KORVEX_TEST_NEW_COPY_HANGS_AT, it stops there for good;
    // with KORVEX_TEST_NEW_COPY_WAITS_AT, it stops there until the test creates
    // {KORVEX_TEST_GO}.new-copy (at most a minute).
    static const bool by_install = std::getenv("KORVEX_START_REPORT") != nullptr;
    static const std::string dies_at = env("KORVEX_TEST_NEW_COPY_DIES_AT");
    static const std::string hangs_at = env("KORVEX_TEST_NEW_COPY_HANGS_AT");
    static const std::string waits_at = env("KORVEX_TEST_NEW_COPY_WAITS_AT");
    options.trace = [](std::string_view step) {
        print("TRACE", step);
        if (!by_install) return;
        if (step == "started by an install")
            print("TRACE", "new copy pid " + std::to_string(::getpid()));
        if (step == dies_at) {
            print("TRACE", "the new copy dies here");
            std::_Exit(5);
        }
        if (step == hangs_at) {
            print("TRACE", "the new copy hangs here");
            for (;;) ::pause();
        }
        if (step == waits_at) {
            print("TRACE", "the new copy waits here");
            const std::string go = env("KORVEX_TEST_GO") + ".new-copy";
            struct stat info {};
            for (int i = 0; i < 6000 && ::stat(go.c_str(), &info) != 0; ++i) ::usleep(10'000);
        }
    };
    options.splash_after_ready = env("KORVEX_TEST_SPLASH_AFTER_READY") == "1";
    // A loopback update server of the test's (korvex-test-update-server).
    if (!env("KORVEX_TEST_UPDATE_ENDPOINT").empty()) {
        korvex::update::Settings settings;
        settings.endpoint = env("KORVEX_TEST_UPDATE_ENDPOINT");
        settings.ca_file = env("KORVEX_TEST_UPDATE_CA");
        settings.public_key = env("KORVEX_TEST_UPDATE_KEY");
        settings.target = "linux";
        settings.arch = "x86_64";
        settings.current_version = "1.3.1";
        options.update_settings = settings;
    }
    // An install replaces that file (a copy of this program) and ends this copy
    // KORVEX_TEST_SLOW_EXIT_MS later: a slow exit, during which it still holds the instance.
    // KORVEX_TEST_START_TIMEOUT_MS shortens the wait for the new copy's word.
    if (!env("KORVEX_TEST_INSTALL_TARGET").empty()) {
        const int slow_ms = std::atoi(env("KORVEX_TEST_SLOW_EXIT_MS").c_str());
        korvex::update::Installation installation{
            env("KORVEX_TEST_INSTALL_TARGET"), [slow_ms](int code) {
                print("TRACE", "install ends this copy");
                ::usleep(static_cast<useconds_t>(slow_ms) * 1000);
                std::_Exit(code);
            }};
        if (const int ms = std::atoi(env("KORVEX_TEST_START_TIMEOUT_MS").c_str()); ms > 0)
            installation.start_timeout = std::chrono::milliseconds(ms);
        options.update_installation = installation;
    }
    options.test_op = [](std::string_view cmd,
                         std::string_view args) -> std::optional<korvex::BridgeAnswer> {
        const auto parsed = nlohmann::json::parse(args, nullptr, false);
        if (cmd == "test.scenario")
            return korvex::BridgeAnswer{true, nlohmann::json(env("KORVEX_TEST_SCENARIO")).dump()};
        if (cmd == "test.report") {
            print("REPORT", parsed.value("line", std::string{}));
            return korvex::BridgeAnswer{true, "null"};
        }
        if (cmd == "test.go") {
            // The test lets the page go on by creating {KORVEX_TEST_GO}.{name}.
            struct stat info {};
            const std::string path =
                env("KORVEX_TEST_GO") + "." + parsed.value("name", std::string{});
            return korvex::BridgeAnswer{true, stat(path.c_str(), &info) == 0 ? "true" : "false"};
        }
        if (cmd == "test.first_run") {
            // True once for the test's go files: the copy an install started sees false.
            const std::string path = env("KORVEX_TEST_GO") + ".first-run";
            const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
            return korvex::BridgeAnswer{true, fd >= 0 ? "true" : "false"};
        }
        if (cmd == "test.pid") return korvex::BridgeAnswer{true, std::to_string(::getpid())};
        if (cmd == "test.write_wheel") {
            // Next to the go files, in the test's own folder.
            const std::string path =
                env("KORVEX_TEST_GO") + ".wheel-" + parsed.value("name", std::string{}) + ".txt";
            if (!write_wheel(path, parsed.value("v", 0u), parsed.value("k", 0u),
                             parsed.value("games", std::uint64_t{0}),
                             parsed.value("seed", std::uint64_t{1})))
                return korvex::BridgeAnswer{false, "could not write " + path};
            return korvex::BridgeAnswer{true, nlohmann::json(path).dump()};
        }
        return std::nullopt;
    };
    korvex::run(argc, argv, options);
}
