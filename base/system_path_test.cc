#include "base/system_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/ensure_folder.h"
#include "base/open_file.h"
#include "base/read_file.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/folder_names.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own under the temporary folder, removed at the end.
struct SystemPathRoot {
  testing_support::TempFolder folder{"system_path_"};
  base::SystemPath path = base::SystemPath::FromFs(folder.path()) + "/";
};

// Folder names a seller's desktop gives, whatever the system's code page: each is made
// by base's functions, written into with OpenFile, found by std::filesystem under the
// same name, and shown as the same UTF-8.
TEST(SystemPath, NamesOfAnyScriptReachTheFileSystemAsTheyAre) {
  const SystemPathRoot root;
  for (const testing_support::FolderName& row : testing_support::kFolderNames) {
    SCOPED_TRACE(row.name);
    const base::SystemPath folder = root.path + row.folder + "/Velmar/";
    ASSERT_TRUE(base::MakeFolder(folder.native()).has_value());
    const base::SystemPath file = folder + "[A]Main_001.jpg";
    std::FILE* out = base::OpenFile(file.native(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("jpeg", out);
    std::fclose(out);

    EXPECT_EQ(base::ReadFile(file.native(), 100).value_or(""), "jpeg");
    EXPECT_TRUE(fs::is_regular_file(file.fs()));
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root.path.fs()))
      names.push_back(base::SystemPath::FromFs(entry.path().filename()).ToUtf8());
    EXPECT_EQ(names, std::vector<std::string>{row.folder});
    EXPECT_EQ(file.ToUtf8(), root.path.ToUtf8() + row.folder + "/Velmar/[A]Main_001.jpg");
    std::error_code ignored;
    fs::remove_all((root.path + row.folder).fs(), ignored);
  }
}

}  // namespace
