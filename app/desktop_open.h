// app/desktop_open.h: the real Desktop::open, one file per system: QDesktopServices
// (xdg-open) on Linux, the shell's ShellExecuteW on Windows, which opens a .txt file in
// the user's editor, a folder in Explorer and an address in the default browser.
#pragma once

#include <QString>
#include <QUrl>

namespace app {

// Hands `target` to the desktop's default handler and returns at once: false when no
// handler took it (no editor, no file manager). Window thread.
bool OpenWithDesktop(const QUrl& target);

// What the shell is handed for `target`: a local file or folder as a path in the
// system's own separators (no trailing one, except for a root), anything else as the
// address's encoded text.
QString ShellTarget(const QUrl& target);

}  // namespace app
