#include <QCoreApplication>
#include <QProcess>
#include <memory>
#include <utility>

#include "app/desktop_open.h"

namespace app {

// QDesktopServices::openUrl would say true whatever xdg-open then does: its exit code
// is the only word of whether a program took the target.
void OpenWithDesktop(const QUrl& target, std::function<void(bool opened)> opened) {
  // The application object owns the opener, so that it outlives a window that closes
  // while an editor it started is still open.
  auto* opener = new QProcess(QCoreApplication::instance());
  // Called once: a process that cannot start gives errorOccurred only, one that has run
  // gives finished (after errorOccurred too when it crashed).
  auto answer = std::make_shared<std::function<void(bool)>>(std::move(opened));
  auto end = [opener, answer](bool took) {
    if (*answer) std::exchange(*answer, nullptr)(took);
    opener->deleteLater();
  };
  QObject::connect(opener, &QProcess::errorOccurred, opener,
                   [end](QProcess::ProcessError error) {
                     if (error == QProcess::FailedToStart) end(false);
                   });
  QObject::connect(opener, &QProcess::finished, opener,
                   [end](int code, QProcess::ExitStatus status) {
                     end(status == QProcess::NormalExit && code == 0);
                   });
  // The editor it starts inherits these: no pipe of ours may keep it or the opener
  // waiting.
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setStandardErrorFile(QProcess::nullDevice());
  opener->start("xdg-open", {ShellTarget(target)});
}

}  // namespace app
