// app/desktop.h: what the window asks of the desktop and of the process: opening a
// path or an address with its default program, the folder chooser, the two message
// boxes and the end of the process. A struct of hooks so that tests can watch these
// instead of opening windows or ending the test binary; SystemDesktop() is the real one.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace app {

struct Desktop {
  // Whether a program took `target`: false when none did (no opener, no editor, no
  // file manager), true otherwise.
  using Opened = std::function<void(bool opened)>;
  // Hands `target` to the desktop's default handler and returns at once. `opened`, when
  // given, is called once on the window thread with the outcome, during the call or
  // later, as the system tells it.
  std::function<void(const QUrl& target, Opened opened)> open;
  // A folder chooser, folders only, with no way to make a new one; the chosen folder
  // without a trailing separator ("/" for the root), or an empty text when cancelled.
  std::function<QString(QWidget* owner, const QString& title)> choose_folder;
  // A question box with OK and Cancel; true for OK.
  std::function<bool(QWidget* owner, const QString& caption, const QString& text)> ask;
  // A stop box with one OK button.
  std::function<void(QWidget* owner, const QString& caption, const QString& text)>
      show_error;
  // Ends the process with `code` at once: no destructor, no atexit handler and no
  // other thread runs after it. Never returns in the real desktop.
  std::function<void(int code)> exit_process;
  // A chooser of one existing file among those `filter` (Qt's "Name (*.ext)") lets
  // through; its path, or an empty text when cancelled. Null in a desktop that offers
  // none.
  std::function<QString(QWidget* owner, const QString& title, const QString& filter)>
      choose_file = nullptr;
  // Whether a browser is installed that the run can open on the desktop; null asks
  // browser::FindBrowser.
  std::function<bool()> has_browser = nullptr;
};

// OpenWithDesktop (xdg-open on Linux, the shell on Windows), QFileDialog, QMessageBox
// and std::_Exit; has_browser null.
Desktop SystemDesktop();

}  // namespace app
