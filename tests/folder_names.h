// tests/folder_names.h: folder names a seller's desktop gives, in scripts that the
// ANSI code pages lack, for the tests that follow a save folder through the engine.
#pragma once

namespace testing_support {

struct FolderName {
  const char* name;    // what the row shows
  const char* folder;  // UTF-8
};

inline constexpr FolderName kFolderNames[] = {
    {"Chinese", "图片"},
    {"Chinese with a blank and digits", "照片 2027"},
    {"Vietnamese", "Hình ảnh"},
    {"emoji, outside the BMP", "🙂 ảnh"},
    {"a character whose GBK trail byte is a backslash", "乗"},
};

}  // namespace testing_support
