// app/desktop_open.h: the real Desktop::open, one file per system: xdg-open on Linux,
// the shell's ShellExecuteW on Windows, which opens a .txt file in the user's editor, a
// folder in Explorer and an address in the default browser.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace app {

// Hands `target` to the desktop's default handler and returns at once. `opened`, when
// given, learns once, on the window thread, whether a program took it: on Windows
// during the call, from the shell's answer; on Linux once xdg-open (found in PATH) has
// ended, false when it cannot be started or ends with any other code than 0 (xdg-open
// waits for some of the programs it starts, so that may be when the editor closes).
// Window thread; needs a running event loop for the later answer.
void OpenWithDesktop(const QUrl& target, std::function<void(bool opened)> opened);

// What the shell is handed for `target`: a local file or folder as a path in the
// system's own separators (no trailing one, except for a root), anything else as the
// address's encoded text.
QString ShellTarget(const QUrl& target);

}  // namespace app
