// <windows.h> first: the shell's header builds on its types.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <atomic>
#include <string>

#include "base/known_folder.h"
#include "base/user_folders.h"
#include "base/wide_path.h"

namespace base {
namespace {

// A known folder of the current user, ending in "\"; empty when Windows has none or
// its name holds a lone surrogate, which no path of the engine can.
std::string KnownFolder(REFKNOWNFOLDERID id) {
  bool lossy = false;
  std::string folder = NarrowPath(KnownFolderPath(id), &lossy);
  if (lossy) folder.clear();
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

// Windows' counterpart of the data home: the user's roaming application data, where
// programs keep the user's own files, which follow the user to other machines.
std::string UserDataFolder() { return KnownFolder(FOLDERID_RoamingAppData); }

std::string UserConfigFolder() { return KnownFolder(FOLDERID_LocalAppData); }

std::string UserSettingsFile(const std::string& program) {
  const std::string folder = KnownFolder(FOLDERID_RoamingAppData);
  return folder.empty() ? "" : folder + program + "\\" + program + ".ini";
}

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

// Folders are compared in their long form (AppDir may give a short 8.3 name) and
// without regard to case, as the file system compares names.
bool IsInstalledFolder(const std::string& app_dir) {
  if (!IsWritableFolder(app_dir)) return true;
  const std::wstring wide = WidePath(app_dir);
  std::wstring path(32768, L'\0');
  const DWORD length =
      GetLongPathNameW(wide.c_str(), path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) {
    path = wide;
  } else {
    path.resize(length);
  }
  if (path.empty() || (path.back() != L'\\' && path.back() != L'/')) path += L'\\';
  // The user's Programs folder need not exist yet (nor be known to every system: it is
  // %LOCALAPPDATA%\Programs where it is not).
  std::wstring user_programs = KnownFolderPath(FOLDERID_UserProgramFiles);
  if (user_programs.empty()) {
    user_programs = KnownFolderPath(FOLDERID_LocalAppData);
    if (!user_programs.empty()) user_programs += L"\\Programs";
  }
  for (std::wstring folder : {user_programs, KnownFolderPath(FOLDERID_ProgramFiles),
                              KnownFolderPath(FOLDERID_ProgramFilesX86)}) {
    if (folder.empty()) continue;
    if (folder.back() != L'\\') folder += L'\\';
    if (path.size() >= folder.size() &&
        CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                             static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

}  // namespace base
