// What the Windows seams do with paths that only Windows has: ANSI code page bytes in
// which a GBK trail byte equals "\", and read-only files. Runs on Windows with the
// ANSI code page 936 (scripts/wine-run sets it up so).
#include <windows.h>
// <windows.h> names its ReplaceFileA/W function ReplaceFile by a macro, which would
// rename ours.
#undef ReplaceFile

#include <gtest/gtest.h>

#include <string>

#include "base/ensure_folder.h"
#include "base/find_program.h"
#include "base/replace_file.h"
#include "base/system_text.h"

namespace {

// A missing path gives INVALID_FILE_ATTRIBUTES, which has every bit set, the directory bit
// included, so it must be ruled out first.
bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Gives each test a root folder named after the process and the test. There is no TearDown: the
// tests remove what they made themselves, deepest folder first, because RemoveDirectoryA takes
// only empty folders.
class WindowsPaths : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    // The path comes back with a trailing backslash, so the folder name is appended directly.
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    root_ = std::string(temp) + "windows_paths_" + std::to_string(GetCurrentProcessId()) +
            "_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(base::MakeFolder(root_).has_value());
  }
  std::string root_;
};

TEST_F(WindowsPaths, GbkTrailByteBackslashDoesNotSplitAFolderName) {
  if (GetACP() != 936) GTEST_SKIP() << "needs the ANSI code page 936, not " << GetACP();
  // "乗" is 81 5C in GBK: its second byte is the backslash.
  const std::string name = "\x81\x5C";
  // The bytes after the root's separator are 81 5C 5C: the first 5C belongs to the character, the
  // second is the separator before "sub". Neither folder exists yet, so one call has to make both.
  ASSERT_TRUE(base::MakeFolder(root_ + "\\" + name + "\\sub").has_value());
  EXPECT_TRUE(IsFolder(root_ + "\\" + name));
  EXPECT_TRUE(IsFolder(root_ + "\\" + name + "\\sub"));
  // One folder, named U+4E57: cut at its trail byte, the name would be a lone lead byte.
  std::wstring wide_root(root_.begin(), root_.end());  // ASCII
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((wide_root + L"\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::wstring names;
  // FindFirstFileW has already delivered an entry, so the body runs before the first
  // FindNextFileW.
  do {
    if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..")
      names += std::wstring(found.cFileName) + L"|";
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // One folder gives the character and a bar, a length of 2; a further folder or a split name
  // would give another string.
  EXPECT_TRUE(names == L"\u4E57|") << names.size();
  RemoveDirectoryA((root_ + "\\" + name + "\\sub").c_str());
  RemoveDirectoryA((root_ + "\\" + name).c_str());
  RemoveDirectoryA(root_.c_str());
}

TEST_F(WindowsPaths, MixedSeparatorsAndDriveRoot) {
  // Both kinds of separator and a trailing one in a single path must still give the folder b
  // inside a.
  ASSERT_TRUE(base::MakeFolder(root_ + "/a\\b/").has_value());
  EXPECT_TRUE(IsFolder(root_ + "\\a\\b"));
  // With the temporary folder on a drive letter, the first three characters are a root such as
  // "C:\". It exists already and cannot be created, yet the call must succeed.
  EXPECT_TRUE(base::MakeFolder(root_.substr(0, 3)).has_value()) << root_.substr(0, 3);
  RemoveDirectoryA((root_ + "\\a\\b").c_str());
  RemoveDirectoryA((root_ + "\\a").c_str());
  RemoveDirectoryA(root_.c_str());
}

TEST_F(WindowsPaths, ReadOnlyTargetIsNotReplaced) {
  const std::string target = root_ + "\\a.jpg";
  // The three contents differ, so the final read tells which write took effect: "newer" must
  // survive the refused "new".
  ASSERT_TRUE(base::ReplaceFile(target, "old").has_value());
  ASSERT_TRUE(base::ReplaceFile(target, "newer").has_value()) << "an existing file";
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
  const base::Result<void> replaced = base::ReplaceFile(target, "new");
  ASSERT_FALSE(replaced.has_value());
  EXPECT_EQ(replaced.error().code, base::ErrorCode::kIo);
  // "Permission denied" is the C runtime's wording for EACCES, so this text does not change with
  // the language of Windows.
  EXPECT_EQ(replaced.error().detail, "may not write " + target + ": Permission denied");
  // DeleteFileA refuses a read-only file, so the attribute has to go before the cleanup below.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((root_ + "\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int entries = 0;
  do {
    if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
      ++entries;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Only a.jpg may be in the folder after the refused write.
  EXPECT_EQ(entries, 1) << "no temporary file left";
  HANDLE file =
      CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[16];
  DWORD got = 0;
  ReadFile(file, bytes, sizeof bytes, &got, nullptr);
  CloseHandle(file);
  // ReadFile adds no terminating null, so the string takes its length from `got`.
  EXPECT_EQ(std::string(bytes, got), "newer");
  DeleteFileA(target.c_str());
  RemoveDirectoryA(root_.c_str());
}

TEST(SystemText, AnsiPathsReachUtf8) {
  if (GetACP() != 936) GTEST_SKIP() << "needs the ANSI code page 936, not " << GetACP();
  struct Row {
    const char* name;
    std::string system, want;
  };
  // In the first row the four bytes between the separators are two GBK characters, which take six
  // bytes in UTF-8. In the second the first 5C is half of a character and the next one is a real
  // separator, which stays.
  const Row kRows[] = {
      {"a folder named in Chinese", "C:\\\xCD\xBC\xC6\xAC\\a.jpg", "C:\\\u56FE\u7247\\a.jpg"},
      {"a trail byte that equals a backslash", "\x81\x5C\\x", "\u4E57\\x"},
      {"ASCII stays", "cannot open C:\\x: No such file or directory",
       "cannot open C:\\x: No such file or directory"},
      {"empty", "", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(base::SystemTextToUtf8(row.system), row.want);
  }
}

TEST(FindProgram, WindowsFoldersAndExe) {
  char system[MAX_PATH];
  // The system folder normally comes without a trailing backslash, so the rows add their own
  // separators.
  ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
  const std::string folder = system;
  struct Row {
    const char* name;
    std::string program, path, want;
  };
  // The search path is separated by semicolons. The first row also shows that a folder that does
  // not exist is passed over. In the third, "system32" would lead to cmd if the current folder
  // were the Windows folder, yet the answer must be empty.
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
