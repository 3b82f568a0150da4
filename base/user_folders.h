// base/user_folders.h: the folders where the desktop keeps a user's own files, as the
// freedesktop.org conventions name them. Paths are base::SystemPath's native form,
// ending in "/"; each function reads the environment at the call, from any thread. On
// Windows they are the user's known folders (roaming application data, Pictures),
// ending in "\", or empty when Windows has none.
#pragma once

#include <string>

namespace base {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share. Empty when
// neither gives an absolute path.
std::string UserDataFolder();

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; on Windows the
// local application data folder (where Qt keeps an application's settings too). Empty
// when neither gives an absolute path.
std::string UserConfigFolder();

// The file where `program` keeps the user's settings: UserConfigFolder() +
// "<program>/<program>.conf"; on Windows the roaming application data's
// "<program>\<program>.ini", where Windows programs keep settings that follow the user.
// Empty when the folder is. The file may not exist yet.
std::string UserSettingsFile(const std::string& program);

// The user's Pictures folder as `xdg-user-dir PICTURES` reports it (the user's
// user-dirs.dirs under $XDG_CONFIG_HOME). When that tool is missing, fails, or answers
// with the home folder itself (its answer for a folder that was never set), it is
// $HOME/Pictures. Empty when HOME is not an absolute path. Runs a child process.
std::string UserPicturesFolder();

// Whether this user may make files in the folder at `path`.
bool IsWritableFolder(const std::string& path);

// Whether `app_dir`, a program's folder ending in the separator, holds an installed copy,
// whose user files then belong in the user's folders rather than beside it: a folder
// the user cannot write to; on Linux also one under /usr/; on Windows also one under the
// Programs folders (%LOCALAPPDATA%\Programs, where per-user installers put programs
// the user may write to, and Program Files).
bool IsInstalledFolder(const std::string& app_dir);

}  // namespace base
