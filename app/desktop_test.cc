#include "app/desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace app {
namespace {

// Runs `inspect` on the modal dialog that the hook under test is about to open, from
// the dialog's own event loop; `inspect` must close it.
void WhenTheDialogOpens(std::function<void(QWidget* dialog)> inspect) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, inspect = std::move(inspect)] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      poll->stop();
      poll->deleteLater();
      inspect(dialog);
    }
  });
  poll->start(10);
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
  EXPECT_TRUE(inspected);
}

}  // namespace
}  // namespace app
