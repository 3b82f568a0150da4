/*
 * Opens the real folder chooser, question box and error box and checks how they look and what they
 * return. Each hook blocks until its dialog closes, so a test first arms WhenTheDialogOpens with
 * its checks and then calls the hook. The dialog's own event loop runs the timer that inspects and
 * closes it.
 */
#include "app/desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace app {
namespace {

// Runs `inspect` on the modal dialog that the hook under test is about to open, from
// the dialog's own event loop. A dialog that `inspect` leaves open (a failed ASSERT
// returns early) is rejected, so that the test never hangs.
void WhenTheDialogOpens(std::function<void(QWidget* dialog)> inspect) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, inspect = std::move(inspect)] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      // Stopped before `inspect`, so that no further tick can inspect the dialog a second time.
      // The timer is deleted later because this very handler is still running on its signal.
      poll->stop();
      poll->deleteLater();
      inspect(dialog);
      // A click inside `inspect` may already have closed the dialog. The pointer still holds then,
      // as the blocked hook cannot return before this handler does.
      if (auto* still_open = qobject_cast<QDialog*>(dialog);
          still_open && still_open->isVisible())
        still_open->reject();
    }
  });
  poll->start(10);
}

TEST(SystemDesktop, FolderChooserShowsFoldersOnlyWithoutANewFolderButton) {
  // Shows that the checks really ran; an empty answer alone would also come from a chooser that
  // never opened.
  bool inspected = false;
  WhenTheDialogOpens([&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    inspected = true;
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("选择保存路径"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    // Offscreen there is no desktop dialog, so this is always Qt's own.
    auto* new_folder = dialog->findChild<QToolButton*>("newFolderButton");
    // The button stays in the dialog and is only disabled, so it has to be found first.
    ASSERT_NE(new_folder, nullptr);
    EXPECT_FALSE(new_folder->isEnabled());
  });
  // The checks leave the dialog open, so the helper rejects it, which gives the empty text.
  EXPECT_EQ(SystemDesktop().choose_folder(nullptr, QString::fromUtf8("选择保存路径")),
            QString())
      << "cancelled";
  EXPECT_TRUE(inspected);
}

TEST(SystemDesktop, QuestionBoxHasOkAndCancelAndTheQuestionIcon) {
  struct Row {
    const char* name;
    QMessageBox::StandardButton press;
    bool want;
  };
  const Row kRows[] = {{"OK", QMessageBox::Ok, true},
                       {"Cancel", QMessageBox::Cancel, false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Armed anew for each row, since a timer serves one dialog only.
    WhenTheDialogOpens([&](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), QString::fromUtf8("信息提示"));
      EXPECT_EQ(box->text(), QString::fromUtf8("你确定要退出系统吗？"));
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
      box->button(row.press)->click();
    });
    EXPECT_EQ(SystemDesktop().ask(nullptr, QString::fromUtf8("信息提示"),
                                  QString::fromUtf8("你确定要退出系统吗？")),
              row.want);
  }
}

TEST(SystemDesktop, ErrorBoxHasOneOkButtonAndTheStopIcon) {
  bool inspected = false;
  WhenTheDialogOpens([&](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    inspected = true;
    EXPECT_EQ(box->windowTitle(), "velmar");
    EXPECT_EQ(box->text(), "Cannot create file \"/a/web.txt\". Is a directory.");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    box->button(QMessageBox::Ok)->click();
  });
  SystemDesktop().show_error(nullptr, "velmar",
                             "Cannot create file \"/a/web.txt\". Is a directory.");
  // show_error returns nothing, so the flag is the only sign that a box came up.
  EXPECT_TRUE(inspected);
}

}  // namespace
}  // namespace app
