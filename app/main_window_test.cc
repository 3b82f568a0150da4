#include "app/main_window.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/caption_dialog.h"
#include "app/spin_until_for_test.h"
#include "base/debug_output.h"
#include "base/running_as_root.h"
#include "browser/browser_page_source.h"
#include "harvest/save_folder_lock.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/host_server.h"
#include "tests/route_server.h"
#include "tests/scoped_environment.h"
#include "tests/virtual_display.h"
#include "tests/file_bytes.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadFile;
using testing_support::WriteFile;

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

  Desktop Hooks() {
    return {
        .open =
            [this](const QUrl& target) {
              opened.push_back(target);
              return opens;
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
    };
  }
};

// "菜单栏中的格式化中将自动换行勾掉！" in GBK and CR LF.
const std::string kNewJobList =
    "\xb2\xcb\xb5\xa5\xc0\xb8\xd6\xd0\xb5\xc4\xb8\xf1\xca\xbd\xbb\xaf\xd6\xd0\xbd\xab"
    "\xd7\xd4\xb6\xaf\xbb\xbb\xd0\xd0\xb9\xb4\xb5\xf4\xa3\xa1\r\n";

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("app_test_" + std::to_string(getpid()) + "_" +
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

  // Runs velmar-harvest with `arguments`; its exit code.
  int RunHarvest(const std::string& arguments) {
    const std::string command = "env LSAN_OPTIONS=suppressions='" +
                                std::string(VELMAR_LSAN_SUPPRESSIONS) + "' '" +
                                VELMAR_HARVEST_BIN + "' " + arguments + " >'" +
                                (root_ / "harvest.log").string() + "' 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

const QStringList kInstructions = {
    QString::fromUtf8("使用步骤："),
    QString::fromUtf8("1、点击新建将需要采集的宝贝地址输入进去"),
    QString::fromUtf8("2、关闭刚才的记事本并保存"),
    QString::fromUtf8("3、选择采集目标"),
    QString::fromUtf8("4、点击运行按钮即可"),
    QString(),
    QString::fromUtf8("备注：如果 采集不到数据可以将地址截止.htm后面的删掉后保存"),
};

TEST_F(MainWindowTest, WindowAt96Dpi) {
  MainWindow& window = Open();
  EXPECT_EQ(window.windowTitle(),
            QString::fromUtf8("Velmar系列采集软件~速卖通采集 QQ/微信：0000-0000"));
  EXPECT_EQ(window.centralWidget()->size(), QSize(548, 419));
  EXPECT_EQ(window.height(), 419 + Find("mm1")->height()) << "the menu bar sits above";
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_NE(window.minimumSize(), window.maximumSize()) << "sizable";
  const QRect desktop = window.screen()->virtualGeometry();
  EXPECT_EQ(window.pos(),
            QPoint(desktop.left() + (desktop.width() - window.width()) / 2,
                   desktop.top() + (desktop.height() - window.height()) / 2))
      << "centred";
  EXPECT_FALSE(window.windowIcon().isNull());
  EXPECT_EQ(window.palette().color(QPalette::Window),
            window.palette().color(QPalette::Button));
  const QFont font = window.centralWidget()->font();
  EXPECT_EQ(font.family(), "Tahoma");
  EXPECT_EQ(font.pixelSize(), 13);
}

TEST_F(MainWindowTest, ControlsWithTheirNamesTextsAndPlaces) {
  Open();
  struct Row {
    const char* name;
    const char* kind;
    QRect place;  // in the client area; lbl1 and lbldir in pnl1
  };
  const Row kRows[] = {
      {"img1", "QLabel", {0, 0, 548, 102}},
      {"rg1", "QGroupBox", {16, 119, 385, 52}},
      {"btn1", "QPushButton", {411, 127, 121, 44}},
      {"mmo1", "QPlainTextEdit", {0, 187, 548, 197}},
      {"pnl1", "QFrame", {0, 384, 548, 35}},
      {"lbl1", "QLabel", {14, 10, 75, 16}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    QWidget* control = Find(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->metaObject()->className(), row.kind);
    EXPECT_EQ(control->geometry(), row.place);
  }

  EXPECT_FALSE(Find<QLabel>("img1")->pixmap().isNull());
  EXPECT_EQ(Find<QLabel>("img1")->pixmap().size(), QSize(548, 100));
  EXPECT_TRUE(Find<QLabel>("img1")->hasScaledContents());

  auto* group = Find<QGroupBox>("rg1");
  EXPECT_EQ(group->title(), QString::fromUtf8("采集目标"));
  const QList<QRadioButton*> items = group->findChildren<QRadioButton*>();
  ASSERT_EQ(items.size(), 3);
  const QStringList item_texts = {QString::fromUtf8("① 采集主图"),
                                  QString::fromUtf8("② 采集描述"),
                                  QString::fromUtf8("③ 采集全部图片      ")};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i]->text(), item_texts[i]);
    EXPECT_EQ(items[i]->isChecked(), i == 0);
    EXPECT_EQ(items[i]->y(), items[0]->y()) << "one row";
    if (i > 0) {
      EXPECT_GT(items[i]->x(), items[i - 1]->geometry().right()) << "columns";
    }
    EXPECT_TRUE(group->rect().contains(items[i]->geometry()));
  }

  QPushButton* run = RunButton();
  EXPECT_EQ(run->text(), QString::fromUtf8("运行    "));
  EXPECT_TRUE(run->font().bold());
  EXPECT_FALSE(run->icon().isNull());
  EXPECT_EQ(run->iconSize(), QSize(45, 45));
  EXPECT_FALSE(run->isEnabled());

  auto* pane = Find<QPlainTextEdit>("mmo1");
  EXPECT_EQ(pane->toPlainText().split(u'\n'), kInstructions);
  EXPECT_EQ(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(pane->isReadOnly());
  EXPECT_EQ(pane->maximumBlockCount(), 0) << "no limit of its own";

  auto* panel = Find<QFrame>("pnl1");
  EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
  EXPECT_EQ(Find<QLabel>("lbl1")->parentWidget(), panel);
  EXPECT_EQ(Find<QLabel>("lbl1")->text(), QString::fromUtf8("保存路径："));
  auto* folder = Find<QLabel>("lbldir");
  EXPECT_EQ(folder->parentWidget(), panel);
  EXPECT_EQ(folder->pos(), QPoint(94, 10));
  ExpectShownFolder(QString::fromStdString(app_dir_ + "images/"));

  // Tab order: the log pane (where Tab moves on, as in a text box that takes no
  // tabs), the harvest target, Run; the panel takes no focus.
  run->setEnabled(true);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_EQ(QApplication::focusWidget(), pane);
  QTest::keyClick(pane, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), items[0]);
  QTest::keyClick(items[0], Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), run) << "one stop for the group";
  QTest::keyClick(run, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), pane);
  EXPECT_TRUE(pane->tabChangesFocus());
}

// Backwards from Run, before the group has had the focus, the stop is the selected
// item, not the last one.
TEST_F(MainWindowTest, ShiftTabFromRunAtStartReachesTheSelectedTarget) {
  Open();
  auto* pane = Find<QPlainTextEdit>("mmo1");
  QPushButton* run = RunButton();
  run->setEnabled(true);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  run->setFocus();
  QTest::keyClick(run, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), Find("rg1_item0"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), pane);

  // Another item chosen with the mouse and then with an arrow key becomes the stop.
  QTest::mouseClick(Find("rg1_item2"), Qt::LeftButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_TRUE(Find<QRadioButton>("rg1_item1")->isChecked());
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Find("rg1_item1"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), run);
}

TEST_F(MainWindowTest, MenuItems) {
  Open();
  auto* bar = Find<QMenuBar>("mm1");
  auto* file = Find<QMenu>("N1");
  auto* settings = Find<QMenu>("shezhi1");
  ASSERT_TRUE(bar && file && settings);
  const QList<QAction*> top = bar->actions();
  ASSERT_EQ(top.size(), 3);
  EXPECT_EQ(top[0], file->menuAction());
  EXPECT_EQ(top[1], settings->menuAction());
  EXPECT_EQ(top[2], Action("Web1"));
  EXPECT_EQ(Action("Web1")->menu(), nullptr) << "a command right on the menu bar";
  EXPECT_EQ(file->title(), QString::fromUtf8("文件(&File)"));
  EXPECT_EQ(settings->title(), QString::fromUtf8("设置(&Install)"));

  EXPECT_EQ(file->actions(),
            (QList<QAction*>{Action("New1"), Action("N2"), Action("Verify1"),
                             Action("N3"), Action("Close1")}));
  EXPECT_FALSE(Action("Verify1")->isEnabled()) << "until a run has products blocked";
  EXPECT_TRUE(Action("N3")->isSeparator());
  EXPECT_EQ(settings->actions(),
            (QList<QAction*>{Action("Save1"), Action("Caption1"), Action("Cookies1"),
                             Action("Browser1"), Action("Legacy1"), Action("Again1")}));
  EXPECT_EQ(Action("Caption1")->text(), QString::fromUtf8("水印设置(&W)…"));
  EXPECT_EQ(Action("Again1")->text(), QString::fromUtf8("全部重新下载"));
  EXPECT_TRUE(Action("Again1")->isCheckable());
  EXPECT_FALSE(Action("Again1")->isChecked()) << "what is done is skipped";
  EXPECT_EQ(Action("Browser1")->text(), QString::fromUtf8("用浏览器读取页面"));
  EXPECT_TRUE(Action("Legacy1")->isCheckable());
  EXPECT_FALSE(Action("Legacy1")->isChecked()) << "the current reading until turned on";
  EXPECT_TRUE(Action("Browser1")->isCheckable());
  EXPECT_TRUE(Action("Browser1")->isChecked()) << "on until the user turns it off";

  struct Row {
    const char* name;
    const char* text;
  };
  const Row kRows[] = {{"New1", "新建(&New)"},
                       {"N2", "目录(&Open)"},
                       {"Close1", "退出(&Close)"},
                       {"Save1", "保存目录(&Save)"},
                       {"Web1", "速卖通官网(&Web)"}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Action(row.name)->text(), QString::fromUtf8(row.text));
  }
}

TEST_F(MainWindowTest, ResizingKeepsTheDocking) {
  MainWindow& window = Open();
  struct Row {
    const char* name;
    QSize client;
  };
  const Row kRows[] = {{"wider and taller", {800, 600}}, {"narrower", {400, 419}}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    window.resize(row.client.width(), row.client.height() + Find("mm1")->height());
    EXPECT_TRUE(SpinUntil([&] { return window.centralWidget()->size() == row.client; }));
    const int w = row.client.width();
    const int h = row.client.height();
    EXPECT_EQ(Find("img1")->geometry(), QRect(0, 0, w, 102));
    EXPECT_EQ(Find("pnl1")->geometry(), QRect(0, h - 35, w, 35));
    EXPECT_EQ(Find("mmo1")->geometry(), QRect(0, h - 35 - 197, w, 197));
    EXPECT_EQ(Find("rg1")->geometry(), QRect(16, 119, 385, 52));
    EXPECT_EQ(Find("btn1")->geometry(), QRect(411, 127, 121, 44));
  }
}

TEST_F(MainWindowTest, StartMakesTheFoldersAndLeavesRunDisabled) {
  struct Row {
    const char* name;
    bool job_list_left_over;
  };
  const Row kRows[] = {{"first start", false}, {"job list from an earlier start", true}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (row.job_list_left_over) WriteFile(app_dir_ + "data/web.txt", "http://x/\r\n");
    Open();
    EXPECT_TRUE(fs::is_directory(app_dir_ + "images"));
    EXPECT_TRUE(fs::is_directory(app_dir_ + "data"));
    EXPECT_FALSE(RunButton()->isEnabled());
    EXPECT_TRUE(desktop_.opened.empty());
    EXPECT_TRUE(desktop_.errors.empty());
  }
}

TEST_F(MainWindowTest, NewCreatesTheJobListOpensItAndEnablesRun) {
  Open();
  Action("New1")->trigger();
  const std::string path = app_dir_ + "data/web.txt";
  EXPECT_EQ(ReadFile(path), kNewJobList);
  EXPECT_EQ(ReadFile(path).size(), 36u);
  EXPECT_EQ(desktop_.opened,
            std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path))});
  EXPECT_TRUE(RunButton()->isEnabled());
  EXPECT_TRUE(desktop_.errors.empty());
}

TEST_F(MainWindowTest, NewOpensAnExistingJobListUnchanged) {
  Open();
  const std::string path = app_dir_ + "data/web.txt";
  WriteFile(path, "http://127.0.0.1/item/A/1.html\n");
  Action("New1")->trigger();
  EXPECT_EQ(ReadFile(path), "http://127.0.0.1/item/A/1.html\n");
  EXPECT_EQ(desktop_.opened,
            std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path))});
  EXPECT_TRUE(RunButton()->isEnabled());
}

TEST_F(MainWindowTest, NewOverAFolderNamedLikeTheJobListShowsTheErrorBox) {
  Open();
  const std::string path = app_dir_ + "data/web.txt";
  fs::create_directories(path);
  Action("New1")->trigger();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_EQ(desktop_.errors[0].caption, "app_test");
  EXPECT_EQ(
      desktop_.errors[0].text,
      QString::fromStdString("Cannot create file \"" + path + "\". Is a directory."));
  EXPECT_FALSE(RunButton()->isEnabled());
  EXPECT_TRUE(desktop_.opened.empty());
  EXPECT_TRUE(desktop_.exits.empty()) << "the window stays open";
}

TEST_F(MainWindowTest, SaveFolder) {
  Open();
  const std::string chosen = (root_ / "pics").string();
  const std::string chinese = (root_ / "图片").string();
  struct Row {
    const char* name;
    QString answer;
    QString want;
  };
  const Row kRows[] = {
      {"a folder gets images/ inside it", QString::fromStdString(chosen),
       QString::fromStdString(chosen + "/images/")},
      {"cancel keeps the folder in use", QString(),
       QString::fromStdString(chosen + "/images/")},
      {"the root gives a doubled separator, used unchanged", "/", "//images/"},
      {"a folder with a Chinese name", QString::fromStdString(chinese),
       QString::fromStdString(chinese + "/images/")},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    desktop_.chosen_folder = row.answer;
    Action("Save1")->trigger();
    ExpectShownFolder(row.want);
  }
  EXPECT_EQ(desktop_.chooser_titles,
            std::vector<QString>(4, QString::fromUtf8("选择保存路径")));
  EXPECT_FALSE(fs::exists(chosen + "/images")) << "nothing is made before a run";
  EXPECT_FALSE(fs::exists(chosen));
}

TEST_F(MainWindowTest, TheBrowserChoiceIsRememberedAcrossStarts) {
  Open();
  Action("Browser1")->trigger();
  EXPECT_FALSE(Action("Browser1")->isChecked());
  Open();  // the next start
  EXPECT_FALSE(Action("Browser1")->isChecked());
  Action("Browser1")->trigger();
  Open();
  EXPECT_TRUE(Action("Browser1")->isChecked());
}

TEST_F(MainWindowTest, TheHarvestTargetIsRememberedAcrossStarts) {
  Open();
  EXPECT_TRUE(Find<QRadioButton>("rg1_item0")->isChecked()) << "main pictures at first";
  Find<QRadioButton>("rg1_item2")->click();
  Open();  // the next start
  EXPECT_TRUE(Find<QRadioButton>("rg1_item2")->isChecked());
  Find<QRadioButton>("rg1_item1")->click();
  Open();
  EXPECT_TRUE(Find<QRadioButton>("rg1_item1")->isChecked());
  Action("Legacy1")->trigger();
  Open();
  EXPECT_TRUE(Find<QRadioButton>("rg1_item0")->isChecked())
      << "the legacy reading starts on the first item, as it always did";
}

TEST_F(MainWindowTest, TheChosenSaveFolderIsRememberedAcrossStarts) {
  const std::string chosen = (root_ / "pics").string();
  fs::create_directories(chosen);
  Open();
  desktop_.chosen_folder = QString::fromStdString(chosen);
  Action("Save1")->trigger();
  ASSERT_TRUE(fs::is_regular_file(SettingsFile().toStdString()));

  Open();  // the next start
  ExpectShownFolder(QString::fromStdString(chosen + "/images/"));
  desktop_.chosen_folder.clear();
  Action("Save1")->trigger();
  ExpectShownFolder(QString::fromStdString(chosen + "/images/"));
  Open();  // Cancel forgot nothing
  ExpectShownFolder(QString::fromStdString(chosen + "/images/"));
  EXPECT_EQ(Pane().split(u'\n'), kInstructions);
}

TEST_F(MainWindowTest, ARememberedSaveFolderThatHasGoneFallsBackWithALogLine) {
  const std::string chosen = (root_ / "usb-stick").string();
  fs::create_directories(chosen);
  Open();
  desktop_.chosen_folder = QString::fromStdString(chosen);
  Action("Save1")->trigger();
  fs::remove_all(chosen);

  Open();
  const QString fallback = QString::fromStdString(app_dir_ + "images/");
  ExpectShownFolder(fallback);
  EXPECT_EQ(Pane().split(u'\n'),
            kInstructions + QStringList{QString::fromUtf8(
                                            "上次的保存路径已不存在，已改用默认路径：") +
                                        fallback});
  EXPECT_FALSE(fs::exists(chosen)) << "not made anew";
  Open();
  EXPECT_EQ(Pane().split(u'\n'), kInstructions) << "said once, then forgotten";
}

TEST_F(MainWindowTest, ALongSaveFolderIsElidedInTheMiddleWithTheFullPathAsTooltip) {
  Open();
  const std::string chosen =
      (root_ / std::string(60, 'a') / std::string(60, 'b') / "end").string();
  desktop_.chosen_folder = QString::fromStdString(chosen);
  Action("Save1")->trigger();
  auto* folder = Find<QLabel>("lbldir");
  EXPECT_TRUE(folder->text().contains(QChar(0x2026))) << folder->text().toStdString();
  EXPECT_TRUE(folder->text().endsWith("/end/images/"));
  ExpectShownFolder(QString::fromStdString(chosen + "/images/"));
  EXPECT_EQ(folder->pos(), QPoint(94, 10)) << "the label stays where it was";

  window_->resize(900, window_->height());
  EXPECT_TRUE(SpinUntil([&] { return Find("pnl1")->width() == 900; }));
  ExpectShownFolder(QString::fromStdString(chosen + "/images/"));
  EXPECT_GT(folder->width(), 548 - 94 - 14) << "a wider window shows more of it";
}

TEST_F(MainWindowTest, OpenWebAndBannerHandTheirTargetsToTheDesktop) {
  Open();
  desktop_.chosen_folder = QString::fromStdString((root_ / "pics").string());
  Action("Save1")->trigger();
  Action("N2")->trigger();
  // The fake desktop only records the marketplace's address; nothing opens or looks
  // it up.
  Action("Web1")->trigger();
  QTest::mouseClick(Find("img1"), Qt::LeftButton, {}, QPoint(270, 50));
  const std::vector<QUrl> want = {QUrl::fromLocalFile(QString::fromStdString(app_dir_)),
                                  QUrl("https://www.aliexpress.com/"),
                                  QUrl("http://www.velmar.example/")};
  EXPECT_EQ(desktop_.opened, want)
      << "Open shows the program's folder, not the save folder";
}

TEST_F(MainWindowTest, CloseAsksAndEndsTheProcessOnOk) {
  Open();
  const FakeDesktop::Box question = {QString::fromUtf8("信息提示"),
                                     QString::fromUtf8("你确定要退出系统吗？")};
  desktop_.answer_ok = false;
  Action("Close1")->trigger();
  EXPECT_EQ(desktop_.questions, std::vector<FakeDesktop::Box>{question});
  EXPECT_TRUE(desktop_.exits.empty());
  EXPECT_TRUE(window_->isVisible());

  desktop_.answer_ok = true;
  Action("Close1")->trigger();
  EXPECT_EQ(desktop_.questions.size(), 2u);
  EXPECT_EQ(desktop_.exits, std::vector<int>{0});
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheProcessWithoutAQuestion) {
  Open();
  window_->close();
  EXPECT_EQ(desktop_.exits, std::vector<int>{0});
  EXPECT_TRUE(desktop_.questions.empty());
}

TEST_F(MainWindowTest, LegacyRunWithoutAJobListShowsTheErrorAndKeepsThePane) {
  Open();
  Action("Legacy1")->trigger();
  Action("New1")->trigger();
  const std::string path = app_dir_ + "data/web.txt";
  fs::remove(path);
  RunButton()->click();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_EQ(desktop_.errors[0].caption, "app_test");
  EXPECT_EQ(desktop_.errors[0].text,
            QString::fromStdString("Cannot open file \"" + path +
                                   "\". No such file or directory."));
  EXPECT_EQ(Pane().split(u'\n'), kInstructions);
  EXPECT_EQ(runs_ended_.load(), 0);
}

TEST_F(MainWindowTest, RunWithoutAJobListOffersFileNew) {
  Open();
  Action("New1")->trigger();
  const std::string path = app_dir_ + "data/web.txt";
  fs::remove(path);
  desktop_.opened.clear();
  desktop_.answer_ok = false;
  RunButton()->click();
  const FakeDesktop::Box question = {
      QString::fromUtf8("信息提示"),
      QString::fromUtf8("没有找到采集列表：\n") + QString::fromStdString(path) +
          QString::fromUtf8(
              "\n（文件不存在）\n请先点“文件 > 新建”写入商品网址。现在新建吗？")};
  EXPECT_EQ(desktop_.questions, std::vector<FakeDesktop::Box>{question});
  EXPECT_TRUE(desktop_.errors.empty());
  EXPECT_FALSE(fs::exists(path)) << "Cancel makes nothing";
  desktop_.answer_ok = true;
  RunButton()->click();
  EXPECT_EQ(ReadFile(path), kNewJobList) << "OK runs File > New";
  EXPECT_EQ(desktop_.opened,
            std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path))});
  EXPECT_EQ(Pane().split(u'\n'), kInstructions) << "no run started";
  EXPECT_EQ(runs_ended_.load(), 0);
}

TEST_F(MainWindowTest, ASaveFolderThatCannotBeMadeIsNamedWithItsReason) {
  Open();
  Action("New1")->trigger();
  WriteFile(root_ / "blocker", "a file where the folder would go");
  desktop_.chosen_folder = QString::fromStdString((root_ / "blocker").string());
  Action("Save1")->trigger();
  RunButton()->click();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_EQ(desktop_.errors[0].caption, QString::fromUtf8("设置"));
  EXPECT_EQ(desktop_.errors[0].text,
            QString::fromUtf8("保存路径无法创建：\n") +
                QString::fromStdString((root_ / "blocker").string() + "/images/") +
                QString::fromUtf8("\n（路径中有一个同名的文件）\n这次没有开始采集。"
                                  "请在“设置 > 保存目录”中换一个文件夹。"));
  EXPECT_EQ(Pane().split(u'\n'), kInstructions) << "no run started";
  EXPECT_TRUE(RunButton()->isEnabled());
}

TEST_F(MainWindowTest, NoEditorForTheJobListShowsItsPathAndOffersItsFolder) {
  Open();
  desktop_.opens = false;
  desktop_.answer_ok = true;
  Action("New1")->trigger();
  const std::string path = app_dir_ + "data/web.txt";
  ASSERT_EQ(desktop_.questions.size(), 1u);
  EXPECT_EQ(desktop_.questions[0].text,
            QString::fromUtf8("没有程序打开采集列表。采集列表在：\n") +
                QString::fromStdString(path) +
                QString::fromUtf8(
                    "\n请用记事本等文本编辑器打开它，把商品网址一行一个写进去并保存。"
                    "\n要打开它所在的文件夹吗？"));
  EXPECT_EQ(desktop_.opened,
            (std::vector<QUrl>{
                QUrl::fromLocalFile(QString::fromStdString(path)),
                QUrl::fromLocalFile(QString::fromStdString(app_dir_ + "data/"))}));
  EXPECT_TRUE(RunButton()->isEnabled()) << "the list is made all the same";
}

TEST_F(MainWindowTest, ACaptionSettingOutOfRangeIsNamedAndTheDefaultsUsed) {
  fs::create_directories(fs::path(SettingsFile().toStdString()).parent_path());
  WriteFile(SettingsFile().toStdString(), "[caption]\nopacity=0\ntext=abc\n");
  Open();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_EQ(desktop_.errors[0].caption, QString::fromUtf8("设置"));
  EXPECT_EQ(desktop_.errors[0].text,
            QString::fromUtf8(
                "水印设置中有一项无法使用：水印不透明度要在 1 到 100 之间，不能是“0”。\n"
                "现在改用默认的水印，请在“设置 > 水印设置…”中重新设定。"));
  harvest::CaptionSettings shown;
  EditCaption([&shown](CaptionDialog& dialog) { shown = dialog.Settings(); }, false);
  EXPECT_EQ(shown, harvest::DefaultCaptionSettings());
}

// A store on the loopback interface with one product: one SKU thumbnail, one main
// picture and a description page with one picture.
class StoreTest : public MainWindowTest {
 protected:
  std::string AddProduct(const std::string& id) {
    const std::string picture =
        imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 7), 90).value();
    for (const char* name : {"s1", "m1", "d1"}) {
      server_.Set("/img/" + std::string(name) + ".jpg", {200, picture, "image/jpeg"});
    }
    server_.Set("/desc/" + id + ".html",
                {200, "<div>描述</div><p><img src=\"" + server_.Url("/img/d1.jpg") +
                          "\"></p>\n"});
    const std::string page =
        "<html><head><meta charset=\"utf-8\"><title>丝巾</title></head><body>\n"
        "<ul id=\"j-sku-list-3\"><li><img src=\"" +
        server_.Url("/img/s1.jpg") +
        "_50x50.jpg\"></li></ul>\n"
        "<script>window.runParams.imageBigViewURL=[\"" +
        server_.Url("/img/m1.jpg") +
        "\"];\n"
        "window.runParams.detailDesc=\"" +
        server_.Url("/desc/" + id + ".html") + "\";</script></body></html>\n";
    server_.Set("/item/" + id + "/1.html", {200, page});
    return server_.Url("/item/" + id + "/1.html");
  }

  // A product whose one main picture takes `delay_ms` to come: the run is in the
  // middle of it for that long.
  std::string AddSlowProduct(const std::string& id, int delay_ms) {
    const std::string picture =
        imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 7), 90).value();
    server_.Set("/img/" + id + ".jpg", {200, picture, "image/jpeg", delay_ms});
    server_.Set(
        "/item/" + id + "/1.html",
        {200, "<html><body><script>window.runParams.imageBigViewURL=[\"" +
                  server_.Url("/img/" + id + ".jpg") + "\"];</script></body></html>\n"});
    return server_.Url("/item/" + id + "/1.html");
  }

  testing_support::RouteServer server_;
};

TEST_F(StoreTest, RunFillsThePaneInOrderWhileTheWindowKeepsWorking) {
  Open();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", AddProduct("Silk-Scarf") + "\r\n");
  Find<QRadioButton>("rg1_item2")->click();

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(1);
  RunButton()->click();
  EXPECT_TRUE(desktop_.errors.empty());
  EXPECT_EQ(Pane(), QString::fromUtf8("正在后台准备解析，请稍等……"))
      << "the command empties the pane and writes its first line before it returns";

  const QString last_line = QString::fromUtf8("==> 解析完第 1 条 / 总数 1");
  EXPECT_TRUE(SpinUntil([&] { return Pane().endsWith(last_line); }));
  WaitForRunsToEnd(1);
  const QStringList want = {
      QString::fromUtf8("正在后台准备解析，请稍等……"),
      "*************************************",
      QString::fromUtf8("==> 开始解析第1条 - Silk-Scarf ……"),
      QString::fromUtf8("[第1行] DownLoading_SKU_ 1 is OK!"),
      QString::fromUtf8("[第1行] DownLoading_Main_ 1 is OK!"),
      QString::fromUtf8("[第1行] DownLoading_DESC_ 1 is OK!"),
      "*************************************",
      last_line,
  };
  EXPECT_EQ(Pane().split(u'\n'), want);
  EXPECT_GT(ticks, 0) << "the window thread kept handling events during the run";
  auto* pane = Find<QPlainTextEdit>("mmo1");
  EXPECT_EQ(pane->textCursor().position(), pane->toPlainText().size());

  // The run's end reaches the panel as a queued call of its own.
  EXPECT_TRUE(SpinUntil([&] {
    return Find<QLabel>("lblprogress")->text() ==
           QString::fromUtf8("完成 1/1 · 3 张 · 0 失败");
  }));
  SaveScreenshot("velmar-after-run");

  const std::string item = app_dir_ + "images/Silk-Scarf/";
  for (const char* name : {"[A]Main_001.jpg", "[B]SKU_001.jpg", "[C]DESC_001.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(item + name));
  }
}

TEST_F(StoreTest, ThePanelShowsTheRunsProgressAndOpenShowsItsSaveFolder) {
  Open();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt",
            AddProduct("Scarf") + "\r\n" + server_.Url("/item/Gone/1.html") + "\r\n");
  Find<QRadioButton>("rg1_item2")->click();
  auto* progress = Find<QLabel>("lblprogress");
  EXPECT_EQ(progress->text(), QString()) << "nothing before a run";
  const std::string chosen = (root_ / "pics").string();
  desktop_.chosen_folder = QString::fromStdString(chosen);
  Action("Save1")->trigger();
  RunButton()->click();
  const QString end = QString::fromUtf8("完成 2/2 · 3 张 · 1 失败");
  EXPECT_TRUE(SpinUntil([&] { return progress->text() == end; }))
      << progress->text().toStdString();
  WaitForRunsToEnd(1);
  EXPECT_EQ(progress->parentWidget(), Find("pnl1"));
  // A product failed, so Retry stands at the panel's right end and the progress
  // beside it.
  auto* retry = Find<QPushButton>("btn3");
  ASSERT_TRUE(SpinUntil([&] { return retry->isVisible(); }));
  EXPECT_EQ(retry->geometry().right(), 548 - 4 - 1) << "right-aligned in the panel";
  EXPECT_EQ(progress->geometry().right(), retry->x() - 12 - 1);
  EXPECT_GT(progress->x(), Find<QLabel>("lbldir")->geometry().right())
      << "beside the save folder";
  EXPECT_EQ(Find("mmo1")->geometry(), QRect(0, 187, 548, 197)) << "nothing else moves";

  desktop_.chosen_folder.clear();
  Action("N2")->trigger();
  EXPECT_EQ(desktop_.opened.back(),
            QUrl::fromLocalFile(QString::fromStdString(chosen + "/images/")))
      << "File > Open shows where the run put the pictures";
}

// The legacy reading keeps Run enabled during a run, as it always was; a second run
// into the same save folder is refused all the same, so that neither breaks the other.
TEST_F(StoreTest, ASecondLegacyRunOnTheSameFolderIsRefusedWhileTheFirstRuns) {
  Open();
  Action("Legacy1")->trigger();
  Action("New1")->trigger();
  server_.Set("/item/Slow/1.html", {200, "<html></html>", "text/html", 1500});
  WriteFile(app_dir_ + "data/web.txt", server_.Url("/item/Slow/1.html") + "\r\n" +
                                           server_.Url("/item/Gone/1.html") + "\r\n");
  RunButton()->click();
  WriteFile(app_dir_ + "data/web.txt", AddProduct("Scarf") + "\r\n");
  Find<QRadioButton>("rg1_item2")->click();
  RunButton()->click();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_NE(desktop_.errors[0].text.indexOf("another run is harvesting into"), -1)
      << desktop_.errors[0].text.toStdString();
  WaitForRunsToEnd(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(runs_ended_.load(), 1) << "only the first run ran";
}

TEST_F(StoreTest, StopEndsTheRunInHandAndRunComesBack) {
  Open();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", AddSlowProduct("Slow", 8000) + "\r\n");
  RunButton()->click();
  auto* stop = Find<QPushButton>("btn2");
  EXPECT_FALSE(RunButton()->isEnabled()) << "no second run into the same folder";
  EXPECT_FALSE(RunButton()->isVisible());
  EXPECT_TRUE(stop->isVisible());
  EXPECT_EQ(stop->text(), QString::fromUtf8("停止"));
  EXPECT_EQ(stop->geometry(), QRect(411, 127, 121, 44)) << "in Run's place";
  ASSERT_TRUE(SpinUntil([&] { return server_.Hits("/img/Slow.jpg") > 0; }));
  SaveScreenshot("velmar-run-with-stop");
  stop->click();
  EXPECT_FALSE(stop->isEnabled());
  WaitForRunsToEnd(1);
  EXPECT_TRUE(SpinUntil([&] { return RunButton()->isVisible(); }));
  EXPECT_TRUE(RunButton()->isEnabled());
  EXPECT_FALSE(stop->isVisible());
  EXPECT_TRUE(Pane().endsWith(QString::fromUtf8(
      "==> 已停止采集：已经保存的图片都在，没有采完的商品下次运行时会重新采集。")))
      << Pane().toStdString();
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(app_dir_ + "images/")) {
    // The run's CSV says what the stopped run did; its lock file stays, unlocked.
    const std::string name = entry.path().filename().string();
    if (name.starts_with("velmar-run-") || name == harvest::kRunLockName) continue;
    if (entry.is_regular_file()) left.push_back(entry.path().string());
  }
  EXPECT_TRUE(left.empty()) << "no temporary, no half picture: " << left.front();
}

// After a run in which a product failed, one click runs only the products not
// harvested; a product harvested before is not even asked for.
TEST_F(StoreTest, AfterARunWithFailuresRetryRunsOnlyTheFailedProducts) {
  Open();
  Action("New1")->trigger();
  const std::string scarf = AddProduct("Scarf");
  server_.Set("/item/Late/1.html",
              {200, "<html><body><script>window.runParams.imageBigViewURL=[\"" +
                        server_.Url("/img/late.jpg") + "\"];</script></body></html>\n"});
  WriteFile(app_dir_ + "data/web.txt",
            scarf + "\r\n" + server_.Url("/item/Late/1.html") + "\r\n");
  auto* retry = Find<QPushButton>("btn3");
  EXPECT_FALSE(retry->isVisible()) << "before any run";
  RunButton()->click();
  WaitForRunsToEnd(1);
  ASSERT_TRUE(SpinUntil([&] { return retry->isVisible(); })) << Pane().toStdString();
  EXPECT_EQ(retry->text(), QString::fromUtf8("重试失败的商品"));
  EXPECT_TRUE(RunButton()->isEnabled());
  EXPECT_EQ(retry->parentWidget(), Find("pnl1"));
  EXPECT_LE(Find("pnl1")->mapToParent(retry->geometry().bottomRight()).y(),
            Find("pnl1")->geometry().bottom());
  EXPECT_LT(Find("lblprogress")->geometry().right(), retry->x())
      << "the progress stays beside it";
  const int scarf_pages = server_.Hits("/item/Scarf/1.html");
  server_.Set("/img/late.jpg",
              {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 7), 90).value(),
               "image/jpeg"});
  retry->click();
  EXPECT_FALSE(retry->isVisible()) << "hidden while the run goes";
  WaitForRunsToEnd(2);
  EXPECT_TRUE(fs::exists(app_dir_ + "images/Late/[A]Main_001.jpg"));
  EXPECT_EQ(server_.Hits("/item/Scarf/1.html"), scarf_pages)
      << "harvested before: not asked for again";
  EXPECT_TRUE(SpinUntil([&] { return RunButton()->isEnabled(); }));
  EXPECT_FALSE(retry->isVisible()) << "nothing failed this time";
}

TEST_F(StoreTest, ClosingDuringARunAsksThenStopsItAndWaits) {
  Open();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", AddSlowProduct("Slow", 8000) + "\r\n");
  RunButton()->click();
  ASSERT_TRUE(SpinUntil([&] { return server_.Hits("/img/Slow.jpg") > 0; }));
  desktop_.answer_ok = false;
  window_->close();
  const FakeDesktop::Box question = {
      QString::fromUtf8("信息提示"),
      QString::fromUtf8("正在采集图片。确定要停止采集并退出吗？已经保存的图片会保留，"
                        "没采完的商品下次运行时再采。")};
  EXPECT_EQ(desktop_.questions, std::vector<FakeDesktop::Box>{question});
  EXPECT_TRUE(desktop_.exits.empty()) << "Cancel keeps the window and the run";
  EXPECT_EQ(runs_ended_.load(), 0);
  desktop_.answer_ok = true;
  window_->close();
  EXPECT_EQ(desktop_.exits, std::vector<int>{0});
  EXPECT_EQ(runs_ended_.load(), 1) << "the run had ended before the process would";
}

TEST_F(StoreTest, AListMadeByNewCountsItsProductsOnly) {
  Open();
  Action("New1")->trigger();
  const std::string list = app_dir_ + "data/web.txt";
  ASSERT_EQ(ReadFile(list), kNewJobList);
  WriteFile(list,
            kNewJobList + AddProduct("Scarf") + "\r\n" + AddProduct("Shawl") + "\r\n");
  Find<QRadioButton>("rg1_item2")->click();
  RunButton()->click();
  WaitForRunsToEnd(1);
  EXPECT_TRUE(SpinUntil([&] {
    return Find<QLabel>("lblprogress")->text() ==
           QString::fromUtf8("完成 2/2 · 6 张 · 0 失败");
  })) << Find<QLabel>("lblprogress")->text().toStdString();
  EXPECT_FALSE(Pane().contains(QString::fromUtf8("没有采集"))) << Pane().toStdString();
}

TEST_F(StoreTest, TheLogNamesTheLineAndTheCauseOfEveryFailure) {
  Open();
  Action("New1")->trigger();
  const std::string list = app_dir_ + "data/web.txt";
  server_.Set("/item/Bare/1.html",
              {200, "<html><body><script>window.runParams.imageBigViewURL=[\"" +
                        server_.Url("/img/gone.jpg") + "\"];</script></body></html>\n"});
  server_.Set("/item/Down/1.html", {503, "busy"});
  WriteFile(list, "\xEF\xBB\xBF" + AddProduct("Scarf") + "\r\n" +
                      server_.Url("/item/Down/1.html") + "\r\n" +
                      server_.Url("/item/Bare/1.html") + "\r\n" + AddProduct("Scarf") +
                      "\r\n");
  RunButton()->click();
  WaitForRunsToEnd(1);
  // The pane takes lines in batches, so the run's last ones may come after its end.
  ASSERT_TRUE(SpinUntil([&] {
    return Find<QLabel>("lblprogress")->text() ==
               QString::fromUtf8("完成 3/3 · 2 张 · 2 失败") &&
           Pane().contains(QString::fromUtf8("[第1行] DownLoading_Main_ 1 is OK!")) &&
           Pane().contains(QString::fromUtf8("[第3行] DownLoading_Main_ 1 没有保存"));
  })) << Pane().toStdString();
  const QStringList lines = Pane().split(u'\n');
  auto has = [&lines](const char* utf8) {
    return lines.contains(QString::fromUtf8(utf8));
  };
  EXPECT_TRUE(has("[第1行] DownLoading_Main_ 1 is OK!")) << Pane().toStdString();
  EXPECT_TRUE(
      has("[第2行] 这个商品没有采集：网站返回 HTTP 503（网站暂时出错，请稍后再试）"))
      << Pane().toStdString();
  EXPECT_TRUE(
      has("[第3行] DownLoading_Main_ 1 没有保存：网站返回 HTTP 404（找不到这个地址，"
          "请检查网址）"))
      << Pane().toStdString();
  EXPECT_EQ(lines.filter(QString::fromUtf8("[第4行]")).size(), 0)
      << "the repeated line is harvested once";
}

// A product behind the robot check: the run ends with it blocked, the window offers
// the check in the browser, and the second reading takes only that product, now that
// the page is let through. Without a display the browser cannot open, so the second
// reading goes on plainly, as it does whenever the browser cannot be used.
TEST_F(StoreTest, BlockedProductsAreOfferedTheBrowserAndReadAgain) {
  testing_support::ScopedEnvironment no_display(
      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  Open();
  if (Action("Browser1")->isChecked()) Action("Browser1")->trigger();
  Action("New1")->trigger();
  const std::string guarded = server_.Url("/item/Guarded/1.html");
  server_.Set("/item/Guarded/1.html",
              {200, "<script>window._config_ = {\"action\":\"captcha\"};</script>"});
  WriteFile(app_dir_ + "data/web.txt", AddProduct("Scarf") + "\r\n" + guarded + "\r\n");
  Find<QRadioButton>("rg1_item2")->click();
  desktop_.answer_ok = false;
  RunButton()->click();
  WaitForRunsToEnd(1);
  ASSERT_TRUE(SpinUntil([&] { return !desktop_.questions.empty(); }));
  EXPECT_EQ(
      desktop_.questions[0].text,
      QString::fromUtf8("有 1 个商品因为网站的人机验证没有读取。\n要在浏览器中验证吗？"
                        "点“确定”后会打开浏览器，请在浏览器窗口中通过验证，程序会自动"
                        "重新读取这些商品（最多等待 5 分钟）。"));
  EXPECT_TRUE(Action("Verify1")->isEnabled());
  EXPECT_TRUE(Pane().contains(QString::fromUtf8("在浏览器中验证")))
      << Pane().toStdString();
  EXPECT_FALSE(Pane().contains("--"))
      << "no text in the window names a command-line option";

  AddProduct("Guarded");
  const int scarf_reads = server_.Hits("/item/Scarf/1.html");
  Action("Verify1")->trigger();
  WaitForRunsToEnd(2);
  EXPECT_TRUE(fs::is_regular_file(app_dir_ + "images/Guarded/[A]Main_001.jpg"));
  EXPECT_EQ(server_.Hits("/item/Scarf/1.html"), scarf_reads) << "only the blocked line";
  EXPECT_TRUE(SpinUntil([&] { return !Action("Verify1")->isEnabled(); }));
}

// The robot check passed in the browser the window opens, on a virtual display: the
// marketplace answers the product with its check until the check's cookie comes. The
// plain run ends with the product blocked, the window offers the browser, the seller
// says yes, and the browser opens on the product with Velmar's own profile; the
// check's own script sets the cookie and reloads, as a person's click on it would, and
// the run takes the product as soon as the page is no longer the check, in seconds, not
// at the end of the browser's long wait.
TEST_F(StoreTest, TheRobotCheckIsPassedInTheVisibleBrowser) {
  if (browser::FindBrowser().empty()) GTEST_SKIP() << "chromium is not installed";
  testing_support::VirtualDisplay display;
  if (display.missing()) GTEST_SKIP() << display.error();
  ASSERT_EQ(display.error(), "");
  const fs::path data_home = root_ / "data";
  testing_support::ScopedEnvironment env(
      {{"WAYLAND_DISPLAY", std::nullopt}, {"XDG_DATA_HOME", data_home.string()}});

  const std::string picture =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 7), 90).value();
  std::atomic<int> port = 0;  // known once the server listens, before any request
  testing_support::HostServer market([&picture, &port](const testing_support::SeenRequest& seen) {
    using testing_support::Reply;
    const std::string base = "http://127.0.0.1:" + std::to_string(port.load());
    if (seen.target.starts_with("/img/")) {
      return Reply{.body = picture, .content_type = "image/jpeg"};
    }
    if (seen.target == "/desc/Guarded.html") {
      return Reply{.body = "<div>描述</div><p><img src=\"" + base + "/img/d1.jpg\"></p>\n"};
    }
    if (seen.target != "/item/Guarded/1.html") return Reply{.status = 404};
    if (seen.Header("cookie").find("x5sec=passed") == std::string::npos) {
      return Reply{
          .body = "<html><head><title>Captcha Interception</title>"
                  "<script>window._config_ = {\"action\":\"captcha\"};</script></head>"
                  "<body>请拖动滑块完成验证<script>setTimeout(function () {"
                  "document.cookie = 'x5sec=passed; path=/'; location.reload();"
                  "}, 500);</script></body></html>"};
    }
    return Reply{
        .body = "<html><head><meta charset=\"utf-8\"><title>丝巾</title></head><body>\n"
                "<ul id=\"j-sku-list-3\"><li><img src=\"" + base +
                "/img/s1.jpg_50x50.jpg\"></li></ul>\n"
                "<script>window.runParams.imageBigViewURL=[\"" + base +
                "/img/m1.jpg\"];\nwindow.runParams.detailDesc=\"" + base +
                "/desc/Guarded.html\";</script></body></html>\n"};
  });
  port = market.port();
  const std::string guarded =
      "http://127.0.0.1:" + std::to_string(port.load()) + "/item/Guarded/1.html";

  Open();
  if (Action("Browser1")->isChecked()) Action("Browser1")->trigger();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", AddProduct("Scarf") + "\r\n" + guarded + "\r\n");
  Find<QRadioButton>("rg1_item2")->click();
  desktop_.answer_ok = true;  // 在浏览器中验证: yes
  RunButton()->click();
  WaitForRunsToEnd(1);
  ASSERT_TRUE(SpinUntil([&] { return !desktop_.questions.empty(); }));
  EXPECT_TRUE(desktop_.questions[0].text.contains(QString::fromUtf8("要在浏览器中验证吗")))
      << desktop_.questions[0].text.toStdString();
  const auto offered = std::chrono::steady_clock::now();
  EXPECT_TRUE(SpinUntil([&] { return runs_ended_.load() >= 2; }, 90'000));
  const auto took = std::chrono::steady_clock::now() - offered;

  EXPECT_TRUE(fs::is_regular_file(app_dir_ + "images/Guarded/[A]Main_001.jpg"))
      << Pane().toStdString();
  EXPECT_TRUE(Pane().contains(QString::fromUtf8("请在打开的浏览器窗口中完成验证")))
      << Pane().toStdString();
  EXPECT_LT(took, std::chrono::seconds(60)) << "the run waited for the browser's long wait";
  // The browser came back on the blocked product with the cookie that only the check's
  // script, run in a browser, sets.
  bool browser_passed = false;
  for (const testing_support::SeenRequest& seen : market.Requests()) {
    if (seen.target == "/item/Guarded/1.html" &&
        seen.Header("cookie").find("x5sec=passed") != std::string::npos) {
      browser_passed = true;
    }
  }
  EXPECT_TRUE(browser_passed);
  // Velmar's own profile (run as root the browser has a private one for the run).
  if (!base::RunningAsRoot()) {
    EXPECT_TRUE(fs::is_directory(data_home / "velmar" / "browser-profile" / "Default"));
  }
  EXPECT_TRUE(SpinUntil([&] { return !Action("Verify1")->isEnabled(); }));
  EXPECT_TRUE(Find<QLabel>("lblprogress")->text().contains(QString::fromUtf8("0 失败")))
      << Find<QLabel>("lblprogress")->text().toStdString();
}

TEST_F(MainWindowTest, ACookiesFileIsImportedForLaterRuns) {
  Open();
  const fs::path file = root_ / "exported.txt";
  WriteFile(file,
            "# Netscape HTTP Cookie File\n.example.com\tTRUE\t/\tFALSE\t0\tx5sec\tabc\n");
  WriteFile(root_ / "empty.txt", "nothing here\n");
  QString answer = QString::fromStdString((root_ / "empty.txt").string());
  window_.reset();
  Desktop hooks = desktop_.Hooks();
  hooks.choose_file = [&answer](QWidget*, const QString&, const QString&) {
    return answer;
  };
  window_ = std::make_unique<MainWindow>(hooks, app_dir_, SettingsFile());
  Action("Cookies1")->trigger();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_TRUE(desktop_.errors[0].text.contains(QString::fromUtf8("没有可用的 Cookie")));
  const fs::path kept =
      fs::path(SettingsFile().toStdString()).parent_path() / "cookies.txt";
  EXPECT_FALSE(fs::exists(kept));
  answer = QString::fromStdString(file.string());
  Action("Cookies1")->trigger();
  EXPECT_EQ(desktop_.errors.size(), 1u);
  EXPECT_EQ(ReadFile(kept), ReadFile(file));
  EXPECT_TRUE(
      Pane().endsWith(QString::fromUtf8("已导入 1 条 Cookie，以后的采集都会带上它们。")));
}

// The seller's caption, set in the window, is kept across a restart, stamped by the
// window, and velmar-harvest stamps the same bytes from the window's settings file as
// from the matching options.
TEST_F(StoreTest, TheCaptionSetInTheWindowIsTheCommandLinesToo) {
  Open();
  EditCaption([this](CaptionDialog& dialog) {
    dialog.findChild<QLineEdit*>("captionText")
        ->setText(QString::fromUtf8("Tiếng Việt ✓ 官网"));
    dialog.SetColour(QColor(0, 0, 255));
    dialog.findChild<QComboBox*>("captionPosition")->setCurrentIndex(1);
    dialog.findChild<QSpinBox*>("captionOpacity")->setValue(80);
    dialog.findChild<QSpinBox*>("captionSize")->setValue(120);
    SaveScreenshot("velmar-caption-settings", &dialog);
  });
  EditCaption([](CaptionDialog&) {}, false);  // Cancel changes nothing

  Open();  // the next start
  harvest::CaptionSettings shown;
  EditCaption([&shown](CaptionDialog& dialog) { shown = dialog.Settings(); }, false);
  EXPECT_EQ(shown.text, "Tiếng Việt ✓ 官网");
  EXPECT_EQ(shown.colour.blue, 255);
  EXPECT_EQ(shown.position, imaging::CaptionPosition::kTop);
  EXPECT_EQ(shown.opacity, 80);
  EXPECT_EQ(shown.size_percent, 120);

  if (Action("Browser1")->isChecked()) Action("Browser1")->trigger();
  Action("New1")->trigger();
  const std::string list = app_dir_ + "data/web.txt";
  WriteFile(list, AddProduct("Scarf") + "\r\n");
  Find<QRadioButton>("rg1_item2")->click();
  RunButton()->click();
  WaitForRunsToEnd(1);

  const std::string common = "--list '" + list + "' --mode all --browser never ";
  const std::string from_file = (root_ / "from-file").string();
  const std::string from_options = (root_ / "from-options").string();
  EXPECT_EQ(RunHarvest(common + "--settings '" + SettingsFile().toStdString() +
                       "' --out '" + from_file + "'"),
            0)
      << ReadFile(root_ / "harvest.log");
  EXPECT_EQ(RunHarvest(common + "--settings '" + (root_ / "none.conf").string() +
                       "' --caption 'Tiếng Việt ✓ 官网' --caption-colour '#0000ff' "
                       "--caption-position top --caption-opacity 80 --caption-size 120 "
                       "--out '" +
                       from_options + "'"),
            0)
      << ReadFile(root_ / "harvest.log");
  const std::string plain =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 7), 90).value();
  for (const char* name : {"[A]Main_001.jpg", "[B]SKU_001.jpg", "[C]DESC_001.jpg"}) {
    SCOPED_TRACE(name);
    const std::string window = ReadFile(app_dir_ + "images/Scarf/" + name);
    ASSERT_FALSE(window.empty());
    EXPECT_NE(window, plain) << "stamped";
    EXPECT_EQ(ReadFile(from_file + "/Scarf/" + name), window);
    EXPECT_EQ(ReadFile(from_options + "/Scarf/" + name), window);
  }
}

TEST_F(StoreTest, ASecondRunSkipsWhatIsDoneUnlessSettingsSaysAgain) {
  Open();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", AddProduct("Scarf") + "\r\n");
  const std::string picture = app_dir_ + "images/Scarf/[A]Main_001.jpg";
  struct Row {
    const char* name;
    bool again;
    const char* want_line;  // in the pane
    bool want_rewritten;
  };
  const Row kRows[] = {
      {"the first run", false, "DownLoading_Main_ 1 is OK!", true},
      {"again: skipped", false, "第1条：以前已经下载完成，这次跳过。", false},
      {"with Settings > again", true, "DownLoading_Main_ 1 is OK!", true},
  };
  int runs = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (Action("Again1")->isChecked() != row.again) Action("Again1")->trigger();
    if (fs::exists(picture)) fs::last_write_time(picture, fs::file_time_type{});
    // Run is back once the window has heard of the last run's end.
    ASSERT_TRUE(SpinUntil([&] { return RunButton()->isEnabled(); }));
    RunButton()->click();
    WaitForRunsToEnd(++runs);
    EXPECT_TRUE(SpinUntil([&] { return Pane().contains(QString::fromUtf8(row.want_line)); }))
        << Pane().toStdString();
    EXPECT_EQ(fs::last_write_time(picture) != fs::file_time_type{}, row.want_rewritten);
  }
}

// An installed Velmar, window and command line, for a user with a home and XDG
// variables of the test's own: both find the job list in the user's data folder and
// put the pictures into the user's Pictures folder. The window believes itself under
// /usr; the command line is a copy in a folder its user cannot write to (as root, it
// runs as nobody, for whom the folder is not writable either).
TEST_F(StoreTest, InstalledBothFrontEndsShareTheJobListAndPicturesInTheUsersFolders) {
  const fs::path home = root_ / "home";
  const fs::path data_home = home / "data";
  const fs::path config_home = home / "settings";
  fs::create_directories(config_home);
  WriteFile(config_home / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  const fs::path job_list = data_home / "velmar" / "data" / "web.txt";
  const fs::path pictures = home / "Bilder" / "Velmar";
  // Fonts are looked up once per process; done here, with the real home, fontconfig
  // does not start afresh for the fake one (where it keeps a little memory for good).
  (void)QFontMetrics(QFont("Tahoma")).height();
  {
    testing_support::ScopedEnvironment env({{"HOME", home.string()},
                                            {"XDG_DATA_HOME", data_home.string()},
                                            {"XDG_CONFIG_HOME", config_home.string()}});
    window_ = std::make_unique<MainWindow>(desktop_.Hooks(), "/usr/lib/velmar/",
                                           SettingsFile());
    window_->show();
    Action("New1")->trigger();
    EXPECT_EQ(desktop_.opened, std::vector<QUrl>{QUrl::fromLocalFile(
                                   QString::fromStdString(job_list.string()))});
    ExpectShownFolder(QString::fromStdString(pictures.string() + "/"));
    Action("N2")->trigger();
    EXPECT_EQ(desktop_.opened.back(), QUrl::fromLocalFile(QString::fromStdString(
                                          (data_home / "velmar").string() + "/")));
    window_.reset();
  }
  ASSERT_EQ(ReadFile(job_list), kNewJobList) << "File > New made it there";
  EXPECT_TRUE(fs::is_directory(pictures));
  WriteFile(job_list, AddProduct("Scarf") + "\r\n");

  const fs::path bin = root_ / "installed" / "bin";
  fs::create_directories(bin);
  fs::copy_file(VELMAR_HARVEST_BIN, bin / "velmar-harvest");
  fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec |
                           fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  std::string as_user;
  if (geteuid() == 0) {
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + home.string() + "'").c_str()), 0);
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  // fontconfig starts afresh for the fake home there; lsan.supp holds what it keeps.
  const std::string command = as_user + "env LSAN_OPTIONS=suppressions='" +
                              VELMAR_LSAN_SUPPRESSIONS + "' HOME='" + home.string() +
                              "' XDG_DATA_HOME='" + data_home.string() +
                              "' XDG_CONFIG_HOME='" + config_home.string() + "' '" +
                              (bin / "velmar-harvest").string() + "' --mode all >'" +
                              (root_ / "harvest.log").string() + "' 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(root_ / "harvest.log");
  for (const char* name : {"[A]Main_001.jpg", "[B]SKU_001.jpg", "[C]DESC_001.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(pictures / "Scarf" / name));
  }
  fs::permissions(bin, fs::perms::owner_all, fs::perm_options::add);
}

TEST_F(StoreTest, ClosingMidLegacyRunEndsTheProcessAtOnce) {
  Open();
  Action("Legacy1")->trigger();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", AddProduct("Scarf") + "\r\n");
  RunButton()->click();
  window_->close();
  EXPECT_EQ(desktop_.exits, std::vector<int>{0});
  EXPECT_TRUE(desktop_.questions.empty());
  // The fake exit returns; let the run finish so that no worker outlives the test.
  WaitForRunsToEnd(1);
}

TEST_F(StoreTest, TheSaveFolderAndTargetOfRunGoWithTheRun) {
  Open();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", AddProduct("Scarf") + "\r\n");
  const std::string chosen = (root_ / "pics").string();
  desktop_.chosen_folder = QString::fromStdString(chosen);
  Action("Save1")->trigger();
  Find<QRadioButton>("rg1_item1")->click();
  RunButton()->click();
  desktop_.chosen_folder.clear();
  Action("Save1")->trigger();
  Find<QRadioButton>("rg1_item0")->click();
  WaitForRunsToEnd(1);
  EXPECT_TRUE(fs::is_regular_file(chosen + "/images/Scarf/[C]DESC_001.jpg"));
  EXPECT_FALSE(fs::exists(chosen + "/images/Scarf/[A]Main_001.jpg"));
  EXPECT_FALSE(fs::exists(app_dir_ + "images/Scarf"));
}

}  // namespace
}  // namespace app
