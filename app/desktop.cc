#include "app/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdlib>

namespace app {

Desktop SystemDesktop() {
  return {
      .open = [](const QUrl& target) { return QDesktopServices::openUrl(target); },
      .choose_folder =
          [](QWidget* owner, const QString& title) {
            // ReadOnly takes away Qt's own dialog's new-folder button: the chooser picks
            // a folder and makes none.
            return QFileDialog::getExistingDirectory(
                owner, title, QString(),
                QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
          },
      .ask =
          [](QWidget* owner, const QString& caption, const QString& text) {
            return QMessageBox::question(owner, caption, text,
                                         QMessageBox::Ok | QMessageBox::Cancel,
                                         QMessageBox::Ok) == QMessageBox::Ok;
          },
      .show_error =
          [](QWidget* owner, const QString& caption, const QString& text) {
            QMessageBox::critical(owner, caption, text, QMessageBox::Ok);
          },
      // Runs still going are cut off where they stand: their threads must not see the
      // process's objects torn down under them, so nothing may run after this.
      .exit_process = [](int code) { std::_Exit(code); },
      .choose_file =
          [](QWidget* owner, const QString& title, const QString& filter) {
            return QFileDialog::getOpenFileName(owner, title, QString(), filter);
          },
  };
}

}  // namespace app
