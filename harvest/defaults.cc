#include "harvest/defaults.h"

#include <filesystem>
#include <system_error>

#include "base/app_dir.h"
#include "base/system_path.h"
#include "base/user_folders.h"
#include "harvest/editor_text.h"
#include "harvest/job_list.h"
#include "harvest/texts.h"

namespace harvest {

DataPlaces DefaultPlaces(const std::string& app_dir) {
  // A build folder (or an unpacked portable copy) is the user's own and writable; an
  // installed copy lies in a folder the user cannot write to, or in the system's
  // folders for programs.
  if (base::IsInstalledFolder(app_dir)) {
    const std::string data = base::UserDataFolder();
    const std::string pictures = base::UserPicturesFolder();
    if (!data.empty() && !pictures.empty()) {
      return {.data_folder = data + "velmar/",
              .job_list = data + "velmar/data/web.txt",
              .save_folder = pictures + "Velmar/"};
    }
  }
  return {.data_folder = app_dir,
          .job_list = app_dir + "data/web.txt",
          .save_folder = app_dir + "images/"};
}

DataPlaces DefaultPlaces() { return DefaultPlaces(base::AppDir()); }

std::string DefaultJobListPath(const std::string& app_dir) {
  return DefaultPlaces(app_dir).job_list;
}

std::string DefaultJobListPath() { return DefaultJobListPath(base::AppDir()); }

std::string DefaultSaveFolder(const std::string& app_dir) {
  return DefaultPlaces(app_dir).save_folder;
}

std::string DefaultSaveFolder() { return DefaultSaveFolder(base::AppDir()); }

base::Result<void> MakeJobList(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(base::FsPath(path), ignored)) return {};
  return SaveTextFile(path, std::string(EditorTextMark()) + UserTexts().job_list_hint);
}

}  // namespace harvest
