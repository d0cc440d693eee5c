/*
 * Tests reading a folder entry from user-dirs.dirs text, finding the documents folder, and
 * expanding "~/" paths. The parsing cases run on plain strings. The other tests use ScratchHome,
 * which points HOME at a temporary folder for each test, unsets XDG_CONFIG_HOME and puts both back
 * afterwards. That way documents_dir and home_dir read only files the test writes.
 */
#include "platform/user_dirs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(UserDirs, DocumentsEntryOfTheFile) {
    const std::string home = "/home/ana";
    struct Case {
        std::string text;
        std::optional<std::string> dir;
    };
    // Accepted values are double-quoted and are either absolute or begin with $HOME followed by a
    // slash or the end. Unquoted values, $HOMEX, command substitution and a longer key all give
    // nullopt. Escaped quotes are unescaped, spaces around the key and "=" are allowed, CRLF
    // endings work, and a later entry overrides an earlier one.
    const std::vector<Case> cases = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n", "/home/ana/Documentos"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR = \"/dados/docs\"  \n",
         "/dados/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Meus \\\"docs\\\"\"\n", "/home/ana/Meus \"docs\""},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/ana"},
        {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOMEX/docs\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=$HOME/docs\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$(rm -rf /)\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIRX=\"/x\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"/a\"\r\nXDG_DOCUMENTS_DIR=\"/b\"\r\n", "/b"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_dir_from_text(c.text, "XDG_DOCUMENTS_DIR", home), c.dir) << c.text;
    }
}

// Points HOME and XDG_CONFIG_HOME at a scratch folder for one test.
struct ScratchHome : testing::Test {
    std::filesystem::path root;
    std::optional<std::string> old_home, old_config;

    void SetUp() override {
        // The process id and the test name keep the folder apart per run and per test, and
        // remove_all clears anything an earlier crashed run left behind.
        root = std::filesystem::temp_directory_path() /
               ("korvex-home-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / ".config");
        // A variable that was unset is remembered as absent, so TearDown unsets it again instead
        // of setting it to an empty value.
        if (const char* h = std::getenv("HOME")) old_home = h;
        if (const char* c = std::getenv("XDG_CONFIG_HOME")) old_config = c;
        ::setenv("HOME", root.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        old_home ? (void)::setenv("HOME", old_home->c_str(), 1) : (void)::unsetenv("HOME");
        old_config ? (void)::setenv("XDG_CONFIG_HOME", old_config->c_str(), 1)
                   : (void)::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(root);
    }
};

// With no file the documents folder is HOME itself. Then the file under HOME/.config is read, and
// once XDG_CONFIG_HOME is set, the file in that folder is read instead.
TEST_F(ScratchHome, DocumentsFromTheUserDirsFileElseHome) {
    EXPECT_EQ(documents_dir(), root.string());
    std::ofstream(root / ".config" / "user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n";
    EXPECT_EQ(documents_dir(), (root / "Documentos").string());

    std::filesystem::create_directories(root / "other");
    std::ofstream(root / "other" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    ::setenv("XDG_CONFIG_HOME", (root / "other").c_str(), 1);
    EXPECT_EQ(documents_dir(), "/srv/docs");
}

TEST_F(ScratchHome, UserDirsThatIsNotAFileIsIgnored) {
    // A directory at the file's path is treated as no file, so the answer falls back to HOME.
    std::filesystem::create_directories(root / ".config" / "user-dirs.dirs");
    EXPECT_EQ(documents_dir(), root.string());
}

TEST_F(ScratchHome, TildeSlashIsTheHomeFolder) {
    // Only a leading "~/" is expanded; "~user" forms, a tilde inside the path and a bare "~" stay
    // as given.
    EXPECT_EQ(expand_user_path("~/x/V.DAT"), root.string() + "/x/V.DAT");
    EXPECT_EQ(expand_user_path("~x/V.DAT"), "~x/V.DAT");
    EXPECT_EQ(expand_user_path("a/~/b"), "a/~/b");
    EXPECT_EQ(expand_user_path("~"), "~");
    EXPECT_EQ(home_dir(), root.string());
}

// Relative paths, including "~x" and "..", are joined to the current directory without being
// normalised; an empty path stays empty.
TEST_F(ScratchHome, AbsoluteFormIsTheFileAWriteOfThePathReaches) {
    const std::string here = std::filesystem::current_path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"~/Korvex/x.DAT", root.string() + "/Korvex/x.DAT"},
        {"/srv/x.DAT", "/srv/x.DAT"},
        {"x.DAT", here + "/x.DAT"},
        {"~x/V.DAT", here + "/~x/V.DAT"},
        {"../x.DAT", here + "/../x.DAT"},
        {"", ""},
    };
    for (const auto& [given, absolute] : cases)
        EXPECT_EQ(absolute_user_path(given), absolute) << given;
}

}  // namespace
}  // namespace korvex
