// app/main_window_test_fixture.h: the window's test fixture, shared by its tests that
// run on every system (main_window_test.cc) and those that serve a store and run the
// command line beside it on Linux (main_window_store_test.cc).
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/caption_dialog.h"
#include "app/main_window.h"
#include "app/spin_until_for_test.h"
#include "base/debug_output.h"
#include "harvest/editor_text.h"

// Its own namespace: the window's own names (kInstructions among them) stay apart.
namespace app::window_test {

namespace fs = std::filesystem;

// Stands in for the desktop: records what the window asks of it and answers as told.
struct FakeDesktop {
  struct Box {
    QString caption;
    QString text;
    bool operator==(const Box&) const = default;
  };
  std::vector<QUrl> opened;
  bool opens = true;  // whether the desktop has a program for what it is handed
  std::vector<QString> chooser_titles;
  QString chosen_folder;  // what the folder chooser answers; empty is Cancel
  bool answer_ok = false;
  std::vector<Box> questions;
  std::vector<Box> errors;
  std::vector<int> exits;
  bool has_browser = true;  // whether a browser for the robot check is installed

  Desktop Hooks() {
    return {
        .open =
            [this](const QUrl& target, const Desktop::Opened& answer) {
              opened.push_back(target);
              if (answer) answer(opens);
            },
        .choose_folder =
            [this](QWidget*, const QString& title) {
              chooser_titles.push_back(title);
              return chosen_folder;
            },
        .ask =
            [this](QWidget*, const QString& caption, const QString& text) {
              questions.push_back({caption, text});
              return answer_ok;
            },
        .show_error =
            [this](QWidget*, const QString& caption, const QString& text) {
              errors.push_back({caption, text});
            },
        .exit_process = [this](int code) { exits.push_back(code); },
        .has_browser = [this] { return has_browser; },
    };
  }
};

// "菜单栏中的格式化中将自动换行勾掉！" in UTF-8 and CR LF, behind the mark the
// desktop's editor wants (Windows: UTF-8's byte-order mark; Linux: none).
inline const std::string kNewJobList =
    std::string(harvest::EditorTextMark()) + "菜单栏中的格式化中将自动换行勾掉！\r\n";

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("app_test_" + std::to_string(QCoreApplication::applicationPid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "program");
    app_dir_ = (root_ / "program").string() + "/";
    base::SetDebugOutputObserver([this](std::string_view text) {
      if (text == "Object Free") ++runs_ended_;
    });
  }

  void TearDown() override {
    window_.reset();
    base::SetDebugOutputObserver(nullptr);
    fs::remove_all(root_);
  }

  MainWindow& Open() {
    window_ = std::make_unique<MainWindow>(desktop_.Hooks(), app_dir_, SettingsFile());
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
  }

  // Each test's own, so that a choice in one test is not remembered by the next.
  QString SettingsFile() const {
    return QString::fromStdString((root_ / "config" / "velmar" / "velmar.conf").string());
  }

  template <class T = QWidget>
  T* Find(const char* name) {
    T* found = window_->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  QAction* Action(const char* name) { return Find<QAction>(name); }

  // A folder as the system's folder chooser answers it: in Unicode, with "/" between
  // its parts on every system.
  static QString FolderAnswer(const fs::path& folder) {
    return QString::fromStdU16String(folder.generic_u16string());
  }

  // The save folder as the panel shows it: in full in the tooltip, and in the label in
  // full, or, when that does not fit, its start and its end around "…".
  void ExpectShownFolder(const QString& want) {
    auto* folder = Find<QLabel>("lbldir");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->toolTip(), want);
    const QString shown = folder->text();
    if (shown != want) {
      const qsizetype dots = shown.indexOf(QChar(0x2026));
      ASSERT_GT(dots, 0) << shown.toStdString();
      EXPECT_TRUE(want.startsWith(shown.left(dots))) << shown.toStdString();
      EXPECT_TRUE(want.endsWith(shown.mid(dots + 1))) << shown.toStdString();
    }
    EXPECT_GE(folder->width(), folder->fontMetrics().horizontalAdvance(shown))
        << "the label follows its text";
    EXPECT_LE(folder->geometry().right(), Find("pnl1")->width() - 14)
        << "and stays inside the panel";
  }
  QPushButton* RunButton() { return Find<QPushButton>("btn1"); }
  QString Pane() { return Find<QPlainTextEdit>("mmo1")->toPlainText(); }

  // With VELMAR_SCREENSHOTS set (scripts/screenshots sets it), saves a picture of
  // `widget` (the window when null) there as NAME-<dpi>dpi.png, the DPI being 96 times
  // Qt's scale factor.
  void SaveScreenshot(const char* name, QWidget* widget = nullptr) {
    const QString folder = qEnvironmentVariable("VELMAR_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QWidget* shown = widget != nullptr ? widget : window_.get();
    const int dpi = qRound(96 * shown->devicePixelRatioF());
    EXPECT_TRUE(
        shown->grab().save(QString("%1/%2-%3dpi.png").arg(folder, name).arg(dpi)));
  }

  // Opens Settings > 水印设置…, lets `edit` work on the dialog, then presses OK (or
  // Cancel).
  void EditCaption(const std::function<void(CaptionDialog&)>& edit, bool ok = true) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<CaptionDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      seen = true;
      edit(*dialog);
      ok ? dialog->accept() : dialog->reject();
    });
    Action("Caption1")->trigger();
    EXPECT_TRUE(seen) << "the dialog opened";
  }

  // Waits until `count` runs have ended, so that no worker outlives the test.
  // The pane's last lines of a run were queued before the run ended: delivering the
  // posted events puts them in the pane.
  void WaitForRunsToEnd(int count) {
    EXPECT_TRUE(SpinUntil([&] { return runs_ended_.load() >= count; }));
    QCoreApplication::sendPostedEvents();
  }

  fs::path root_;
  std::string app_dir_;
  FakeDesktop desktop_;
  std::unique_ptr<MainWindow> window_;
  std::atomic<int> runs_ended_ = 0;
};

inline const QStringList kInstructions = {
    QString::fromUtf8("使用步骤："),
    QString::fromUtf8("1、点击新建将需要采集的宝贝地址输入进去"),
    QString::fromUtf8("2、关闭刚才的记事本并保存"),
    QString::fromUtf8("3、选择采集目标"),
    QString::fromUtf8("4、点击运行按钮即可"),
    QString(),
    QString::fromUtf8("备注：如果 采集不到数据可以将地址截止.htm后面的删掉后保存"),
};

}  // namespace app::window_test
