#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <optional>
#include <string>

#include "app/desktop_open.h"
#include "app/main_window_test_fixture.h"
#include "app/spin_until_for_test.h"
#include "tests/file_bytes.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/scoped_environment.h"

namespace app {
namespace {

using namespace window_test;

// xdg-open's place taken by `script` (none: no xdg-open at all) in a folder that PATH
// names alone, for as long as the object lives.
class FakeOpener {
 public:
  explicit FakeOpener(const char* script) : path_({{"PATH", folder_.path().string()}}) {
    if (script == nullptr) return;
    testing_support::WriteFile(folder_ / "xdg-open", script);
    fs::permissions(folder_ / "xdg-open", fs::perms::owner_all);
  }
  // What the script wrote of its argument.
  std::string Seen() const { return testing_support::ReadFile(folder_ / "seen"); }

 private:
  testing_support::TempFolder folder_{"fake_opener_"};
  testing_support::ScopedEnvironment path_;
};

// Ends as xdg-open does: 0 when a program took the target, 3 when no program was found
// for it, 4 when the program failed.
constexpr char kOpens[] = "#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/seen\"\nexit 0\n";
constexpr char kNoProgram[] = "#!/bin/sh\nexit 3\n";
constexpr char kFails[] = "#!/bin/sh\nexit 4\n";

TEST(OpenWithDesktop, TheOpenersExitCodeSaysWhetherAProgramTookTheTarget) {
  struct Row {
    const char* name;
    const char* script;
    bool want;
  };
  const Row kRows[] = {
      {"a program took it", kOpens, true},
      {"no program for the file", kNoProgram, false},
      {"the program failed", kFails, false},
      {"no xdg-open installed", nullptr, false},
  };
  const std::string file = (fs::temp_directory_path() / u8"采集 列表.txt").string();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const FakeOpener opener(row.script);
    std::optional<bool> opened;
    OpenWithDesktop(QUrl::fromLocalFile(QString::fromStdString(file)),
                    [&opened](bool took) { opened = took; });
    ASSERT_TRUE(SpinUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(*opened, row.want);
    if (row.want) {
      EXPECT_EQ(opener.Seen(), file) << "the path, as it is";
    }
  }
}

class NoEditorTest : public MainWindowTest {};

// File > New with the real opener: when xdg-open finds no editor, the window says so
// with the list's path, after xdg-open has ended.
TEST_F(NoEditorTest, FileNewSaysTheListsPathWhenTheOpenerFails) {
  for (const char* script : {kNoProgram, kFails, static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(script == nullptr ? "no xdg-open" : script);
    const FakeOpener opener(script);
    desktop_.questions.clear();
    Desktop hooks = desktop_.Hooks();
    hooks.open = OpenWithDesktop;
    window_ = std::make_unique<MainWindow>(hooks, app_dir_, SettingsFile());
    Action("New1")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !desktop_.questions.empty(); }));
    EXPECT_EQ(desktop_.questions[0].text,
              QString::fromUtf8("没有程序打开采集列表。采集列表在：\n") +
                  QString::fromStdString(app_dir_ + "data/web.txt") +
                  QString::fromUtf8(
                      "\n请用记事本等文本编辑器打开它，把商品网址一行一个写进去并保存。"
                      "\n要打开它所在的文件夹吗？"));
  }
}

}  // namespace
}  // namespace app
