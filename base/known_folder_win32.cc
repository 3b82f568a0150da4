// <windows.h> first: the shell's header builds on its types.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include "base/known_folder.h"

namespace base {

std::wstring KnownFolderPath(const GUID& id) {
  wchar_t* path = nullptr;
  std::wstring folder;
  if (SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK) folder = path;
  CoTaskMemFree(path);
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

}  // namespace base
