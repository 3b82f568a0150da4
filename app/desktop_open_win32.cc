// <windows.h> first: the shell's header builds on its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "app/desktop_open.h"

namespace app {

// The shell's "open" verb is what a double click in Explorer does: the user's editor for
// the job list, Explorer itself for a folder, the default browser for an address.
// Its answer is a number above 32 when a program took the target.
bool OpenWithDesktop(const QUrl& target) {
  const QString file = ShellTarget(target);
  const HINSTANCE opened =
      ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(file.utf16()),
                    nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(opened) > 32;
}

}  // namespace app
