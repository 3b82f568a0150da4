/*
 * Checks which folders DefaultPlaces chooses for a build tree, for an installed copy and for an
 * installed copy without a home. The fixture lays out a small build folder and a home of its own,
 * and each test points the environment at that home before it asks, so the answers do not depend
 * on who runs the tests. One test takes the write permission from the build folder, and TearDown
 * gives it back before the tree is removed.
 */
#include "harvest/defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/fixtures/temp_folder.h"
#include "tests/scoped_environment.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironment;

class DefaultPlacesTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "build" / "app");
    fs::create_directories(root_ / "home" / ".config");
    // "Bilder" is not the usual English folder name, so a result that holds it shows that the
    // Pictures folder was read from this file and not assumed.
    std::ofstream(root_ / "home" / ".config" / "user-dirs.dirs")
        << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    // The closing "/" is part of what DefaultPlaces expects: it appends "data/web.txt" straight to
    // the folder.
    build_dir_ = (root_ / "build" / "app").string() + "/";
    home_ = (root_ / "home").string();
  }
  void TearDown() override {
    // Undoes the read-only test's change. TearDown runs after a skipped test as well, so the
    // permission comes back on that way out too.
    fs::permissions(root_ / "build" / "app", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  testing_support::TempFolder temp_folder_{"defaults_"};
  // Has to stay below temp_folder_: members are initialised in the order they are declared, and
  // this one reads the other.
  fs::path root_ = temp_folder_.path();
  std::string build_dir_;
  std::string home_;
};

TEST_F(DefaultPlacesTest, Cases) {
  struct Row {
    const char* name;
    std::string app_dir;
    std::optional<std::string> data_home;
    bool with_home;
    std::string want_data, want_list, want_save;  // "{app}" and "{home}" are replaced
  };
  // The first row sets XDG_DATA_HOME as well, to show that a writable build folder takes no notice
  // of it.
  const Row kRows[] = {
      {"build tree: beside the executable", build_dir_, "/srv/data", true, "{app}",
       "{app}data/web.txt", "{app}images/"},
      {"installed in /usr/bin: the user's data and Pictures folders", "/usr/bin/",
       std::nullopt, true, "{home}/.local/share/velmar/",
       "{home}/.local/share/velmar/data/web.txt", "{home}/Bilder/Velmar/"},
      {"installed in /usr/local/bin, XDG_DATA_HOME set", "/usr/local/bin/", "/srv/data",
       true, "/srv/data/velmar/", "/srv/data/velmar/data/web.txt",
       "{home}/Bilder/Velmar/"},
      {"installed, but no home: beside the executable", "/usr/bin/", std::nullopt, false,
       "/usr/bin/", "/usr/bin/data/web.txt", "/usr/bin/images/"},
  };
  // Replaces the first "{app}" and the first "{home}", which is enough as no wanted path holds
  // either twice. "{app}" brings its own "/" and "{home}" does not, hence "{app}images/" but
  // "{home}/Bilder/Velmar/".
  auto fill = [&](std::string text, const std::string& app_dir) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{app}", app_dir}, {"{home}", home_}}) {
      if (const std::size_t at = text.find(key); at != std::string::npos) {
        text.replace(at, key.size(), value);
      }
    }
    return text;
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // XDG_CONFIG_HOME is left without a value in each row, so that the tester's own setting cannot
    // lead away from the fixture's .config folder.
    ScopedEnvironment env({{"HOME", row.with_home ? std::optional(home_) : std::nullopt},
                           {"XDG_DATA_HOME", row.data_home},
                           {"XDG_CONFIG_HOME", std::nullopt}});
    const harvest::DataPlaces places = harvest::DefaultPlaces(row.app_dir);
    EXPECT_EQ(places.data_folder, fill(row.want_data, row.app_dir));
    EXPECT_EQ(places.job_list, fill(row.want_list, row.app_dir));
    EXPECT_EQ(places.save_folder, fill(row.want_save, row.app_dir));
    // The functions that give a single path must agree with the struct, or the front ends could
    // start from different places.
    EXPECT_EQ(harvest::DefaultJobListPath(row.app_dir), places.job_list);
    EXPECT_EQ(harvest::DefaultSaveFolder(row.app_dir), places.save_folder);
  }
}

TEST_F(DefaultPlacesTest, AFolderTheUserCannotWriteHoldsAnInstalledProgram) {
  fs::permissions(root_ / "build" / "app", fs::perms::owner_read | fs::perms::owner_exec);
  // Root passes this check whatever the permission bits say, and the folder would then count as a
  // build tree, so the expectations below would not hold.
  if (access(build_dir_.c_str(), W_OK) == 0) {
    GTEST_SKIP() << "this user writes into any folder (root); app_test's "
                    "StoreTest.InstalledBothFrontEnds... runs velmar-harvest as nobody";
  }
  ScopedEnvironment env({{"HOME", home_},
                         {"XDG_DATA_HOME", std::nullopt},
                         {"XDG_CONFIG_HOME", std::nullopt}});
  EXPECT_EQ(harvest::DefaultJobListPath(build_dir_),
            home_ + "/.local/share/velmar/data/web.txt");
  EXPECT_EQ(harvest::DefaultSaveFolder(build_dir_), home_ + "/Bilder/Velmar/");
}

}  // namespace
