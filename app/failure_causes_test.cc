// A failure made by the real lower layers (a server, a socket, a file system, the
// system's own texts) gives the same cause code and the same words in the window and on
// the command line, in a C locale as in a Chinese one. The small file systems are
// tmpfs mounts in the test process's own mount namespace, which vanish with it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "app/main_window_test_fixture.h"
#include "app/spin_until_for_test.h"
#include "base/run_log.h"
#include "harvest/run.h"
#include "harvest/texts.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/file_bytes.h"
#include "tests/route_server.h"

namespace app {
namespace {

using namespace window_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Taken before main, while the process has one thread, so that every thread and child
// process shares the namespace. Only root may; without it the rows that need a file
// system of their own are skipped.
const bool kOwnMounts = [] {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

constexpr const char* kLocales[] = {"C", "zh_CN.UTF-8"};

// Where a Chinese locale made for the test lives, when the system has none built.
fs::path LocaleFolder() {
  return fs::temp_directory_path() / ("velmar_locales_" + std::to_string(getpid()));
}

class RemoveLocales : public testing::Environment {
 public:
  void TearDown() override { fs::remove_all(LocaleFolder()); }
};
const testing::Environment* const kRemoveLocales =
    testing::AddGlobalTestEnvironment(new RemoveLocales);

// Switches the process to `lang` as a desktop session starts a program: LANG alone.
// Makes the Chinese locale from the system's locale sources when it is not built.
void UseLocale(const std::string& lang) {
  unsetenv("LC_ALL");
  unsetenv("LANGUAGE");
  setenv("LANG", lang.c_str(), 1);
  if (std::setlocale(LC_ALL, "") == nullptr && lang != "C") {
    const fs::path folder = LocaleFolder();
    fs::create_directories(folder);
    const std::string command =
        "localedef -i zh_CN -f UTF-8 '" + (folder / lang).string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) setenv("LOCPATH", folder.c_str(), 1);
    std::setlocale(LC_ALL, "");
  }
}

// Whether the system's own texts are Chinese now: then a cause guessed from them would
// differ from the C locale's.
bool SystemSpeaksChinese() { return std::string(std::strerror(EROFS)) == "只读文件系统"; }

// The fields of the CSV's row for job-list line 1.
std::vector<std::string> FirstRow(const fs::path& save_folder) {
  std::string text;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(save_folder, error)) {
    if (entry.path().filename().string().starts_with("velmar-run-"))
      text = ReadFile(entry.path());
  }
  const std::size_t start = text.find("\r\n1,");
  if (start == std::string::npos) return {};
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = start + 2; i < text.size() && (quoted || text[i] != '\r'); ++i) {
    const char c = text[i];
    if (c == '"' && quoted && i + 1 < text.size() && text[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

enum class Made { kNotFound, kRefused, kReadOnly, kFullDisk, kRobotCheck };

struct Failure {
  const char* name;
  Made made;
  const char* code;   // in the CSV and the events
  const char* words;  // the CSV's cause, in the seller's words
  const char* line;   // part of the log's line for the product, in the pane and on stdout
};

// The outcome of one run as a front end shows it.
struct Shown {
  std::string log;  // UTF-8
  std::vector<std::string> csv_row;
  std::string events;  // the command line's only
};

class FailureCauseTest : public MainWindowTest {
 protected:
  void TearDown() override {
    for (const std::string& point : mounts_) umount2(point.c_str(), MNT_DETACH);
    if (refusing_ >= 0) close(refusing_);
    MainWindowTest::TearDown();
  }

  // A port on 127.0.0.1 that refuses connections: bound, so nobody else takes it, but
  // never listening.
  int RefusingPort() {
    if (refusing_ < 0) {
      refusing_ = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(bind(refusing_, reinterpret_cast<sockaddr*>(&address), sizeof address),
                0);
      socklen_t size = sizeof address;
      getsockname(refusing_, reinterpret_cast<sockaddr*>(&address), &size);
      refusing_port_ = ntohs(address.sin_port);
    }
    return refusing_port_;
  }

  void Mount(const fs::path& point, const char* options, unsigned long flags) {
    fs::create_directories(point);
    ASSERT_EQ(mount("tmpfs", point.c_str(), "tmpfs", flags, options), 0)
        << point << ": " << std::strerror(errno);
    mounts_.push_back(point.string());
  }

  // Serves what `made` needs and makes the file systems it needs under `save_folder`;
  // the job-list line that meets the failure.
  std::string Prepare(Made made, const fs::path& save_folder) {
    const std::string picture =
        imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 7), 90).value();
    server_.Set("/img/1.jpg", {200, picture, "image/jpeg"});
    const std::string page = "<html><body><script>window.runParams.imageBigViewURL=[\"" +
                             server_.Url("/img/1.jpg") + "\"];</script></body></html>\n";
    switch (made) {
      case Made::kNotFound:
        server_.Set("/item/1001.html", {404, "<html>gone</html>"});
        return server_.Url("/item/1001.html");
      case Made::kRefused:
        return "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/item/1002.html";
      case Made::kReadOnly:
        server_.Set("/item/1003.html", {200, page});
        Mount(save_folder / "1003", "size=1m", MS_RDONLY);
        return server_.Url("/item/1003.html");
      case Made::kFullDisk:
        server_.Set("/item/1004.html", {200, page});
        Mount(save_folder, "size=1m", 0);
        return server_.Url("/item/1004.html");
      case Made::kRobotCheck:
        server_.Set("/item/1005.html",
                    {200,
                     "<html><body><script>var u=\"/_____tmd_____/punish\";</script>"
                     "</body></html>"});
        return server_.Url("/item/1005.html");
    }
    return "";
  }

  // A run in the window, into `chosen`/images/.
  Shown RunWindow(const std::string& line, const fs::path& chosen) {
    WriteFile(app_dir_ + "data/web.txt", line + "\r\n");
    desktop_.chosen_folder = QString::fromStdString(chosen.string());
    Action("Save1")->trigger();
    RunButton()->click();
    const int runs = ++runs_;
    // Retries of a refused connection wait 1, 2 and 4 s in the engine.
    EXPECT_TRUE(SpinUntil([&] { return runs_ended_.load() >= runs; }, 120'000));
    QCoreApplication::sendPostedEvents();
    // The pane takes its lines in batches: the last ones come once the progress says
    // the run is done.
    SpinUntil([&] {
      return Find<QLabel>("lblprogress")->text().startsWith(QString::fromUtf8("完成"));
    });
    QCoreApplication::sendPostedEvents();
    return {Pane().toStdString(), FirstRow(chosen / "images"), ""};
  }

  // velmar-harvest under `lang`, into `out`.
  Shown RunCommandLine(const std::string& line, const fs::path& out,
                       const std::string& lang, int* exit_code = nullptr) {
    const fs::path list = root_ / "list.txt";
    WriteFile(list, line + "\r\n");
    const char* locpath = std::getenv("LOCPATH");
    const std::string command =
        "env -u LC_ALL -u LANGUAGE LANG='" + lang + "' " +
        (locpath ? "LOCPATH='" + std::string(locpath) + "' " : "") +
        "LSAN_OPTIONS=suppressions='" + VELMAR_LSAN_SUPPRESSIONS + "' '" +
        VELMAR_HARVEST_BIN + "' --browser never --retries 0 --list '" + list.string() +
        "' --out '" + out.string() + "' --events '" + (root_ / "events.jsonl").string() +
        "' >'" + (root_ / "out.txt").string() + "' 2>'" + (root_ / "err.txt").string() +
        "' </dev/null";
    const int status = std::system(command.c_str());
    if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {ReadFile(root_ / "out.txt") + ReadFile(root_ / "err.txt"), FirstRow(out),
            ReadFile(root_ / "events.jsonl")};
  }

  testing_support::RouteServer server_;
  std::vector<std::string> mounts_;
  int refusing_ = -1;
  int refusing_port_ = 0;
  int runs_ = 0;
};

TEST_F(FailureCauseTest, TheWindowAndTheCommandLineGiveTheSameCauseInEveryLocale) {
  const Failure kFailures[] = {
      {"a server that answers 404", Made::kNotFound, "http-404",
       "网站返回 HTTP 404（找不到这个地址，请检查网址）",
       "[第1行] 这个商品没有采集：网站返回 HTTP 404（找不到这个地址，请检查网址）"},
      {"a refused connection", Made::kRefused, "connection-refused",
       "连接中断或连不上网站，请检查网络后再试",
       "[第1行] 这个商品没有采集：连接中断或连不上网站，请检查网络后再试"},
      {"a read-only folder", Made::kReadOnly, "read-only",
       "保存文件夹所在的磁盘是只读的，请换一个保存路径",
       "[第1行] DownLoading_Main_ 1 "
       "没有保存：保存文件夹所在的磁盘是只读的，请换一个保存路径"},
      {"a full disk", Made::kFullDisk, "no-space",
       "保存文件夹所在的磁盘空间不足，请腾出空间或换一个保存路径",
       "[第1行] 这个商品没有采集：保存文件夹所在的磁盘空间不足，已停止下载。"},
      {"a robot-check page", Made::kRobotCheck, "robot-check",
       "网站要求人机验证，商品页没有读到。", "第1条：网站要求人机验证，商品页没有读到。"},
  };
  Open();
  Action("New1")->trigger();
  if (Action("Browser1")->isChecked()) Action("Browser1")->trigger();
  for (const char* lang : kLocales) {
    UseLocale(lang);
    const bool chinese = SystemSpeaksChinese();
    for (const Failure& failure : kFailures) {
      SCOPED_TRACE(std::string(lang) +
                   (chinese ? " (the system speaks Chinese): " : ": ") + failure.name);
      if ((failure.made == Made::kReadOnly || failure.made == Made::kFullDisk) &&
          !kOwnMounts) {
        std::cerr << "skipped: mounting a file system needs root\n";
        continue;
      }
      const fs::path place =
          root_ / lang / std::to_string(static_cast<int>(failure.made));
      const Shown window =
          RunWindow(Prepare(failure.made, place / "window" / "images"), place / "window");
      const Shown cli = RunCommandLine(Prepare(failure.made, place / "cli" / "images"),
                                       place / "cli" / "images", lang);
      for (const Shown* shown : {&window, &cli}) {
        SCOPED_TRACE(shown == &window ? "the window" : "the command line");
        EXPECT_NE(shown->log.find(failure.line), std::string::npos) << shown->log;
        ASSERT_EQ(shown->csv_row.size(), 16u);
        EXPECT_EQ(shown->csv_row[10], failure.words);
        EXPECT_EQ(shown->csv_row[11], failure.code);
      }
      EXPECT_NE(cli.events.find(std::string(R"("code":")") + failure.code + "\"}"),
                std::string::npos)
          << cli.events;
    }
  }
  UseLocale("C");
}

// The save folder itself on a read-only disk: the window's box and the command line's
// refusal name the same cause, whatever language the system's own text is in.
TEST_F(FailureCauseTest, AReadOnlySaveFolderIsNamedByItsCodeInEveryLocale) {
  if (!kOwnMounts) GTEST_SKIP() << "mounting a file system needs root";
  Open();
  Action("New1")->trigger();
  WriteFile(app_dir_ + "data/web.txt", server_.Url("/item/1001.html") + "\r\n");
  for (const char* lang : kLocales) {
    SCOPED_TRACE(lang);
    UseLocale(lang);
    const fs::path disk = root_ / lang;
    Mount(disk, "size=1m", MS_RDONLY);
    desktop_.chosen_folder = QString::fromStdString(disk.string());
    Action("Save1")->trigger();
    desktop_.errors.clear();
    RunButton()->click();
    ASSERT_EQ(desktop_.errors.size(), 1u);
    EXPECT_EQ(desktop_.errors[0].text.toStdString(),
              "保存路径无法创建：\n" + disk.string() +
                  "/images/\n（磁盘是只读的）\n这次没有开始采集。"
                  "请在“设置 > 保存目录”中换一个文件夹。");
    int exit_code = 0;
    const Shown cli =
        RunCommandLine(server_.Url("/item/1001.html"), disk / "images", lang, &exit_code);
    EXPECT_EQ(exit_code, 1);
    EXPECT_NE(cli.log.find("velmar-harvest: cannot make the save folder: cannot create "
                           "folder " +
                           (disk / "images").string() + ": "),
              std::string::npos)
        << cli.log;
    EXPECT_NE(cli.log.find(" [read-only: the disk is read-only]\n"), std::string::npos)
        << cli.log;
  }
  UseLocale("C");
}

// A server that stops sending: the stall rule ends the transfer. The window and the
// command line both wait the rule's 30 s; their engine entry, with a shorter rule,
// gives the words and the code they show.
TEST_F(FailureCauseTest, AStalledServerEndsTheProductAsStalledInEveryLocale) {
  server_.Set("/item/1006.html", {200, "never sent", "text/html", 600'000});
  for (const char* lang : kLocales) {
    SCOPED_TRACE(lang);
    UseLocale(lang);
    const fs::path save = root_ / lang / "images";
    fs::create_directories(save);
    WriteFile(root_ / "stalled.txt", server_.Url("/item/1006.html") + "\r\n");
    harvest::RunRequest request;
    request.job_list_path =
        base::SystemPath::FromNative((root_ / "stalled.txt").string());
    request.save_folder = base::SystemPath::FromNative(save.string() + "/");
    request.caption = harvest::UserTexts().caption_label;
    request.retry = harvest::RetriesOf(0);
    request.transfer.stall = std::chrono::seconds(1);
    auto log = std::make_shared<base::MemoryRunLog>();
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> end = ended->get_future();
    ASSERT_TRUE(harvest::StartRun(request, log, [ended] { ended->set_value(); }));
    ASSERT_EQ(end.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    std::string lines;
    for (const std::string& line : log->Lines()) lines += line + "\n";
    EXPECT_NE(lines.find("[第1行] 这个商品没有采集：网络超时：网站太久没有回应，"
                         "请检查网络或稍后再试\n"),
              std::string::npos)
        << lines;
    const std::vector<std::string> row = FirstRow(save);
    ASSERT_EQ(row.size(), 16u);
    EXPECT_EQ(row[10], "网络超时：网站太久没有回应，请检查网络或稍后再试");
    EXPECT_EQ(row[11], "stalled");
  }
  UseLocale("C");
}

}  // namespace
}  // namespace app
