// What the Windows seams do with what only Windows has: UTF-16 names, which the
// engine's paths hold as UTF-8 whatever the ANSI code page, and read-only files.
#include <windows.h>
// <windows.h> names its ReplaceFileA/W function ReplaceFile by a macro, which would
// rename ours.
#undef ReplaceFile

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/ensure_folder.h"
#include "base/find_program.h"
#include "base/open_file.h"
#include "base/read_file.h"
#include "base/replace_file.h"
#include "base/wide_path.h"

namespace {

// A path that doesn't exist gives INVALID_FILE_ATTRIBUTES, which has every bit set, the directory
// bit included, so it must be ruled out before that bit is tested. The ANSI call suits only ASCII
// paths such as root_.
bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Gives each test a fresh folder in root_. Nothing is removed on teardown: each test deletes what
// it made, innermost first, because Windows removes only empty folders.
class WindowsPaths : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    // GetTempPathA ends its result with a backslash, so the name follows with no separator. The
    // process id and test name keep concurrent runs and tests out of each other's folders.
    root_ = std::string(temp) + "windows_paths_" + std::to_string(GetCurrentProcessId()) +
            "_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(base::MakeFolder(root_).has_value());
  }
  std::string root_;
};

// The engine's paths are UTF-8 whatever the ANSI code page (scripts/wine-run runs these
// tests with 936; a seller's may be 1252): each folder below is one folder of that
// name, its file written, replaced and read through the engine's functions.
TEST_F(WindowsPaths, FolderNamesOfAnyScriptAreMadeAsTheyAre) {
  struct Row {
    const char* name;
    const char* folder;
    const wchar_t* wide;
  };
  const Row kRows[] = {
      {"Chinese", "图片", L"\u56FE\u7247"},
      {"a GBK trail byte that equals a backslash", "乗", L"\u4E57"},
      {"Vietnamese", "Hình ảnh", L"H\u00ECnh \u1EA3nh"},
      {"emoji, outside the BMP", "🙂", L"\U0001F642"},
  };
  // Widens byte by byte, which is right for ASCII alone: a UTF-8 name of several bytes would
  // become as many wrong characters.
  const std::wstring wide_root(root_.begin(), root_.end());  // ASCII
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string folder = root_ + "\\" + row.folder + "\\Velmar";
    ASSERT_TRUE(base::MakeFolder(folder).has_value());
    ASSERT_TRUE(base::ReplaceFile(folder + "\\a.jpg", "old").has_value());
    // The first call creates the file and the second has to overwrite it, so both cases run under
    // each name.
    ASSERT_TRUE(base::ReplaceFile(folder + "\\a.jpg", "new").has_value());
    EXPECT_EQ(base::ReadFile(folder + "\\a.jpg", 16).value_or(""), "new");
    std::FILE* file = base::OpenFile(folder + "\\b.jpg", "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    WIN32_FIND_DATAW found;
    // Lists the root through the wide API, which shows the name as stored on disk, whatever the
    // code page.
    HANDLE search = FindFirstFileW((wide_root + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::wstring names;
    do {
      if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..")
        names += std::wstring(found.cFileName) + L"|";
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // Each entry ends in "|", which no Windows name may hold, so the first row must give exactly
    // "图片|". A garbled name or a second folder fails.
    EXPECT_TRUE(names == std::wstring(row.wide) + L"|") << base::NarrowPath(names);
    const std::wstring wide_folder = wide_root + L"\\" + row.wide + L"\\Velmar";
    EXPECT_NE(GetFileAttributesW((wide_folder + L"\\b.jpg").c_str()),
              INVALID_FILE_ATTRIBUTES);
    // The next row lists the same root and expects one entry, so this row's files and folders have
    // to go first.
    DeleteFileW((wide_folder + L"\\a.jpg").c_str());
    DeleteFileW((wide_folder + L"\\b.jpg").c_str());
    RemoveDirectoryW(wide_folder.c_str());
    RemoveDirectoryW((wide_root + L"\\" + row.wide).c_str());
  }
  RemoveDirectoryA(root_.c_str());
}

TEST_F(WindowsPaths, MixedSeparatorsAndDriveRoot) {
  ASSERT_TRUE(base::MakeFolder(root_ + "/a\\b/").has_value());
  EXPECT_TRUE(IsFolder(root_ + "\\a\\b"));
  // The first three characters are the drive root, "C:\" for a root_ under C:. It already exists,
  // and MakeFolder must still succeed.
  EXPECT_TRUE(base::MakeFolder(root_.substr(0, 3)).has_value()) << root_.substr(0, 3);
  RemoveDirectoryA((root_ + "\\a\\b").c_str());
  RemoveDirectoryA((root_ + "\\a").c_str());
  RemoveDirectoryA(root_.c_str());
}

TEST_F(WindowsPaths, ReadOnlyTargetIsNotReplaced) {
  const std::string target = root_ + "\\a.jpg";
  ASSERT_TRUE(base::ReplaceFile(target, "old").has_value());
  ASSERT_TRUE(base::ReplaceFile(target, "newer").has_value()) << "an existing file";
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
  const base::Result<void> replaced = base::ReplaceFile(target, "new");
  ASSERT_FALSE(replaced.has_value());
  EXPECT_EQ(replaced.error().code, base::ErrorCode::kIo);
  EXPECT_EQ(replaced.error().detail, "may not write " + target + ": Permission denied");
  // Windows refuses to delete a read-only file, so the attribute is cleared for the cleanup at the
  // end.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((root_ + "\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int entries = 0;
  do {
    // The listing includes "." and "..", so without them a count of 1 means the target alone.
    if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
      ++entries;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  EXPECT_EQ(entries, 1) << "no temporary file left";
  // Share mode 0 asks for sole use, so the open also fails if ReplaceFile still holds the target
  // open.
  HANDLE file =
      CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[16];
  DWORD got = 0;
  ReadFile(file, bytes, sizeof bytes, &got, nullptr);
  CloseHandle(file);
  // ReadFile adds no terminating null, so the string is built from the count in got.
  EXPECT_EQ(std::string(bytes, got), "newer");
  DeleteFileA(target.c_str());
  RemoveDirectoryA(root_.c_str());
}

TEST(WidePath, Utf8AndUtf16Convert) {
  struct Row {
    const char* name;
    std::string narrow;
    std::wstring wide;
  };
  const Row kRows[] = {
      {"a folder named in Chinese", "C:\\图片\\a.jpg", L"C:\\\u56FE\u7247\\a.jpg"},
      {"emoji, a surrogate pair", "🙂", L"\U0001F642"},
      {"ASCII stays", "C:\\x", L"C:\\x"},
      {"empty", "", L""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(base::WidePath(row.narrow) == row.wide);
    // Starts at the opposite of the expected value, so the check passes only if NarrowPath sets
    // the flag itself.
    bool lossy = true;
    EXPECT_EQ(base::NarrowPath(row.wide, &lossy), row.narrow);
    EXPECT_FALSE(lossy);
  }
  bool lossy = false;
  // 0xD800 is the first half of a surrogate pair with no second half. It becomes U+FFFD, which is
  // EF BF BD in UTF-8.
  EXPECT_EQ(base::NarrowPath(std::wstring(1, wchar_t(0xD800)), &lossy), "\xEF\xBF\xBD");
  EXPECT_TRUE(lossy) << "a lone surrogate names no file the engine can reach";
}

TEST(FindProgram, WindowsFoldersAndExe) {
  char system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  const std::string folder = system;
  struct Row {
    const char* name;
    std::string program, path, want;
  };
  // GetSystemDirectoryA gives no trailing backslash, so the first row expects FindProgram to add
  // one and the second expects it not to double the one given. An empty want means not found.
  const Row kRows[] = {
      {".exe is tried", "cmd", "C:\\nonexistent;" + folder, folder + "\\cmd.exe"},
      {"a trailing separator is kept", "cmd.exe", folder + "\\", folder + "\\cmd.exe"},
      {"relative folders are never searched", "cmd", ".;system32", ""},
      {"not in any folder", "no-such-program-velmar", folder, ""},
      {"an empty name", "", folder, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(base::FindProgram(row.program, row.path), row.want);
  }
}

}  // namespace
