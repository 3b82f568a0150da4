#include "harvest/defaults.h"

#include <filesystem>
#include <system_error>

#include "base/app_dir.h"
#include "harvest/job_list.h"
#include "harvest/texts.h"

namespace harvest {

std::string DefaultJobListPath(const std::string& app_dir) {
  return app_dir + "data/web.txt";
}

std::string DefaultJobListPath() { return DefaultJobListPath(base::AppDir()); }

std::string DefaultSaveFolder(const std::string& app_dir) { return app_dir + "images/"; }

std::string DefaultSaveFolder() { return DefaultSaveFolder(base::AppDir()); }

base::Result<void> MakeJobList(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored)) return {};
  return SaveTextFile(path, GbkTexts().job_list_hint);
}

}  // namespace harvest
