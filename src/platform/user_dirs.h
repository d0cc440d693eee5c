// The user's home and Documents folders (XDG user directories).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// $HOME when it is an absolute path, else the password database's entry; nothing when
// neither gives one.
std::optional<std::string> home_dir();

// The value of `key` (for example "XDG_DOCUMENTS_DIR") in the text of a user-dirs.dirs
// file, with "$HOME" expanded: "$HOME/..." or an absolute path, the shell quoting undone.
// The file is only read as data, never run.
std::optional<std::string> user_dir_from_text(std::string_view text, std::string_view key,
                                              std::string_view home);

// The Documents folder: XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else the home folder; nothing when there is no home folder.
std::optional<std::string> documents_dir();

// A leading "~/" stands for the home folder; every other path is used unchanged.
std::string expand_user_path(const std::string& path);

// The file a path given by the player names, as an absolute path: a leading "~/" is the home
// folder and a relative path is taken from the process's current folder, as a write or a
// read of that path takes it. The text is not otherwise changed ("." and ".." steps and links
// are left to the system); an empty path stays empty.
std::string absolute_user_path(const std::string& path);

}  // namespace korvex
