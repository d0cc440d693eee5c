// update_install: the verified package replaces the program file, is started, and the process
// ends with code 0; any failure leaves the program as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_signer.h"
#include "update/commands.h"

namespace korvex::update {
namespace {

namespace fs = std::filesystem;
using testing::release_comment;
using testing::TestKey;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string error_of(const Answer& answer) {
    if (auto* text = std::get_if<std::string>(&answer)) return *text;
    return "<answered " + std::get<nlohmann::ordered_json>(answer).dump() + ">";
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct Install : ::testing::Test {
    fs::path folder;
    fs::path program;
    TestKey key;
    Settings settings;
    Pending state;
    // The new "executable" leaves a mark beside itself when it runs.
    std::string package = "#!/bin/sh\n: > \"$0.started\"\n";
    std::vector<int> exit_codes;
    Installation installation;

    Install() {
        char pattern[] = "/tmp/korvex-install-test-XXXXXX";
        folder = ::mkdtemp(pattern);
        program = folder / "korvex";
        std::ofstream(program) << "old program";
        fs::permissions(program, fs::perms(0755));
        settings.public_key = key.public_key();
        settings.target = "linux";
        settings.arch = "x86_64";
        settings.current_version = "1.3.1";
        installation = {program.string(), [this](int code) { exit_codes.push_back(code); }};
    }
    ~Install() override {
        fs::permissions(folder, fs::perms(0700));
        fs::remove_all(folder);
    }

    void found_and_downloaded(const std::string& bytes) {
        state.found.value = Update{.version = "1.4.0",
                                   .current_version = "1.3.1",
                                   .signature = key.sign(package, release_comment("1.4.0"))};
        state.downloaded.value = Package(bytes.begin(), bytes.end());
    }

    void expect_untouched() {
        EXPECT_EQ(read_file(program), "old program");
        EXPECT_EQ(listing(folder), std::vector<std::string>{"korvex"});
        EXPECT_TRUE(exit_codes.empty());
    }
};

TEST_F(Install, RefusesWithoutAFoundUpdate) {
    state.downloaded.value = Package{1, 2, 3};
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "nenhuma atualização encontrada");
    expect_untouched();
}

TEST_F(Install, RefusesBeforeTheDownload) {
    found_and_downloaded(package);
    state.downloaded.value.reset();
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "a atualização ainda não foi baixada");
    expect_untouched();
    EXPECT_TRUE(state.found.value);
}

TEST_F(Install, ReplacesStartsAndEnds) {
    found_and_downloaded(package);
    auto answer = update_install(state, installation, settings);
    ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(answer)) << error_of(answer);
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    EXPECT_EQ(read_file(program), package);
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_TRUE(state.found.value);
    EXPECT_FALSE(state.downloaded.value);

    // The new program was started: wait for its mark, then reap it.
    fs::path mark = program.string() + ".started";
    for (int i = 0; i < 500 && !fs::exists(mark); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(mark));
    ::waitpid(-1, nullptr, 0);
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"korvex", "korvex.started"}));
}

TEST_F(Install, BadSignatureLeavesTheProgramAndConsumesThePackage) {
    found_and_downloaded(package + "# tampered\n");
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "a assinatura da atualização não confere");
    expect_untouched();
    EXPECT_FALSE(state.downloaded.value);
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "a atualização ainda não foi baixada");
}

TEST_F(Install, UnwritableFolderChangesNothing) {
    if (::geteuid() == 0) {
        // Permission bits do not stop root; a sysfs folder does.
        const fs::path system_file = "/sys/kernel/uevent_seqnum";
        if (!fs::exists(system_file)) GTEST_SKIP() << "no folder that root cannot write to";
        std::string before = read_file(system_file);
        found_and_downloaded(package);
        EXPECT_EQ(error_of(update_install(state, {system_file.string(), installation.end_process},
                                          settings))
                      .find("não foi possível instalar a atualização: a pasta /sys/kernel não "
                            "permite gravação"),
                  0u);
        EXPECT_TRUE(exit_codes.empty());
        return;
    }
    fs::permissions(folder, fs::perms(0555));
    found_and_downloaded(package);
    std::string error = error_of(update_install(state, installation, settings));
    EXPECT_EQ(error.find("não foi possível instalar a atualização: a pasta " + folder.string() +
                         " não permite gravação"),
              0u)
        << error;
    fs::permissions(folder, fs::perms(0700));
    expect_untouched();
}

TEST_F(Install, MissingProgramFileIsAnError) {
    found_and_downloaded(package);
    fs::remove(program);
    EXPECT_EQ(error_of(update_install(state, installation, settings)),
              "não foi possível instalar a atualização: o programa " + program.string() +
                  " não foi encontrado");
    EXPECT_TRUE(listing(folder).empty());
    EXPECT_TRUE(exit_codes.empty());
}

}  // namespace
}  // namespace korvex::update
