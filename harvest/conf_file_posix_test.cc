// The settings reader against the file kinds a POSIX system can put at its path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "harvest/conf_file.h"

namespace harvest {
namespace {

// What the window keeps is small; anything else at the path is refused by name, never
// read without bound or waited on.
TEST(ReadConfFile, RefusesWhatIsNoSettingsFileByName) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("velmar_conf_kinds_" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "folder");
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  std::ofstream(root / "large", std::ios::binary) << std::string((1 << 20) + 1, 'x');
  struct Row {
    const char* name;
    std::string path;
    const char* cause;
  };
  const Row kRows[] = {
      {"a folder", (root / "folder").string(), "Is a directory"},
      {"a named pipe, without waiting for a writer", (root / "fifo").string(),
       "not a regular file"},
      {"a device that never ends", "/dev/zero", "not a regular file"},
      {"past the bound", (root / "large").string(), "larger than 1048576 bytes"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<std::map<std::string, std::string>> values =
        ReadConfFile(row.path);
    ASSERT_FALSE(values.has_value());
    EXPECT_NE(values.error().detail.find(row.path), std::string::npos)
        << values.error().detail;
    EXPECT_NE(values.error().detail.find(row.cause), std::string::npos)
        << values.error().detail;
  }
  const base::Result<std::map<std::string, std::string>> none = ReadConfFile("/dev/null");
  ASSERT_TRUE(none.has_value()) << "the usual way to ask for no settings";
  EXPECT_TRUE(none->empty());
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace harvest
