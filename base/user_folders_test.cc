/*
 * Checks the user-folder functions under environments made for each case. The functions read their
 * variables at the call, so a test sets up its ScopedEnvironment first and calls afterwards. The
 * Pictures tests also write a user-dirs.dirs file, and the rows that expect a folder other than
 * Pictures pass only where the real xdg-user-dir tool is installed.
 */
#include "base/user_folders.h"

#include <gtest/gtest.h>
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

TEST(UserDataFolder, Cases) {
  struct Row {
    const char* name;
    // nullopt leaves the variable unset, while "" sets it to nothing; the rows expect both to fall
    // back to the home folder.
    std::optional<std::string> home, data_home;
    std::string want;
  };
  // For "/srv/data//" both trailing slashes are stripped and one is put back, giving "/srv/data/".
  // A relative HOME such as "ann" is treated like a missing one, so the answer is empty.
  const Row kRows[] = {
      {"XDG_DATA_HOME wins", "/home/ann", "/srv/data", "/srv/data/"},
      {"its trailing slashes fold into one", "/home/ann", "/srv/data//", "/srv/data/"},
      {"unset: under home", "/home/ann", std::nullopt, "/home/ann/.local/share/"},
      {"empty: under home", "/home/ann", "", "/home/ann/.local/share/"},
      {"relative: ignored", "/home/ann", "data", "/home/ann/.local/share/"},
      {"home with a trailing slash", "/home/ann/", std::nullopt,
       "/home/ann/.local/share/"},
      {"no home and no XDG_DATA_HOME", std::nullopt, std::nullopt, ""},
      {"a relative home is no home", "ann", std::nullopt, ""},
      {"no home, but XDG_DATA_HOME", std::nullopt, "/srv/data", "/srv/data/"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The object needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before the call below.
    ScopedEnvironment env({{"HOME", row.home}, {"XDG_DATA_HOME", row.data_home}});
    EXPECT_EQ(base::UserDataFolder(), row.want);
  }
}

TEST(UserConfigFolder, Cases) {
  struct Row {
    const char* name;
    std::optional<std::string> home, config_home;
    std::string want;
  };
  const Row kRows[] = {
      {"XDG_CONFIG_HOME wins", "/home/ann", "/srv/conf//", "/srv/conf/"},
      {"unset: under home", "/home/ann/", std::nullopt, "/home/ann/.config/"},
      {"relative: ignored", "/home/ann", "conf", "/home/ann/.config/"},
      {"neither", std::nullopt, std::nullopt, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScopedEnvironment env({{"HOME", row.home}, {"XDG_CONFIG_HOME", row.config_home}});
    EXPECT_EQ(base::UserConfigFolder(), row.want);
  }
}

// Gives each test a home folder of its own under a temporary folder, so the account's real
// settings stay out of the results.
class UserPicturesFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The .config folder has to exist beforehand, since opening an ofstream does not create
    // missing folders.
    fs::create_directories(root_ / "home" / ".config");
    home_ = (root_ / "home").string();
  }

  // Writes the user's user-dirs.dirs with `line`, as xdg-user-dirs-update would.
  void WriteUserDirs(const std::string& line) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the child process reads it.
    std::ofstream(root_ / "home" / ".config" / "user-dirs.dirs")
        << "# written by the test\n"
        << line << "\n";
  }

  testing_support::TempFolder temp_folder_{"user_folders_"};
  // Initialised from temp_folder_, which must therefore stay declared above it.
  fs::path root_ = temp_folder_.path();
  std::string home_;
};

TEST_F(UserPicturesFolderTest, Cases) {
  struct Row {
    const char* name;
    std::optional<std::string> user_dirs_line;  // none: no user-dirs.dirs
    std::string want_below_home;  // the answer, as a path below the home folder
  };
  // In the last row the answer equals the home folder once its trailing slash is dropped, which
  // UserPicturesFolder treats as never set.
  const Row kRows[] = {
      {"the user's own name for it", R"(XDG_PICTURES_DIR="$HOME/Bilder")", "Bilder/"},
      {"a name with a space", R"(XDG_PICTURES_DIR="$HOME/My Pictures")", "My Pictures/"},
      {"never set: Pictures", std::nullopt, "Pictures/"},
      {"set to the home folder itself: Pictures", R"(XDG_PICTURES_DIR="$HOME/")",
       "Pictures/"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Clears what the previous row wrote; otherwise the row without a file would still find "My
    // Pictures". Removing a file that is not there is no error, so the first row passes too.
    fs::remove(root_ / "home" / ".config" / "user-dirs.dirs");
    if (row.user_dirs_line) WriteUserDirs(*row.user_dirs_line);
    ScopedEnvironment env({{"HOME", home_}, {"XDG_CONFIG_HOME", std::nullopt}});
    EXPECT_EQ(base::UserPicturesFolder(), home_ + "/" + row.want_below_home);
  }
}

TEST_F(UserPicturesFolderTest, ReadsTheUserDirsOfXdgConfigHome) {
  // The home folder gets no user-dirs.dirs here, so the answer can come only from the file under
  // XDG_CONFIG_HOME. The "elsewhere" folder is not created, as the answer is not checked for
  // existence.
  fs::create_directories(root_ / "config");
  std::ofstream(root_ / "config" / "user-dirs.dirs")
      << "XDG_PICTURES_DIR=\"" << root_.string() << "/elsewhere\"\n";
  ScopedEnvironment env(
      {{"HOME", home_}, {"XDG_CONFIG_HOME", (root_ / "config").string()}});
  EXPECT_EQ(base::UserPicturesFolder(), root_.string() + "/elsewhere/");
}

TEST_F(UserPicturesFolderTest, WithoutXdgUserDirItIsPicturesUnderHome) {
  // Naming Bilder here shows that the expected Pictures comes from the fallback and not from the
  // tool.
  WriteUserDirs(R"(XDG_PICTURES_DIR="$HOME/Bilder")");
  fs::create_directories(root_ / "empty-path");
  // With PATH pointing at an empty folder the shell cannot find the tool and exits with a nonzero
  // status, which makes the answer empty.
  ScopedEnvironment env({{"HOME", home_},
                         {"XDG_CONFIG_HOME", std::nullopt},
                         {"PATH", (root_ / "empty-path").string()}});
  EXPECT_EQ(base::UserPicturesFolder(), home_ + "/Pictures/");
}

TEST_F(UserPicturesFolderTest, NoHomeNoFolder) {
  ScopedEnvironment env({{"HOME", std::nullopt}});
  EXPECT_EQ(base::UserPicturesFolder(), "");
}

TEST(IsWritableFolder, Cases) {
  EXPECT_TRUE(base::IsWritableFolder(fs::temp_directory_path().string()));
  EXPECT_FALSE(base::IsWritableFolder("/no/such/folder/anywhere"));
  // Root passes the write check on "/", so that expectation holds only for other users.
  if (geteuid() != 0) {
    EXPECT_FALSE(base::IsWritableFolder("/"));
  }
}

}  // namespace
