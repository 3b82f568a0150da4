#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/caption_dialog.h"
#include "app/main_window_test_fixture.h"
#include "app/spin_until_for_test.h"
#include "harvest/caption_settings.h"
#include "harvest/conf_file.h"
#include "harvest/save_folder_lock.h"
#include "imaging/fixture_encoders.h"
#include "tests/file_bytes.h"

namespace app {
namespace {

using namespace window_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

TEST_F(MainWindowTest, WindowAt96Dpi) {
  MainWindow& window = Open();
  EXPECT_EQ(window.windowTitle(),
            QString::fromUtf8("Velmar系列采集软件~速卖通采集 QQ/微信：0000-0000"));
  // The client height is the foot of the bottom panel: pnl1 starts at 384 and is 35 high, 384 + 35
  // = 419.
  EXPECT_EQ(window.centralWidget()->size(), QSize(548, 419));
  EXPECT_EQ(window.height(), 419 + Find("mm1")->height()) << "the menu bar sits above";
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_NE(window.minimumSize(), window.maximumSize()) << "sizable";
  // The virtual desktop spans the screens joined to this one, and its left and top need not be 0,
  // hence the offsets added below. On a desktop 800 wide starting at 0, a window 548 wide belongs
  // at (800 - 548) / 2 = 126. pos() is the corner of the window's frame while width() and height()
  // leave the frame out, so the frame does not count in the centring.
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
  // pixelSize() gives -1 for a font set in points, so this also checks that the size was given in
  // pixels.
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
  ASSERT_EQ(items.size(), 4);
  const QStringList item_texts = {
      QString::fromUtf8("① 采集主图"), QString::fromUtf8("② 采集描述"),
      QString::fromUtf8("③ 采集全部"), QString::fromUtf8("④ 采集视频")};
  for (int i = 0; i < 4; ++i) {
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
  // A disabled button cannot take the focus. Enabling it directly spares the test from going
  // through File > New.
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
  // The key goes to whatever the click left in focus. Left steps from the third item to the second
  // and checks it, so the expected stop is the item now checked, not the one last clicked.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_TRUE(Find<QRadioButton>("rg1_item1")->isChecked());
  // Leaving the group first makes the next Tab enter it from outside, which is where the choice of
  // stop is made.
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
  // A menu appears on the bar as its menuAction(), so comparing the pointers shows which menu sits
  // at which place.
  EXPECT_EQ(top[0], file->menuAction());
  EXPECT_EQ(top[1], settings->menuAction());
  EXPECT_EQ(top[2], Action("Web1"));
  EXPECT_EQ(Action("Web1")->menu(), nullptr) << "a command right on the menu bar";
  EXPECT_EQ(file->title(), QString::fromUtf8("文件(&File)"));
  EXPECT_EQ(settings->title(), QString::fromUtf8("设置(&Install)"));

  // The lists hold pointers, so this checks order and completeness at once: a new menu item must
  // be added here too. The extra parentheses keep the macro from splitting its arguments at the
  // commas in the braces.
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

// Checks which parts follow the window. Banner, pane and panel take the full width at fixed
// heights, with the panel at the bottom and the pane right above it: at 800 x 600 the panel starts
// at 600 - 35 = 565 and the pane at 565 - 197 = 368. The group and the button stay put, even at a
// width of 400, where the button's left edge at 411 is already outside the client area.
TEST_F(MainWindowTest, ResizingKeepsTheDocking) {
  MainWindow& window = Open();
  struct Row {
    const char* name;
    QSize client;
  };
  const Row kRows[] = {{"wider and taller", {800, 600}}, {"narrower", {400, 419}}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The sizes in the table are those of the central widget, so the menu bar's height is added to
    // get the window's.
    window.resize(row.client.width(), row.client.height() + Find("mm1")->height());
    // The layout may reach the central widget only after resize() returns; reading the geometries
    // sooner could give the old ones.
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
  // Both rows share one program folder, so the second start finds the folders made by the first.
  // What it adds is that a job list already on disk does not enable Run by itself.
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
  EXPECT_EQ(ReadFile(path).size(), harvest::EditorTextMark().size() + 53u);
  EXPECT_EQ(desktop_.opened,
            std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path))});
  EXPECT_TRUE(RunButton()->isEnabled());
  EXPECT_TRUE(desktop_.errors.empty());
}

TEST_F(MainWindowTest, NewOpensAnExistingJobListUnchanged) {
  Open();
  const std::string path = app_dir_ + "data/web.txt";
  // The line ends in a bare LF, so rewriting the file with CR LF would show up as well as
  // replacing its contents.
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
  // Makes a folder at the very path of the job list, so creating the file has to fail.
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
  const fs::path chosen = root_ / "pics";
  const QString pics = FolderAnswer(chosen);
  // Goes through UTF-16, so the name does not depend on the system's narrow encoding.
  const QString chinese = FolderAnswer(root_ / u8"图片");
  struct Row {
    const char* name;
    QString answer;
    QString want;
  };
  // One window serves all the rows, so their order matters: the cancel row expects the folder that
  // the row before it set.
  const Row kRows[] = {
      {"a folder gets images/ inside it", pics, pics + "/images/"},
      {"cancel keeps the folder in use", QString(), pics + "/images/"},
      {"the root gives a doubled separator, used unchanged", "/", "//images/"},
      {"a folder with a Chinese name", chinese, chinese + "/images/"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    desktop_.chosen_folder = row.answer;
    Action("Save1")->trigger();
    ExpectShownFolder(row.want);
  }
  // One title per row: the cancelled choice went through the chooser too.
  EXPECT_EQ(desktop_.chooser_titles,
            std::vector<QString>(4, QString::fromUtf8("选择保存路径")));
  EXPECT_FALSE(fs::exists(chosen / "images")) << "nothing is made before a run";
  EXPECT_FALSE(fs::exists(chosen));
}

TEST_F(MainWindowTest, TheBrowserChoiceIsRememberedAcrossStarts) {
  Open();
  Action("Browser1")->trigger();
  EXPECT_FALSE(Action("Browser1")->isChecked());
  // Open() constructs the new window before the old one is destroyed. A choice written only when
  // the window goes away would come too late for the new window to read at its construction.
  Open();  // the next start
  EXPECT_FALSE(Action("Browser1")->isChecked());
  // Switching back on checks that a stored "on" replaces the stored "off", which a window that
  // merely saved the first change would miss.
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
  // The second item is the last one chosen here, so finding the first item checked after the next
  // start is the effect of the legacy switch and not of the stored target.
  Action("Legacy1")->trigger();
  Open();
  EXPECT_TRUE(Find<QRadioButton>("rg1_item0")->isChecked())
      << "the legacy reading starts on the first item, as it always did";
}

TEST_F(MainWindowTest, TheChosenSaveFolderIsRememberedAcrossStarts) {
  const std::string chosen = (root_ / "pics").string();
  // The folder has to exist on disk, because a remembered folder that is missing at the next start
  // is given up for the default one.
  fs::create_directories(chosen);
  Open();
  desktop_.chosen_folder = QString::fromStdString(chosen);
  Action("Save1")->trigger();
  // The settings are on disk while the window that made the choice is still open.
  ASSERT_TRUE(fs::is_regular_file(SettingsFile().toStdString()));

  Open();  // the next start
  ExpectShownFolder(QString::fromStdString(chosen + "/images/"));
  // An empty answer is Cancel, which must leave both the shown and the stored folder alone.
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
  // Removed between two starts: the choice itself was valid, and only the next window finds the
  // folder missing.
  fs::remove_all(chosen);

  Open();
  const QString fallback = QString::fromStdString(app_dir_ + "images/");
  ExpectShownFolder(fallback);
  EXPECT_EQ(Pane().split(u'\n'),
            kInstructions + QStringList{QString::fromUtf8(
                                            "上次的保存路径已不存在，已改用默认路径：") +
                                        fallback});
  EXPECT_FALSE(fs::exists(chosen)) << "not made anew";
  // The third start falls back to the default as well, but with nothing remembered there is
  // nothing to report.
  Open();
  EXPECT_EQ(Pane().split(u'\n'), kInstructions) << "said once, then forgotten";
}

TEST_F(MainWindowTest, ALongSaveFolderIsElidedInTheMiddleWithTheFullPathAsTooltip) {
  Open();
  // Two parts of 60 letters make the path too long for the label at the default width, while each
  // part is still short enough to be a file name.
  const QString chosen =
      FolderAnswer(root_ / std::string(60, 'a') / std::string(60, 'b') / "end");
  desktop_.chosen_folder = chosen;
  Action("Save1")->trigger();
  auto* folder = Find<QLabel>("lbldir");
  EXPECT_TRUE(folder->text().contains(QChar(0x2026))) << folder->text().toStdString();
  EXPECT_TRUE(folder->text().endsWith("/end/images/"));
  ExpectShownFolder(chosen + "/images/");
  EXPECT_EQ(folder->pos(), QPoint(94, 10)) << "the label stays where it was";

  window_->resize(900, window_->height());
  EXPECT_TRUE(SpinUntil([&] { return Find("pnl1")->width() == 900; }));
  ExpectShownFolder(chosen + "/images/");
  // The label starts at 94 and keeps 14 pixels clear of the panel's right edge, which leaves 548 -
  // 94 - 14 = 440 at the default width and 900 - 94 - 14 = 792 now. Text still cut for the old
  // width would fail.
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
  // In the order of the actions above. Comparing the whole list also shows that choosing the save
  // folder opened nothing.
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
  // The exit hook only records the code, so the test process lives on and can look at the window
  // after either answer.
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
  // The same exit code as File > Close with OK, and recorded once.
  EXPECT_EQ(desktop_.exits, std::vector<int>{0});
  EXPECT_TRUE(desktop_.questions.empty());
}

TEST_F(MainWindowTest, LegacyRunWithoutAJobListShowsTheErrorAndKeepsThePane) {
  Open();
  Action("Legacy1")->trigger();
  Action("New1")->trigger();
  const std::string path = app_dir_ + "data/web.txt";
  // File > New was needed to enable Run; deleting its file afterwards is how Run can be pressed
  // with no job list there.
  fs::remove(path);
  RunButton()->click();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_EQ(desktop_.errors[0].caption, "app_test");
  EXPECT_EQ(desktop_.errors[0].text,
            QString::fromStdString("Cannot open file \"" + path +
                                   "\". No such file or directory."));
  EXPECT_EQ(Pane().split(u'\n'), kInstructions);
  // The fixture counts a run as ended when "Object Free" appears in the debug output, so 0 here
  // means no run got that far.
  EXPECT_EQ(runs_ended_.load(), 0);
}

TEST_F(MainWindowTest, RunWithoutAJobListOffersFileNew) {
  Open();
  Action("New1")->trigger();
  const std::string path = app_dir_ + "data/web.txt";
  fs::remove(path);
  // File > New has already opened the list once. Clearing the record leaves only what the OK below
  // causes.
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
  // The second press relies on Run still being enabled after the Cancel.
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
  // A plain file stands where a folder is needed, so images/ cannot be made below it. Choosing it
  // raises no error; the failure comes up only when Run is pressed, and the box then names the
  // full path.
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
  // Run stays available, so the user can pick another folder and press it again.
  EXPECT_TRUE(RunButton()->isEnabled());
}

// A cause the window has no words of its own for is still said in Chinese: the
// system's English, or its words in another language, once stood in the sentence.
TEST_F(MainWindowTest, ASaveFolderThatCannotBeMadeForAnotherCauseIsSaidInChinese) {
  Open();
  Action("New1")->trigger();
  // A name longer than any file system takes.
  const std::string chosen = (root_ / std::string(300, 'x')).string();
  desktop_.chosen_folder = QString::fromStdString(chosen);
  Action("Save1")->trigger();
  RunButton()->click();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  const QString text = desktop_.errors[0].text;
  const QString head = QString::fromUtf8("保存路径无法创建：\n") +
                       QString::fromStdString(chosen + "/images/") +
                       QString::fromUtf8("\n（");
  ASSERT_TRUE(text.startsWith(head)) << text.toStdString();
  const QString reason =
      text.mid(head.size(), text.indexOf(QString::fromUtf8("）")) - head.size());
  EXPECT_FALSE(reason.isEmpty());
  for (const QChar c : reason)
    EXPECT_FALSE(c.isLetter() && c.unicode() < 0x80)
        << "no English in: " << reason.toStdString();
}

TEST_F(MainWindowTest, NoEditorForTheJobListShowsItsPathAndOffersItsFolder) {
  Open();
  // The hook still records a target it refuses, which is why the failed attempt to open the job
  // list is in the expected list below.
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
  // First the job list, then, after OK, the folder it lies in. The fake desktop refuses the folder
  // too, and the single question above shows that this does not lead to asking again.
  EXPECT_EQ(desktop_.opened,
            (std::vector<QUrl>{
                QUrl::fromLocalFile(QString::fromStdString(path)),
                QUrl::fromLocalFile(QString::fromStdString(app_dir_ + "data/"))}));
  EXPECT_TRUE(RunButton()->isEnabled()) << "the list is made all the same";
}

// One bad value in a hand-edited velmar.conf is named with its line, and costs only its
// own setting: 水印设置 shows the seller's others, never the built-in caption, so that
// 确定 keeps the seller's text, and the next start is quiet.
TEST_F(MainWindowTest, ABadSettingIsNamedAndTheSellersOthersKept) {
  const fs::path conf = SettingsFile().toStdString();
  fs::create_directories(conf.parent_path());
  const std::string logo = (root_ / "logo.png").string();
  WriteFile(logo,
            imaging::EncodePng({4, 4, 4, std::vector<unsigned char>(4 * 4 * 4, 200), {}})
                .value());
  harvest::CaptionSettings seller;
  seller.text = "我的小店 ABC";
  seller.colour = {0, 255, 0};
  seller.position = imaging::CaptionPosition::kTop;
  seller.opacity = 80;
  seller.size_percent = 120;
  seller.logo = logo;
  // Written in this order below [pictures], from line 9 on.
  const std::vector<std::pair<std::string, std::string>> seller_pictures = {
      {"preset", "ozon"}, {"max-sku", "4"}, {"caption-on", "desc"}};
  harvest::PictureSettings seller_shop;
  ASSERT_TRUE(harvest::ApplyPictureSettings(seller_shop, seller_pictures));
  struct Row {
    const char* key;
    std::string value;
    std::string problem;  // its line in the box
    std::function<void(harvest::CaptionSettings&, harvest::PictureSettings&)> kept;
  };
  const std::string missing_logo = (root_ / "moved-away.png").string();
  const Row kRows[] = {
      {"opacity", "150",
       "第 5 行 opacity=150：水印不透明度要在 1 到 100 之间，不能是“150”。",
       [](harvest::CaptionSettings& s, harvest::PictureSettings&) { s.opacity = 100; }},
      {"colour", "绿色",
       "第 3 行 colour=绿色：水印颜色要写成 #rrggbb（例如 #ff0000），不能是“绿色”。",
       [](harvest::CaptionSettings& s, harvest::PictureSettings&) {
         s.colour = {255, 0, 0};
       }},
      {"size", "500", "第 6 行 size=500：水印大小要在 25% 到 400% 之间，不能是“500”。",
       [](harvest::CaptionSettings& s, harvest::PictureSettings&) {
         s.size_percent = 100;
       }},
      {"logo", missing_logo,
       "第 7 行 logo=" + missing_logo.substr(0, 40) +
           "…：水印图标要是一个能读取的 PNG "
           "图片，这个文件不能用：“" +
           missing_logo + "”。",
       [](harvest::CaptionSettings& s, harvest::PictureSettings&) { s.logo.clear(); }},
      {"max-sku", "many",
       "第 10 行 max-sku=many：图片张数上限要在 0 到 100000 之间，不能是“many”。",
       [](harvest::CaptionSettings&, harvest::PictureSettings& p) { p.max_sku = 0; }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    ASSERT_GT(missing_logo.size(), 40u) << "the box shows a long value's start";
    std::map<std::string, std::string> values = harvest::CaptionSettingValues(seller);
    std::vector<std::pair<std::string, std::string>> pictures = seller_pictures;
    if (values.contains(row.key)) values[row.key] = row.value;
    for (auto& [key, value] : pictures) {
      if (key == row.key) value = row.value;
    }
    // As QSettings writes them: a Windows path's backslashes escaped.
    auto escaped = [](std::string value) {
      for (std::size_t at = 0; (at = value.find('\\', at)) != std::string::npos; at += 2)
        value.insert(at, 1, '\\');
      return value;
    };
    std::string file = "[caption]\n";
    for (const char* key : {"text", "colour", "position", "opacity", "size", "logo"})
      file += std::string(key) + "=" + escaped(values[key]) + "\n";
    file += "[pictures]\n";
    for (const auto& [key, value] : pictures) file += key + "=" + value + "\n";
    WriteFile(conf, file);
    desktop_.errors.clear();
    Open();
    ASSERT_EQ(desktop_.errors.size(), 1u);
    EXPECT_EQ(desktop_.errors[0].caption, QString::fromUtf8("设置"));
    EXPECT_EQ(desktop_.errors[0].text,
              QString::fromUtf8("设置文件“") + SettingsFile() +
                  QString::fromUtf8(
                      "”中有 1 项设置无法使用，这几项改用默认值（太长的水印文字只保"
                      "留前 200 个字），其他设置照旧：\n") +
                  QString::fromStdString(row.problem) +
                  QString::fromUtf8("\n请在“设置 > 水印设置…”中检查，按“确定”保存。"));
    harvest::CaptionSettings want = seller;
    harvest::PictureSettings want_shop = seller_shop;
    row.kept(want, want_shop);
    harvest::CaptionSettings shown;
    harvest::PictureSettings shown_shop;
    EditCaption([&](CaptionDialog& dialog) {
      shown = dialog.Settings();
      shown_shop = dialog.Pictures();
    });
    EXPECT_EQ(shown, want) << "the seller's settings, never the built-in caption";
    EXPECT_EQ(shown_shop, want_shop);
    const std::map<std::string, std::string> written =
        harvest::ReadConfFile(conf.string()).value();
    EXPECT_EQ(harvest::CaptionSettingsFrom(written).value(), want)
        << "确定 wrote the seller's settings back";
    EXPECT_EQ(harvest::PictureSettingsFrom(written).value(), want_shop);
    desktop_.errors.clear();
    Open();
    EXPECT_TRUE(desktop_.errors.empty()) << "the next start is quiet";
  }
}

// Another run (velmar-harvest, say) holds the save folder: the window's run is refused
// in the seller's words, and nothing starts.
TEST_F(MainWindowTest, ARunIntoAFolderAnotherRunHoldsIsRefusedInChinese) {
  Open();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", "http://127.0.0.1:9/item/A/1.html\r\n");
  const std::string save = app_dir_ + "images/";
  const auto held = harvest::LockSaveFolder(base::SystemPath::FromNative(save));
  ASSERT_TRUE(held.has_value()) << held.error().detail;
  RunButton()->click();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_EQ(desktop_.errors[0].caption, QString::fromUtf8("信息提示"));
  EXPECT_EQ(desktop_.errors[0].text,
            QString::fromUtf8("另一次采集正在往这个保存路径下载：\n") +
                QString::fromStdString(save) +
                QString::fromUtf8("\n这次没有开始采集。请等那次采集结束后再运行，或者在"
                                  "“设置 > 保存目录”中换一个文件夹。"));
  EXPECT_TRUE(RunButton()->isVisible() && RunButton()->isEnabled()) << "nothing started";
}

// The lock cannot be taken for another cause (something stands in the lock file's
// place): the run is refused with the cause in Chinese, not the engine's English.
TEST_F(MainWindowTest, ARunWhoseFolderCannotBeLockedIsRefusedInChinese) {
  Open();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", "http://127.0.0.1:9/item/A/1.html\r\n");
  fs::create_directories(app_dir_ + "images/" + harvest::kRunLockName + "/x");
  RunButton()->click();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  // The cause is the system's to say: on Linux the lock's own words (the folder opens
  // and is no file), on Windows the refusal to open a folder as a file.
  const QString text = desktop_.errors[0].text;
  const QString head = QString::fromUtf8("这次没有开始采集：保存路径无法锁定（");
  const QString tail = QString::fromUtf8("）。\n保存路径：") +
                       QString::fromStdString(app_dir_ + "images/");
  ASSERT_TRUE(text.startsWith(head) && text.endsWith(tail)) << text.toStdString();
  QString reason = text.mid(head.size(), text.size() - head.size() - tail.size());
  EXPECT_FALSE(reason.isEmpty());
  for (const QChar c : reason.remove(".velmar-run.lock"))
    EXPECT_FALSE(c.isLetter() && c.unicode() < 0x80)
        << "no English in: " << text.toStdString();
  EXPECT_TRUE(RunButton()->isVisible() && RunButton()->isEnabled()) << "nothing started";
}

TEST_F(MainWindowTest, ACookiesFileIsImportedForLaterRuns) {
  Open();
  const fs::path file = root_ / "exported.txt";
  // A Netscape cookie line has seven fields parted by tabs: domain, subdomain flag, path, secure
  // flag, expiry, name and value. The heading starts with # and is no cookie, so the file counts
  // as 1 in the message checked at the end.
  WriteFile(file,
            "# Netscape HTTP Cookie File\n.example.com\tTRUE\t/\tFALSE\t0\tx5sec\tabc\n");
  WriteFile(root_ / "empty.txt", "nothing here\n");
  QString answer = QString::fromStdString((root_ / "empty.txt").string());
  window_.reset();
  // The fixture's hooks leave choose_file unset, so this test adds it to a copy and builds the
  // window itself. The hook holds `answer` by reference: assigning to it later changes what the
  // next import is given. The window is not shown, which triggering an action does not need.
  Desktop hooks = desktop_.Hooks();
  hooks.choose_file = [&answer](QWidget*, const QString&, const QString&) {
    return answer;
  };
  window_ = std::make_unique<MainWindow>(hooks, app_dir_, SettingsFile());
  Action("Cookies1")->trigger();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_TRUE(desktop_.errors[0].text.contains(QString::fromUtf8("没有可用的 Cookie")));
  // The imported cookies are kept beside the settings file. A file without a usable cookie must
  // not create it.
  const fs::path kept =
      fs::path(SettingsFile().toStdString()).parent_path() / "cookies.txt";
  EXPECT_FALSE(fs::exists(kept));
  answer = QString::fromStdString(file.string());
  Action("Cookies1")->trigger();
  // Still the one error from the first file, so the second import added none.
  EXPECT_EQ(desktop_.errors.size(), 1u);
  EXPECT_EQ(ReadFile(kept), ReadFile(file));
  EXPECT_TRUE(
      Pane().endsWith(QString::fromUtf8("已导入 1 条 Cookie，以后的采集都会带上它们。")));
}

}  // namespace
}  // namespace app
