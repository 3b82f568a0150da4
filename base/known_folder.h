// base/known_folder.h: a Windows known folder (FOLDERID_RoamingAppData, ...) as UTF-16,
// for the Windows seams that call the wide functions. Built on Windows only.
#pragma once

#include <string>

struct _GUID;

namespace base {

// The folder's path without a trailing "\", whether or not the folder exists yet; empty
// when Windows knows no such folder for the current user. Any thread.
std::wstring KnownFolderPath(const _GUID& id);

}  // namespace base
