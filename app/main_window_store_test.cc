#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/caption_dialog.h"
#include "app/main_window.h"
#include "app/main_window_test_fixture.h"
#include "app/spin_until_for_test.h"
#include "base/running_as_root.h"
#include "browser/browser_page_source.h"
#include "harvest/browser_use.h"
#include "harvest/caption_settings.h"
#include "harvest/save_folder_lock.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/file_bytes.h"
#include "tests/folder_names.h"
#include "tests/host_server.h"
#include "tests/route_server.h"
#include "tests/scoped_environment.h"
#include "tests/virtual_display.h"

namespace app {
namespace {

using namespace window_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

// A store on the loopback interface with one product: one SKU thumbnail, one main
// picture and a description page with one picture.
class StoreTest : public MainWindowTest {
 protected:
  // Runs velmar-harvest with `arguments`; its exit code.
  int RunHarvest(const std::string& arguments) {
    const std::string command = "env LSAN_OPTIONS=suppressions='" +
                                std::string(VELMAR_LSAN_SUPPRESSIONS) + "' '" +
                                VELMAR_HARVEST_BIN + "' " + arguments + " >'" +
                                (root_ / "harvest.log").string() + "' 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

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

  const QString last_line =
      QString::fromUtf8("==> 解析完第 1 条（第 1 个商品，共 1 个）");
  EXPECT_TRUE(SpinUntil([&] { return Pane().endsWith(last_line); }));
  WaitForRunsToEnd(1);
  // The store's pictures are too small for the whole caption at a readable size.
  const QString kShortened =
      QString::fromUtf8(" 图片太小，水印文字放不下，只画了开头一部分");
  const QStringList want = {
      QString::fromUtf8("正在后台准备解析，请稍等……"),
      "*************************************",
      QString::fromUtf8("==> 开始解析第1条 - Silk-Scarf ……"),
      QString::fromUtf8("[第1行] DownLoading_SKU_ 1 is OK!"),
      QString::fromUtf8("[第1行] DownLoading_SKU_ 1") + kShortened,
      QString::fromUtf8("[第1行] DownLoading_Main_ 1 is OK!"),
      QString::fromUtf8("[第1行] DownLoading_Main_ 1") + kShortened,
      QString::fromUtf8("[第1行] DownLoading_DESC_ 1 is OK!"),
      QString::fromUtf8("[第1行] DownLoading_DESC_ 1") + kShortened,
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

// The seller's own folders, whatever their script: the panel and the pane name the save
// folder as the file system has it, and the page the pane says it kept is there. A
// save folder "~/图片" once came out as "~/鍥剧墖" in the pane's line of a kept page.
TEST_F(StoreTest, SaveFoldersOfAnyScriptAreShownAsTheFileSystemHasThem) {
  Open();
  Action("New1")->trigger();
  server_.Set("/item/2.html", {200, "<html><body>no product here</body></html>"});
  WriteFile(app_dir_ + "data/web.txt",
            AddProduct("Scarf") + "\r\n" + server_.Url("/item/2.html") + "\r\n");
  const QString kept_line = QString::fromUtf8("页面已保存到：");
  int runs = 0;
  for (const testing_support::FolderName& row : testing_support::kFolderNames) {
    SCOPED_TRACE(row.name);
    const std::string save = (root_ / row.folder).string() + "/images/";
    desktop_.chosen_folder = QString::fromUtf8((root_ / row.folder).string());
    Action("Save1")->trigger();
    EXPECT_EQ(Find<QLabel>("lbldir")->toolTip(), QString::fromUtf8(save));
    RunButton()->click();
    WaitForRunsToEnd(++runs);
    ASSERT_TRUE(SpinUntil([&] { return Pane().contains(kept_line); }))
        << Pane().toStdString();
    const QString pane = Pane();
    const qsizetype at = pane.indexOf(kept_line) + kept_line.size();
    const std::string kept = pane.mid(at, pane.indexOf(u'\n', at) - at).toStdString();
    EXPECT_TRUE(kept.starts_with(save + "unrecognised-pages/2-")) << pane.toStdString();
    EXPECT_TRUE(fs::is_regular_file(kept)) << kept;
    EXPECT_TRUE(fs::is_regular_file(save + "Scarf/[A]Main_001.jpg"));
  }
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
  EXPECT_EQ(desktop_.errors[0].caption, QString::fromUtf8("信息提示"));
  EXPECT_EQ(desktop_.errors[0].text,
            QString::fromUtf8("另一次采集正在往这个保存路径下载：\n") +
                QString::fromStdString(app_dir_ + "images/") +
                QString::fromUtf8("\n这次没有开始采集。请等那次采集结束后再运行，或者在"
                                  "“设置 > 保存目录”中换一个文件夹。"));
  WaitForRunsToEnd(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(runs_ended_.load(), 1) << "only the first run ran";
}

TEST_F(StoreTest, StopEndsTheRunInHandAndRunComesBack) {
  // However soon after Run the test clicks Stop, it is no double click.
  const int double_click = QApplication::doubleClickInterval();
  QApplication::setDoubleClickInterval(0);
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
  QApplication::setDoubleClickInterval(double_click);
}

// Stop stands where Run was: the second click of a double click on Run lands on it,
// and leaves the run going.
TEST_F(StoreTest, ADoubleClickOnRunDoesNotStopTheRun) {
  const int double_click = QApplication::doubleClickInterval();
  // Longer than any machine takes between the two clicks below.
  QApplication::setDoubleClickInterval(10 * 60 * 1000);
  Open();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", AddSlowProduct("Twice", 8000) + "\r\n");
  RunButton()->click();
  auto* stop = Find<QPushButton>("btn2");
  stop->click();
  EXPECT_TRUE(stop->isEnabled()) << "the run goes on";
  QApplication::setDoubleClickInterval(0);
  stop->click();
  EXPECT_FALSE(stop->isEnabled());
  WaitForRunsToEnd(1);
  QApplication::setDoubleClickInterval(double_click);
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

// Without a browser the check in the browser could only end in the same check: the
// window offers none, and says once how to get a browser, or cookies, instead.
TEST_F(StoreTest, WithoutABrowserTheRobotCheckAdviceComesOnceAndNoOffer) {
  desktop_.has_browser = false;
  Open();
  if (Action("Browser1")->isChecked()) Action("Browser1")->trigger();
  Action("New1")->trigger();
  server_.Set("/item/Guarded/1.html",
              {200, "<script>window._config_ = {\"action\":\"captcha\"};</script>"});
  WriteFile(app_dir_ + "data/web.txt",
            AddProduct("Scarf") + "\r\n" + server_.Url("/item/Guarded/1.html") + "\r\n");
  desktop_.answer_ok = true;
  for (int run = 1; run <= 2; ++run) {
    RunButton()->click();
    WaitForRunsToEnd(run);
    // Run comes back when the window has taken the run's end.
    ASSERT_TRUE(SpinUntil([&] { return RunButton()->isVisible(); }));
  }
  EXPECT_TRUE(desktop_.questions.empty()) << "no offer of a browser";
  ASSERT_EQ(desktop_.errors.size(), 1u) << "the advice once, not after each run";
  EXPECT_EQ(desktop_.errors[0].caption, QString::fromUtf8("信息提示"));
  EXPECT_EQ(
      desktop_.errors[0].text,
      QString::fromUtf8(
          "有 1 个商品因为网站的人机验证没有读取。要在浏览器中通过验证，需要先安装浏览"
          "器：请安装 Chromium（Debian、Ubuntu 上是 chromium 软件包），Velmar 在程序"
          "搜索路径（PATH）中找名为 chromium 的程序。\n安装后选择“文件 > 在浏览器中"
          "验证”即可重新读取这些商品。也可以在任何一台电脑的浏览器中打开速卖通并通过验"
          "证，用 Cookie 导出扩展导出 cookies.txt，再在“设置 > 导入 Cookie 文件…”中"
          "导入，然后运行。\n这次打开程序期间不再提示。"));
  ASSERT_TRUE(Action("Verify1")->isEnabled());
  const int guarded_reads = server_.Hits("/item/Guarded/1.html");
  Action("Verify1")->trigger();
  EXPECT_EQ(desktop_.errors.size(), 2u) << "asked for, the advice comes again";
  EXPECT_TRUE(RunButton()->isVisible()) << "and no run starts";
  EXPECT_EQ(server_.Hits("/item/Guarded/1.html"), guarded_reads);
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
  testing_support::HostServer market([&picture,
                                      &port](const testing_support::SeenRequest& seen) {
    using testing_support::Reply;
    const std::string base = "http://127.0.0.1:" + std::to_string(port.load());
    if (seen.target.starts_with("/img/")) {
      return Reply{.body = picture, .content_type = "image/jpeg"};
    }
    if (seen.target == "/desc/Guarded.html") {
      return Reply{.body =
                       "<div>描述</div><p><img src=\"" + base + "/img/d1.jpg\"></p>\n"};
    }
    if (seen.target != "/item/Guarded/1.html") return Reply{.status = 404};
    if (seen.Header("cookie").find("x5sec=passed") == std::string::npos) {
      return Reply{
          .body =
              "<html><head><title>Captcha Interception</title>"
              "<script>window._config_ = {\"action\":\"captcha\"};</script></head>"
              "<body>请拖动滑块完成验证<script>setTimeout(function () {"
              "document.cookie = 'x5sec=passed; path=/'; location.reload();"
              "}, 500);</script></body></html>"};
    }
    return Reply{
        .body =
            "<html><head><meta charset=\"utf-8\"><title>丝巾</title></head><body>\n"
            "<ul id=\"j-sku-list-3\"><li><img src=\"" +
            base +
            "/img/s1.jpg_50x50.jpg\"></li></ul>\n"
            "<script>window.runParams.imageBigViewURL=[\"" +
            base + "/img/m1.jpg\"];\nwindow.runParams.detailDesc=\"" + base +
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
  EXPECT_TRUE(
      desktop_.questions[0].text.contains(QString::fromUtf8("要在浏览器中验证吗")))
      << desktop_.questions[0].text.toStdString();
  const auto offered = std::chrono::steady_clock::now();
  EXPECT_TRUE(SpinUntil([&] { return runs_ended_.load() >= 2; }, 150'000));
  const auto took = std::chrono::steady_clock::now() - offered;

  EXPECT_TRUE(fs::is_regular_file(app_dir_ + "images/Guarded/[A]Main_001.jpg"))
      << Pane().toStdString();
  EXPECT_TRUE(Pane().contains(QString::fromUtf8("请在打开的浏览器窗口中完成验证")))
      << Pane().toStdString();
  EXPECT_LT(took, harvest::kVisiblePageWait)
      << "the run waited for the browser's long wait";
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

// A hand-edited velmar.conf with one bad value: the window stamps the seller's caption
// with that value at its default, the same bytes as velmar-harvest makes from the
// seller's settings given as options, never the built-in caption.
TEST_F(StoreTest, ABadSettingStampsTheSellersCaptionWithThatValueAtItsDefault) {
  fs::create_directories(fs::path(SettingsFile().toStdString()).parent_path());
  WriteFile(SettingsFile().toStdString(),
            "[caption]\ntext=SELLER 店\ncolour=#0000ff\nposition=top\nopacity=150\n");
  Open();
  ASSERT_EQ(desktop_.errors.size(), 1u);
  EXPECT_TRUE(desktop_.errors[0].text.contains(QString::fromUtf8("第 5 行 opacity=150")))
      << desktop_.errors[0].text.toStdString();
  if (Action("Browser1")->isChecked()) Action("Browser1")->trigger();
  Action("New1")->trigger();
  const std::string list = app_dir_ + "data/web.txt";
  WriteFile(list, AddProduct("Scarf") + "\r\n");
  Find<QRadioButton>("rg1_item0")->click();
  RunButton()->click();
  WaitForRunsToEnd(1);

  const std::string out = (root_ / "from-options").string();
  ASSERT_EQ(RunHarvest("--list '" + list + "' --mode main --browser never --settings '" +
                       (root_ / "none.conf").string() +
                       "' --caption 'SELLER 店' --caption-colour '#0000ff' "
                       "--caption-position top --out '" +
                       out + "'"),
            0)
      << ReadFile(root_ / "harvest.log");
  const std::string window = ReadFile(app_dir_ + "images/Scarf/[A]Main_001.jpg");
  ASSERT_FALSE(window.empty()) << Pane().toStdString();
  EXPECT_EQ(window, ReadFile(out + "/Scarf/[A]Main_001.jpg"));
  EXPECT_NE(window, imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 7), 90).value())
      << "stamped";
}

// The seller's caption and picture settings, set in the window, are kept across a
// restart and used by the window's run, and velmar-harvest makes the same bytes from
// the window's settings file as from the matching options.
TEST_F(StoreTest, TheCaptionSetInTheWindowIsTheCommandLinesToo) {
  const std::string caption_options =
      "--caption 'Tiếng Việt ✓ 官网' --caption-colour '#0000ff' --caption-position top "
      "--caption-opacity 80 --caption-size 120 ";
  struct Row {
    const char* name;
    const char* product;
    std::function<void(CaptionDialog&)> edit;
    const char* screenshot;  // nullptr for none
    std::string options;     // the same settings for velmar-harvest
    int side;                // of the square main and SKU pictures
    imaging::Rgb pad;
  };
  const Row kRows[] = {
      {"Shopee with the caption on the description pictures only",
       "Scarf",
       [](CaptionDialog& dialog) {
         dialog.findChild<QLineEdit*>("captionText")
             ->setText(QString::fromUtf8("Tiếng Việt ✓ 官网"));
         dialog.SetColour(QColor(0, 0, 255));
         dialog.findChild<QComboBox*>("captionPosition")->setCurrentIndex(1);
         dialog.findChild<QSpinBox*>("captionOpacity")->setValue(80);
         dialog.findChild<QSpinBox*>("captionSize")->setValue(120);
         auto* preset = dialog.findChild<QComboBox*>("picturePreset");
         preset->setCurrentIndex(1);
         emit preset->activated(1);
         dialog.findChild<QCheckBox*>("captionOnSku")->setChecked(false);
       },
       "velmar-caption-settings",
       caption_options + "--preset shopee --caption-on desc",
       1200,
       {255, 255, 255}},
      {"自定义 from there: 1000 x 1000 on orange",
       "Shawl",
       [](CaptionDialog& dialog) {
         auto* preset = dialog.findChild<QComboBox*>("picturePreset");
         preset->setCurrentIndex(5);
         emit preset->activated(5);
         dialog.findChild<QSpinBox*>("fitWidth")->setValue(1000);
         dialog.findChild<QSpinBox*>("fitHeight")->setValue(1000);
         dialog.SetPadColour(QColor(255, 128, 0));
       },
       nullptr,
       caption_options +
           "--preset shopee --caption-on desc --fit 1000x1000 --pad-colour '#ff8000'",
       1000,
       {255, 128, 0}},
  };
  const std::string plain =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 7), 90).value();
  int runs = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Open();
    harvest::CaptionSettings chosen;
    harvest::PictureSettings chosen_pictures;
    EditCaption([&](CaptionDialog& dialog) {
      row.edit(dialog);
      chosen = dialog.Settings();
      chosen_pictures = dialog.Pictures();
      if (row.screenshot != nullptr) SaveScreenshot(row.screenshot, &dialog);
    });
    EditCaption([](CaptionDialog&) {}, false);  // Cancel changes nothing

    Open();  // the next start
    EditCaption(
        [&](CaptionDialog& dialog) {
          EXPECT_EQ(dialog.Settings(), chosen);
          EXPECT_EQ(dialog.Pictures(), chosen_pictures);
        },
        false);
    EXPECT_EQ(chosen.text, "Tiếng Việt ✓ 官网");
    EXPECT_FALSE(harvest::CaptionOn(chosen_pictures, harvest::PictureKind::kMain));

    if (Action("Browser1")->isChecked()) Action("Browser1")->trigger();
    Action("New1")->trigger();
    const std::string list = app_dir_ + "data/web.txt";
    WriteFile(list, AddProduct(row.product) + "\r\n");
    Find<QRadioButton>("rg1_item2")->click();
    RunButton()->click();
    WaitForRunsToEnd(++runs);

    const std::string common = "--list '" + list + "' --mode all --browser never ";
    const std::string from_file =
        (root_ / ("from-file-" + std::to_string(runs))).string();
    const std::string from_options =
        (root_ / ("from-options-" + std::to_string(runs))).string();
    EXPECT_EQ(RunHarvest(common + "--settings '" + SettingsFile().toStdString() +
                         "' --out '" + from_file + "'"),
              0)
        << ReadFile(root_ / "harvest.log");
    EXPECT_EQ(RunHarvest(common + "--settings '" + (root_ / "none.conf").string() + "' " +
                         row.options + " --out '" + from_options + "'"),
              0)
        << ReadFile(root_ / "harvest.log");
    const std::string folder = std::string("/") + row.product + "/";
    for (const char* name : {"[A]Main_001.jpg", "[B]SKU_001.jpg", "[C]DESC_001.jpg"}) {
      SCOPED_TRACE(name);
      const std::string window = ReadFile(app_dir_ + "images" + folder + name);
      ASSERT_FALSE(window.empty());
      EXPECT_NE(window, plain) << "stamped";
      if (name[1] != 'C') {
        const imaging::Raster square = imaging::DecodeJpeg(window).value();
        ASSERT_EQ(square.width, row.side);
        ASSERT_EQ(square.height, row.side);
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{row.side - 1, 0}, std::pair{0, row.side - 1},
              std::pair{row.side - 1, row.side - 1}}) {
          const unsigned char* pixel =
              &square.pixels[(std::size_t(y) * square.width + x) * square.components];
          EXPECT_NEAR(pixel[0], row.pad.red, 4) << x << "," << y;
          EXPECT_NEAR(pixel[1], row.pad.green, 4) << x << "," << y;
          EXPECT_NEAR(pixel[2], row.pad.blue, 4) << x << "," << y;
        }
      }
      EXPECT_EQ(ReadFile(from_file + folder + name), window);
      EXPECT_EQ(ReadFile(from_options + folder + name), window);
    }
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
    EXPECT_TRUE(SpinUntil([&] {
      return Pane().contains(QString::fromUtf8(row.want_line));
    })) << Pane().toStdString();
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
