// <windows.h> first: the shell's header builds on its types.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <atomic>
#include <string>

#include "base/user_folders.h"
#include "base/wide_path.h"

namespace base {
namespace {

// A known folder of the current user in the ANSI code page, ending in "\"; empty when
// Windows has none or the code page cannot spell it.
std::string KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::string folder;
  if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) {
    bool lossy = false;
    folder = AnsiPath(path, &lossy);
    if (lossy) folder.clear();
  }
  CoTaskMemFree(path);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

// Windows' counterpart of the data home: the user's local application data.
std::string UserDataFolder() { return KnownFolder(FOLDERID_LocalAppData); }

std::string UserConfigFolder() { return KnownFolder(FOLDERID_LocalAppData); }

std::string UserPicturesFolder() { return KnownFolder(FOLDERID_Pictures); }

// Windows' access() ignores the folder's access control list; making a file is the
// only answer that holds.
bool IsWritableFolder(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  std::wstring probe = WidePath(path);
  if (probe.empty()) return false;
  if (probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
  probe += L".velmar-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter.fetch_add(1));
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace base
