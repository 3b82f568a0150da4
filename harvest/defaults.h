// harvest/defaults.h: the places and texts both front ends start from, so the window
// and the command line always agree: the job list, the save folder, the caption and a
// new job list's content.
#pragma once

#include <string>

#include "base/result.h"

namespace harvest {

// Where a program whose executable lies in `app_dir` (ending in "/"; by default the
// running executable's folder) keeps its files. Run from a build tree it keeps them
// beside the executable: the job list in `app_dir` + "data/web.txt", the pictures in
// `app_dir` + "images/". Installed (base::IsInstalledFolder: under /usr/, under
// Windows' Programs folders, or not writable by the user) it keeps the job list in the
// user's data folder, $XDG_DATA_HOME/velmar/data/web.txt (%APPDATA%\velmar\data\web.txt
// on Windows), and the pictures in the user's Pictures folder under "Velmar/"; when the
// environment names no home, it falls back to the build tree's places. File-system bytes; folders end in "/". Any thread; reads the
// environment and asks xdg-user-dir, so a front end asks once and keeps the answer.
struct DataPlaces {
  std::string data_folder;  // the program's own files: `app_dir`, or .../velmar/
  std::string job_list;     // the default job list
  std::string save_folder;  // receives one folder per product
};
DataPlaces DefaultPlaces(const std::string& app_dir);
DataPlaces DefaultPlaces();

// DefaultPlaces' job_list and save_folder.
std::string DefaultJobListPath(const std::string& app_dir);
std::string DefaultJobListPath();
std::string DefaultSaveFolder(const std::string& app_dir);
std::string DefaultSaveFolder();

// Makes the job list at `path` with its one-line hint, in UTF-8 as the desktop's editor
// takes it (EditorTextMark in front), when no regular file is there; an existing list
// is left as it is. Fails as SaveTextFile does.
base::Result<void> MakeJobList(const std::string& path);

}  // namespace harvest
