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
void OpenWithDesktop(const QUrl& target, std::function<void(bool opened)> opened) {
  const QString file = ShellTarget(target);
  const HINSTANCE answer =
      ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(file.utf16()),
                    nullptr, nullptr, SW_SHOWNORMAL);
  if (opened) opened(reinterpret_cast<INT_PTR>(answer) > 32);
}

}  // namespace app
