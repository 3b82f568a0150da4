#include <windows.h>

#include <string>
#include <vector>

#include "base/wide_path.h"
#include "imaging/font_folder_lookup.h"
#include "imaging/font_lookup.h"

namespace imaging {
namespace {

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// The system's fonts folder, then the one that holds fonts a user installed for
// themselves only (Windows 10 1809 and later).
std::vector<std::string> FontFolders() {
  std::vector<std::string> folders;
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length > 0 && length < MAX_PATH)
    folders.push_back(WithBackslash(base::NarrowPath(windows)) + "Fonts\\");
  wchar_t local[MAX_PATH];
  const DWORD local_length = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
  if (local_length > 0 && local_length < MAX_PATH) {
    folders.push_back(WithBackslash(base::NarrowPath(local)) +
                      "Microsoft\\Windows\\Fonts\\");
  }
  return folders;
}

}  // namespace

base::Result<FontFile> FindCaptionFont() { return FindCaptionFontIn(FontFolders()); }

std::vector<FontFile> FallbackFontsFor(char32_t) {
  // The folders do not change while the program runs; the list is looked up once.
  static const std::vector<FontFile> fonts = FallbackFontsIn(FontFolders());
  return fonts;
}

}  // namespace imaging
