// The desktop program as the desktop tests run it: the fixture page instead of the real
// one, the scenario named by KORVEX_TEST_SCENARIO, the page's reports and the shell's
// steps on stdout, and the test operations "test.*".
#include <sys/stat.h>

#include <chrono>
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

}  // namespace

int main(int argc, char** argv) {
    korvex::ShellOptions options;
    options.trace = [](std::string_view step) { print("TRACE", step); };
    options.splash_after_ready = env("KORVEX_TEST_SPLASH_AFTER_READY") == "1";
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
        return std::nullopt;
    };
    korvex::run(argc, argv, options);
}
