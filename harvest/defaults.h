// harvest/defaults.h: the places and texts both front ends start from, so the window
// and the command line always agree: the job list, the save folder, the caption and a
// new job list's content.
#pragma once

#include <string>

#include "base/result.h"

namespace harvest {

// `app_dir` (ending in "/") + "data/web.txt"; by default the executable's folder.
std::string DefaultJobListPath(const std::string& app_dir);
std::string DefaultJobListPath();

// `app_dir` + "images/": the folder that receives one folder per product.
std::string DefaultSaveFolder(const std::string& app_dir);
std::string DefaultSaveFolder();

// Makes the job list at `path` with its one-line hint when no regular file is there;
// an existing list is left as it is. Fails as SaveTextFile does.
base::Result<void> MakeJobList(const std::string& path);

}  // namespace harvest
