// base/user_folders.h: the folders where the desktop keeps a user's own files, as the
// freedesktop.org conventions name them. Paths are file-system bytes ending in "/";
// each function reads the environment at the call, from any thread. On Windows they are
// the user's known folders (local application data, Pictures) in the ANSI code page,
// ending in "\", or empty when that code page cannot spell them.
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

// The user's Pictures folder as `xdg-user-dir PICTURES` reports it (the user's
// user-dirs.dirs under $XDG_CONFIG_HOME). When that tool is missing, fails, or answers
// with the home folder itself (its answer for a folder that was never set), it is
// $HOME/Pictures. Empty when HOME is not an absolute path. Runs a child process.
std::string UserPicturesFolder();

// Whether this user may make files in the folder at `path`.
bool IsWritableFolder(const std::string& path);

}  // namespace base
