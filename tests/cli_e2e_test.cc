// velmar-harvest as a script would run it: its exit codes, its stdout and its files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "base/system_path.h"
#include "harvest/product_record.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/file_bytes.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/folder_names.h"
#include "tests/host_server.h"
#include "tests/route_server.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs velmar-harvest with `args` (shell words, already quoted), stdin from `input`.
// `env` holds the words for env(1); by default the debug channel, whose lines would go to
// stderr, is off.
Outcome RunCli(const std::string& args, const fs::path& scratch,
               const std::string& env = "-u VELMAR_DEBUG_OUTPUT",
               const std::string& input = "/dev/null") {
  const fs::path out = scratch / "stdout.txt";
  const fs::path err = scratch / "stderr.txt";
  const std::string command = "env " + env + " '" + VELMAR_HARVEST_BIN + "' " + args +
                              " >'" + out.string() + "' 2>'" + err.string() + "' <'" +
                              input + "'";
  const int status = std::system(command.c_str());
  Outcome outcome;
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = testing_support::ReadFile(out);
  outcome.err = testing_support::ReadFile(err);
  return outcome;
}

// velmar-harvest running beside the test, its stderr read as it comes, so that the test
// can wait for a line the program reports instead of guessing how long it takes. Ended
// (killed) and reaped on every path, also when an assertion leaves the test early.
class RunningCli {
 public:
  // Runs `args` (shell words) with stdin from /dev/null and stdout into `out`.
  RunningCli(const std::string& args, const fs::path& out) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return;
    const std::string command = "exec env -u VELMAR_DEBUG_OUTPUT '" +
                                std::string(VELMAR_HARVEST_BIN) + "' " + args + " >'" +
                                out.string() + "' </dev/null";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe_ends[1], 2);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_ends[1]);
    err_fd_ = pipe_ends[0];
  }
  RunningCli(const RunningCli&) = delete;
  RunningCli& operator=(const RunningCli&) = delete;
  ~RunningCli() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) close(err_fd_);
  }

  // Reads stderr until `text` is in it (true) or the program closed it (false). The
  // bound of minutes only catches a hang.
  bool WaitForErr(const std::string& text) {
    while (err_.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }

  // Reads stderr to its end and waits for the program's exit.
  Outcome Finish() {
    while (ReadSome()) {
    }
    Outcome outcome;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_ = -1;
    outcome.err = err_;
    return outcome;
  }

  pid_t pid() const { return pid_; }

 private:
  // False at the end of stderr, or when nothing came for minutes.
  bool ReadSome() {
    if (err_fd_ < 0) return false;
    pollfd ready{err_fd_, POLLIN, 0};
    int polled;
    while ((polled = poll(&ready, 1, 3 * 60 * 1000)) < 0 && errno == EINTR) {
    }
    char buffer[4096];
    const ssize_t got = polled == 1 ? read(err_fd_, buffer, sizeof buffer) : 0;
    if (got <= 0) {
      close(err_fd_);
      err_fd_ = -1;
      return false;
    }
    err_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::string err_;
};

class CliEndToEnd : public testing::Test {
 protected:
  // A legacy product "Cup" with one main picture, and a job list naming it.
  std::string ServeOneProduct() {
    server_.Set("/img/a.jpg",
                {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 1), 90).value(),
                 "image/jpeg"});
    server_.Set("/item/Cup/1.html", {200, "window.runParams.imageBigViewURL=[\"" +
                                              server_.Url("/img/a.jpg") + "\"];"});
    return WriteList(server_.Url("/item/Cup/1.html") + "\r\n");
  }

  std::string WriteList(const std::string& bytes) {
    const fs::path list = root_ / "web.txt";
    std::ofstream(list, std::ios::binary) << bytes;
    return list.string();
  }

  testing_support::TempFolder temp_folder_{"cli_e2e_"};
  fs::path root_ = temp_folder_.path();
  testing_support::RouteServer server_;
};

TEST_F(CliEndToEnd, HarvestsIntoTheOutFolderAndLogsUtf8) {
  const std::string list = ServeOneProduct();
  const fs::path out = root_ / "made" / "here";
  const Outcome run =
      RunCli("--list '" + list + "' --mode main --out '" + out.string() + "'", root_);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.err.starts_with(
      "velmar-harvest: harvested 1 of 1 products, 1 pictures stored, 0 failed, in "))
      << "only the summary, no progress line when stderr is not a terminal: " << run.err;
  EXPECT_TRUE(fs::is_regular_file(out / "Cup" / "[A]Main_001.jpg"));
  EXPECT_EQ(run.out,
            "正在后台准备解析，请稍等……\n"
            "*************************************\n==> 开始解析第1条 - Cup ……\n"
            "[第1行] DownLoading_Main_ 1 is OK!\n"
            "[第1行] DownLoading_Main_ 1 图片太小，水印文字放不下，只画了开头一部分\n"
            "*************************************\n==> 解析完第 1 条（第 1 个商品，共 1 "
            "个）\n");
}

// The job list's bytes as a file and on standard input: a NUL once ended the list in
// silence ("harvested 2 of 2" of 5 lines), a list saved as UTF-16 read as none, and
// standard input had no bound.
TEST_F(CliEndToEnd, EveryLineOfTheJobListCountsWhateverItsBytes) {
  const std::string cup = ServeOneProduct();
  server_.Set("/item/Mug/1.html", {200, "window.runParams.imageBigViewURL=[\"" +
                                            server_.Url("/img/a.jpg") + "\"];"});
  const std::string first = server_.Url("/item/Cup/1.html");
  const std::string last = server_.Url("/item/Mug/1.html");
  std::string utf16 = "\xFF\xFE";
  for (const char c : first + "\r\n\r\n" + last + "\r\n") utf16 += std::string{c, '\0'};
  struct Row {
    const char* name;
    std::string bytes;
    bool from_stdin;
    int exit_code;
    std::string err;  // part of stderr
    std::string out;  // part of stdout; "" for no check
  };
  const Row kRows[] = {
      {"a NUL in line 2 of 3 makes that line invalid",
       first + "\r\n" + std::string("http://x/\0item/1.html", 21) + "\r\n" + last +
           "\r\n",
       false, 3, "harvested 2 of 3 products", "[第2行] 这个商品没有采集："},
      {"the same on standard input",
       first + "\r\n" + std::string("\x1B[2J\0", 5) + "\r\n" + last + "\r\n", true, 3,
       "harvested 2 of 3 products", "[第2行]"},
      {"UTF-16 with its byte-order mark, a blank line between", utf16, false, 0,
       "harvested 2 of 2 products", ""},
      {"standard input past the file's bound", std::string((256 << 20) + 1, '\n'), true,
       1, "the job list from standard input is larger than 268435456 bytes", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const fs::path out = root_ / "out";
    fs::remove_all(out);
    const std::string list = WriteList(row.bytes);
    const Outcome run =
        row.from_stdin
            ? RunCli("--list - --out '" + out.string() + "'", root_,
                     "-u VELMAR_DEBUG_OUTPUT", list)
            : RunCli("--list '" + list + "' --out '" + out.string() + "'", root_);
    EXPECT_EQ(run.exit_code, row.exit_code) << run.err;
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(row.out), std::string::npos) << run.out;
    if (row.exit_code == 1 && row.out.empty()) {
      EXPECT_FALSE(fs::exists(out)) << "refused before anything is made";
    }
  }
}

TEST_F(CliEndToEnd, PictureOptionsShapeThePicturesAndKeepWhatTheyLeaveAlone) {
  const std::string list = ServeOneProduct();
  const std::string source =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 1), 90).value();
  const fs::path kept = root_ / "kept";
  const Outcome as_it_came =
      RunCli("--list '" + list + "' --settings /dev/null --caption-on desc --out '" +
                 kept.string() + "'",
             root_);
  ASSERT_EQ(as_it_came.exit_code, 0) << as_it_came.err;
  EXPECT_EQ(testing_support::ReadFile(kept / "Cup" / "[A]Main_001.jpg"), source)
      << "a main picture without caption is stored as it came";

  const fs::path shop = root_ / "shop";
  const Outcome shaped =
      RunCli("--list '" + list + "' --settings /dev/null --preset shopee --out '" +
                 shop.string() + "'",
             root_);
  ASSERT_EQ(shaped.exit_code, 0) << shaped.err;
  const imaging::Raster main =
      imaging::DecodeJpeg(testing_support::ReadFile(shop / "Cup" / "[A]Main_001.jpg"))
          .value();
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 1200);
  EXPECT_NE(
      shaped.out.find("[第1行] DownLoading_Main_ 1 分辨率太低，已保存，但店铺可能显示"
                      "模糊或不收，最好换一张更大的原图：40x40\n"),
      std::string::npos)
      << shaped.out;
  std::string csv;
  for (const auto& entry : fs::directory_iterator(shop)) {
    if (entry.path().extension() == ".csv") csv = testing_support::ReadFile(entry.path());
  }
  EXPECT_NE(csv.find(",shopee,[A]Main_001.jpg,,\r\n"), std::string::npos) << csv;
}

TEST_F(CliEndToEnd, LinesThatCannotBeHarvestedLogTheirLineAndCause) {
  const std::string list = WriteList("\r\n" + server_.Url("/item/Gone/1.html") + "\r\n");
  const Outcome run =
      RunCli("--list '" + list + "' --out '" + (root_ / "out").string() + "'", root_);
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(run.out,
            "正在后台准备解析，请稍等……\n"
            "[第2行] 这个商品没有采集：网站返回 HTTP 404（找不到这个地址，请检查网址）\n")
      << "the blank line is no product";
  EXPECT_NE(run.err.find("velmar-harvest: line 2: failed: " +
                         server_.Url("/item/Gone/1.html") + ": status 404"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("harvested 0 of 1 products"), std::string::npos) << run.err;
}

TEST_F(CliEndToEnd, LegacyLinesThatCannotBeHarvestedLogTheSkipLine) {
  const std::string list = WriteList("\r\n" + server_.Url("/item/Gone/1.html") + "\r\n");
  const Outcome run = RunCli(
      "--legacy --list '" + list + "' --out '" + (root_ / "out").string() + "'", root_);
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(run.out,
            "正在后台准备解析，请稍等……\n"
            "无效网址，跳过！\n"
            "无效网址，跳过！\n");
  EXPECT_NE(run.err.find("velmar-harvest: line 1: invalid: (no address): the line holds "
                         "no address [no-address: the line has no address]\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("velmar-harvest: line 2: failed: " +
                         server_.Url("/item/Gone/1.html") + ": status 404"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("harvested 0 of 2 products"), std::string::npos) << run.err;
}

TEST_F(CliEndToEnd, RunTokenWritesObjectFreeToStderrOnlyWhenAsked) {
  const std::string list = WriteList("");
  const std::string out = "--out '" + (root_ / "out").string() + "'";
  const std::string summary = "velmar-harvest: harvested 0 of 0 products";
  const Outcome quiet = RunCli("--list '" + list + "' " + out, root_);
  EXPECT_TRUE(quiet.err.starts_with(summary)) << quiet.err;
  const Outcome asked =
      RunCli("--list '" + list + "' " + out, root_, "VELMAR_DEBUG_OUTPUT=1");
  EXPECT_EQ(asked.exit_code, 0);
  EXPECT_TRUE(asked.err.starts_with("Object Free\n" + summary)) << asked.err;
  EXPECT_EQ(asked.out, "正在后台准备解析，请稍等……\n");
}

TEST_F(CliEndToEnd, MissingJobListExitsWithOne) {
  const std::string missing = (root_ / "none.txt").string();
  const Outcome run =
      RunCli("--list '" + missing + "' --out '" + root_.string() + "'", root_);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(
      run.err.find("Cannot open file \"" + missing + "\". No such file or directory"),
      std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(CliEndToEnd, BadArgumentsExitWithTwoAndUsage) {
  const Outcome run = RunCli("--mode everything", root_);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("usage: velmar-harvest"), std::string::npos) << run.err;
}

TEST_F(CliEndToEnd, HelpExitsWithZero) {
  const Outcome run = RunCli("--help", root_);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.out.starts_with("usage: velmar-harvest")) << run.out;
}

TEST_F(CliEndToEnd, EventStreamTellsEveryStepAsJsonLines) {
  server_.Set("/img/a.jpg",
              {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 1), 90).value(),
               "image/jpeg"});
  server_.Set("/item/Cup/1.html",
              {200, "window.runParams.imageBigViewURL=[\"" + server_.Url("/img/a.jpg") +
                        "\",\"" + server_.Url("/img/none.jpg") + "\"];"});
  const std::string list = WriteList(server_.Url("/item/Cup/1.html") + "\r\n");
  struct Row {
    const char* name;
    const char* folder;  // UTF-8
  };
  const Row kRows[] = {
      {"an ASCII save folder", "out"},
      {"a save folder named in Chinese keeps its name in the events", "图片"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const fs::path out = root_ / row.folder;
    const fs::path events = root_ / "events.jsonl";
    const Outcome run = RunCli("--list '" + list + "' --out '" + out.string() +
                                   "' --events '" + events.string() + "'",
                               root_);
    EXPECT_EQ(run.exit_code, 3) << "a picture failed: " << run.err;
    std::ifstream in(events, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::string page = server_.Url("/item/Cup/1.html");
    const std::string folder = root_.string() + "/" + row.folder + "/Cup/";
    const std::vector<std::string> want = {
        R"({"event":"run-start","total":1})",
        R"({"event":"item-start","line":1,"address":")" + page + R"(","id":"Cup"})",
        R"({"event":"picture","line":1,"kind":"main","number":1,"address":")" +
            server_.Url("/img/a.jpg") + R"(","file":")" + folder +
            R"([A]Main_001.jpg","stored":true,"way":"coefficients"})",
        R"({"event":"picture","line":1,"kind":"main","number":2,"address":")" +
            server_.Url("/img/none.jpg") + R"(","file":")" + folder +
            R"([A]Main_002.jpg","stored":false,"error":"status 404","code":"http-404"})",
        R"({"event":"item-end","line":1,"id":"Cup","outcome":"partial","format":"legacy",)"
        R"("sku":0,"main":1,"desc":0,"video":0,"failed":1,"error":"1 pictures failed",)"
        R"("code":"http-404"})",
        R"({"event":"run-end","items":1,"harvested":0,"pictures":1,"failed_pictures":1})",
    };
    EXPECT_EQ(lines, want);
    EXPECT_NE(run.err.find("velmar-harvest: line 1: partial: " + page), std::string::npos)
        << run.err;
  }
}

// File > New's list as the seller's editor saves it again: in UTF-8, behind UTF-8's
// byte-order mark, or in GBK, the hint line it starts with is no product. Saved as UTF-8
// it once counted as an invalid product and the run ended with exit code 3.
TEST_F(CliEndToEnd, TheHintLineIsNoProductInAnyEncodingOfTheList) {
  ServeOneProduct();
  const std::string product = server_.Url("/item/Cup/1.html");
  struct Row {
    const char* name;
    std::string hint;
  };
  const Row kRows[] = {
      {"UTF-8", "菜单栏中的格式化中将自动换行勾掉！"},
      {"UTF-8 behind its byte-order mark",
       "\xEF\xBB\xBF菜单栏中的格式化中将自动换行勾掉！"},
      {"GBK",
       "\xB2\xCB\xB5\xA5\xC0\xB8\xD6\xD0\xB5\xC4\xB8\xF1\xCA\xBD\xBB\xAF\xD6\xD0\xBD\xAB"
       "\xD7\xD4\xB6\xAF\xBB\xBB\xD0\xD0\xB9\xB4\xB5\xF4\xA3\xA1"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string list = WriteList(row.hint + "\r\n" + product + "\r\n");
    const Outcome run = RunCli(
        "--list '" + list + "' --again --out '" + (root_ / "out").string() + "'", root_);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("velmar-harvest: harvested 1 of 1 products"))
        << run.err;
    EXPECT_NE(run.out.find("==> 开始解析第2条 - Cup ……"), std::string::npos) << run.out;
  }
}

// The seller's own folders: whatever their script, the log, the events, the run's CSV and
// the line of a page kept for a report name the folder as the file system has it, and
// every file they name is there. A save folder "~/图片" once came out as "~/鍥剧墖" in
// the log and the CSV, and the kept page's line named a path that did not exist.
TEST_F(CliEndToEnd, SaveFoldersOfAnyScriptAreNamedAsTheFileSystemHasThem) {
  server_.Set("/img/a.jpg",
              {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 1), 90).value(),
               "image/jpeg"});
  server_.Set("/item/Cup/1.html", {200, "window.runParams.imageBigViewURL=[\"" +
                                            server_.Url("/img/a.jpg") + "\"];"});
  server_.Set("/item/2.html", {200, "<html><body>no product here</body></html>"});
  const std::string list = WriteList(server_.Url("/item/Cup/1.html") + "\r\n" +
                                     server_.Url("/item/2.html") + "\r\n");
  // The text behind `marker` up to the end of its line; empty when it is not there.
  const auto after = [](const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + marker.size();
    return text.substr(from, text.find_first_of("\n\"", from) - from);
  };
  for (const testing_support::FolderName& row : testing_support::kFolderNames) {
    SCOPED_TRACE(row.name);
    const std::string out = root_.string() + "/" + row.folder + "/Velmar/images";
    const fs::path events = root_ / "events.jsonl";
    const Outcome run = RunCli(
        "--list '" + list + "' --out '" + out + "' --events '" + events.string() + "'",
        root_);
    EXPECT_EQ(run.exit_code, 3) << "line 2 is no product page: " << run.err;

    EXPECT_NE(run.out.find("[第1行] DownLoading_Main_ 1 is OK!\n"), std::string::npos)
        << run.out;
    const std::string kept = after(run.out, "页面已保存到：");
    EXPECT_TRUE(kept.starts_with(out + "/unrecognised-pages/2-")) << run.out;
    EXPECT_TRUE(fs::is_regular_file(kept)) << kept;
    EXPECT_EQ(after(run.err, "the page is kept in "),
              kept + " [unrecognised-page: no reader knows this page's format]")
        << run.err;

    const std::string picture = after(testing_support::ReadFile(events), "\"file\":\"");
    EXPECT_EQ(picture, out + "/Cup/[A]Main_001.jpg");
    EXPECT_TRUE(fs::is_regular_file(picture)) << picture;

    const std::string csv_path = after(run.err, "velmar-harvest: the run's record: ");
    EXPECT_TRUE(csv_path.starts_with(out + "/velmar-run-")) << run.err;
    const std::string csv = testing_support::ReadFile(csv_path);
    EXPECT_NE(csv.find("\r\n1," + server_.Url("/item/Cup/1.html") +
                       ",Cup,,harvested,0,1,0,0," + out + "/Cup,"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\r\n2," + server_.Url("/item/2.html") + ",2,,unrecognised,"),
              std::string::npos)
        << csv;
  }
}

// A full disk once gave an empty events file and exit 0 without a word; a FIFO that
// nobody reads held the run for ever before any work.
TEST_F(CliEndToEnd, AnEventsFileThatCannotBeWrittenIsSaidAndEndsInExitCode1) {
  const std::string fifo = (root_ / "events.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    const char* name;
    std::string events;
    std::string said;
    bool harvested;  // the pictures are stored all the same
  };
  const Row kRows[] = {
      {"a FIFO without a reader", fifo,
       "velmar-harvest: cannot write " + fifo + ": no process reads it\n", false},
      {"a full disk", "/dev/full",
       "velmar-harvest: not every event was written: cannot write /dev/full: No space "
       "left on device\n",
       true},
  };
  const std::string list = ServeOneProduct();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (!fs::exists(row.events)) continue;
    const fs::path out = root_ / "out";
    fs::remove_all(out);
    const Outcome run = RunCli("--list '" + list + "' --out '" + out.string() +
                                   "' --events '" + row.events + "'",
                               root_);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(run.err.ends_with(row.said)) << run.err;
    EXPECT_EQ(fs::exists(out / "Cup" / "[A]Main_001.jpg"), row.harvested);
  }
}

TEST_F(CliEndToEnd, NothingIsMadeWhenTheJobListCannotBeRead) {
  const fs::path out = root_ / "never";
  const Outcome run = RunCli("--list none.txt --out '" + out.string() + "'", root_);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(fs::exists(out));
  // The relative path is shown from the root, as the user's working folder sees it.
  EXPECT_NE(run.err.find("Cannot open file \"" + fs::current_path().string() +
                         "/none.txt\". No such file or directory"),
            std::string::npos)
      << run.err;
}

TEST_F(CliEndToEnd, SaveFolderThatCannotBeMadeExitsWithOne) {
  const std::string list = WriteList("");
  for (const char* file : {"file", "文件"}) {  // the cause names the path in UTF-8
    SCOPED_TRACE(file);
    std::ofstream(root_ / file) << "x";
    const std::string folder = (root_ / file / "sub").string();
    const Outcome run = RunCli("--list '" + list + "' --out '" + folder + "'", root_);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("cannot make the save folder"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(root_.string() + "/" + file), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(CliEndToEnd, InterruptAbandonsTransfersAndLeavesNoTemporaryFile) {
  server_.Set("/img/slow.jpg", {.status = 200,
                                .body = std::string(2 << 20, 'x'),
                                .content_type = "image/jpeg",
                                .held = true});
  server_.Set("/item/Slow/1.html", {200, "window.runParams.imageBigViewURL=[\"" +
                                             server_.Url("/img/slow.jpg") + "\"];"});
  const std::string list = WriteList(server_.Url("/item/Slow/1.html") + "\r\n");
  const fs::path out = root_ / "out";
  // Ctrl-C while the picture is being fetched, held by the server.
  RunningCli running("--list '" + list + "' --out '" + out.string() + "'",
                     root_ / "stdout.txt");
  ASSERT_TRUE(server_.WaitForHits("/img/slow.jpg", 1));
  kill(running.pid(), SIGINT);
  const Outcome run = running.Finish();
  EXPECT_EQ(run.exit_code, 130) << run.err;
  EXPECT_NE(run.err.find("interrupted: 0 of 1 products harvested"), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(out / "Slow")) << "no temporary file, no picture, no folder";
}

// Before the run starts nothing needs cleaning up, and what it waits on (a list piped
// from a writer that never ends it) may wait for ever: a termination request ends it.
TEST_F(CliEndToEnd, TerminationEndsARunStillReadingItsList) {
  const fs::path fifo = root_ / "list.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path err = root_ / "stderr.txt";
  // The shell holds the pipe's writing end open throughout; it sends the request once
  // the run has its handler (the process's own signal mask says so), and a run that
  // does not end within a minute is killed so that the test ends.
  const std::string command =
      "bash -c \"exec 3<>'" + fifo.string() + "'; env -u VELMAR_DEBUG_OUTPUT '" +
      std::string(VELMAR_HARVEST_BIN) + "' --list - --out '" + (root_ / "out").string() +
      "' <'" + fifo.string() + "' >/dev/null 2>'" + err.string() +
      "' & pid=\\$!; until m=\\$(grep SigCgt /proc/\\$pid/status) && "
      "(( 0x\\${m##*[[:space:]]} & 0x4000 )); do :; done; kill -TERM \\$pid; "
      "(timeout 60 tail --pid=\\$pid -f /dev/null || kill -KILL \\$pid); wait \\$pid\"";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 130)
      << testing_support::ReadFile(err);
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

// The settings file is read whole before anything is made: what is no settings file is
// refused by its name, never read without end or crashed on.
TEST_F(CliEndToEnd, SettingsThatAreNoFileAreRefusedByName) {
  const std::string list = ServeOneProduct();
  fs::create_directories(root_ / "config/velmar/velmar.conf");
  struct Row {
    const char* name;
    std::string args, env, want;
  };
  const Row kRows[] = {
      {"a folder at the user's settings", "",
       "-u VELMAR_DEBUG_OUTPUT XDG_CONFIG_HOME='" + (root_ / "config").string() + "'",
       (root_ / "config/velmar/velmar.conf").string() + ": Is a directory"},
      {"a device without end", "--settings /dev/zero", "-u VELMAR_DEBUG_OUTPUT",
       "/dev/zero: not a regular file"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const Outcome run = RunCli(
        "--list '" + list + "' --out '" + (root_ / "out").string() + "' " + row.args,
        root_, row.env);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find(row.want), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(root_ / "out"));
  }
}

TEST_F(CliEndToEnd, ProgressLineAndLogShareATerminalWithoutCuttingEachOther) {
  const std::string list = ServeOneProduct();
  const fs::path typescript = root_ / "terminal.txt";
  // script(1) runs the program on a pseudo-terminal that is both its stdout and stderr.
  const std::string command = "script -qec \"env -u VELMAR_DEBUG_OUTPUT '" +
                              std::string(VELMAR_HARVEST_BIN) + "' --list '" + list +
                              "' --out '" + (root_ / "out").string() + "'\" '" +
                              typescript.string() + "' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(typescript, std::ios::binary);
  const std::string shown(std::istreambuf_iterator<char>(in), {});
  const std::string wipe = "\r\033[K";
  // Every log line starts on a wiped line, and the progress line is drawn again behind
  // it; the last state of the line counts the stored picture.
  EXPECT_NE(shown.find(wipe + "[第1行] DownLoading_Main_ 1 is OK!\r\nproducts "),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find(wipe + "products 1/1, pictures 1, "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("is OK!products"), std::string::npos) << shown;
}

// As a product page is read, its picture host gets a HEAD ahead of the pictures: the
// description page is held until the HEAD is in. --no-warm-up and a dry run send none,
// and a warm-up is no picture request: the picture is asked for once, or in a dry run
// not at all.
TEST_F(CliEndToEnd, PictureHostsAreWarmedUpAheadOfThePicturesUnlessTurnedOff) {
  server_.Set("/img/w.jpg",
              {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 3), 90).value(),
               "image/jpeg"});
  server_.Set("/desc/Warm.html", {.body = "<div>描述</div>", .held = true});
  server_.Set("/item/Warm/1.html",
              {200, "window.runParams.imageBigViewURL=[\"" + server_.Url("/img/w.jpg") +
                        "\"];\nwindow.runParams.detailDesc=\"" +
                        server_.Url("/desc/Warm.html") + "\";\n"});
  struct Row {
    const char* name;
    const char* args;
    bool warms, stores;
  };
  // The first row releases the description page for the others.
  const Row kRows[] = {
      {"by default", "", true, true},
      {"--no-warm-up", "--no-warm-up", false, true},
      {"--dry-run", "--dry-run", false, false},
  };
  int run = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const int heads = server_.Heads("/img/w.jpg");
    const int pictures = server_.Hits("/img/w.jpg");
    const fs::path out = root_ / ("out" + std::to_string(++run));
    RunningCli cli("--mode all --connections 1 --browser never --out '" + out.string() +
                       "' " + row.args + " '" + server_.Url("/item/Warm/1.html") + "'",
                   root_ / "stdout.txt");
    if (row.warms) {
      ASSERT_TRUE(server_.WaitForHeads("/img/w.jpg", heads + 1));
      server_.Release("/desc/Warm.html");
    }
    const Outcome done = cli.Finish();
    EXPECT_EQ(done.exit_code, 0) << done.err;
    const int warm_ups = server_.Heads("/img/w.jpg") - heads;
    if (row.warms) {
      EXPECT_LE(warm_ups, 4) << "one for each download thread at most";
    } else {
      EXPECT_EQ(warm_ups, 0);
    }
    EXPECT_EQ(server_.Hits("/img/w.jpg") - pictures, row.stores ? 1 : 0);
    EXPECT_EQ(fs::exists(out / "Warm" / "[A]Main_001.jpg"), row.stores);
  }
}

// A seller who passed the robot check in a browser hands its cookies over: they reach
// the product page and the pictures. A cookies file that cannot be read stops the run
// before anything is made.
TEST_F(CliEndToEnd, CookiesFileReachesPagesAndPictures) {
  const std::string picture =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 2), 90).value();
  int port = 0;
  testing_support::HostServer store([&](const testing_support::SeenRequest& request) {
    if (request.target == "/img/a.jpg")
      return testing_support::Reply{.body = picture, .content_type = "image/jpeg"};
    return testing_support::Reply{
        .body =
            "<script>window.runParams = {data: {\"imageModule\":{\"imagePathList\":[\""
            "http://127.0.0.1:" +
            std::to_string(port) + "/img/a.jpg\"]}}};</script>"};
  });
  port = store.port();
  const fs::path cookies = root_ / "cookies.txt";
  std::ofstream(cookies, std::ios::binary)
      << "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tx5sec\tpassed42\n"
      << "127.0.0.1\tFALSE\t/\tFALSE\t0\tgbk\t\xD6\xD0\n";
  const std::string list =
      WriteList("http://127.0.0.1:" + std::to_string(port) + "/item/5.html?spm=1\r\n");
  const fs::path out = root_ / "out";
  const Outcome run = RunCli("--list '" + list + "' --out '" + out.string() +
                                 "' --cookies '" + cookies.string() + "'",
                             root_);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(out / "5" / "[A]Main_001.jpg"));
  // The plain requests send any bytes; the browser's protocol cannot, and that is said
  // once.
  EXPECT_NE(run.err.find("velmar-harvest: warning: the browser goes without 1 cookies of " +
                         cookies.string() + " that are not UTF-8 text\n"),
            std::string::npos)
      << run.err;
  // The page, the picture, and the warm-ups ahead of it (a HEAD for the picture on
  // each of the loop's download threads): every one carries the cookies.
  const std::vector<testing_support::SeenRequest> seen = store.Requests();
  int gets = 0;
  for (const testing_support::SeenRequest& request : seen) {
    SCOPED_TRACE(request.method + " " + request.target);
    if (request.method == "HEAD") {
      EXPECT_EQ(request.target, "/img/a.jpg");
    } else {
      ++gets;
    }
    EXPECT_NE(request.Header("cookie").find("x5sec=passed42"), std::string::npos);
    EXPECT_NE(request.Header("cookie").find("gbk=\xD6\xD0"), std::string::npos);
  }
  EXPECT_EQ(gets, 2);
  EXPECT_LE(seen.size(), 2u + 4u) << "at most four download threads";

  const fs::path never = root_ / "never";
  const Outcome unreadable =
      RunCli("--list '" + list + "' --out '" + never.string() + "' --cookies '" +
                 (root_ / "none.txt").string() + "'",
             root_);
  EXPECT_EQ(unreadable.exit_code, 1);
  EXPECT_TRUE(unreadable.err.starts_with("velmar-harvest: cannot read the cookies file"))
      << unreadable.err;
  EXPECT_FALSE(fs::exists(never));
}

// Robot checks: each product's line says what to do, the run's closing lines say it
// once more, in Chinese on stdout and in English on stderr, and the exit code is 3.
TEST_F(CliEndToEnd, RobotCheckTellsTheSellerWhatToDo) {
  const std::string check =
      "<script>window._config_ = {\"action\": \"captcha\"};</script>";
  server_.Set("/item/1.html", {200, check});
  server_.Set("/item/2.html", {200, check});
  const std::string list = WriteList(server_.Url("/item/1.html") + "\r\n" +
                                     server_.Url("/item/2.html") + "\r\n");
  const Outcome run =
      RunCli("--list '" + list + "' --out '" + (root_ / "out").string() + "'", root_);
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_NE(
      run.out.find("第1条：网站要求人机验证，商品页没有读到。请用浏览器打开这个商品页"
                   "并通过验证，导出网站的 Cookie（cookies.txt 文件）后加上 --cookies "
                   "文件名 再运行一次；或者等几分钟再试。\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("第2条："), std::string::npos) << run.out;
  EXPECT_TRUE(
      run.out.ends_with("本次运行有 2 个商品因网站的人机验证没有读取：用浏览器通过验证"
                        "并导出 Cookie 后，加上 --cookies 文件名 重新运行；或者等几分钟"
                        "再试。\n"))
      << run.out;
  EXPECT_EQ(run.out.find("无效网址"), std::string::npos) << run.out;
  const std::string once = "2 products blocked by the marketplace's robot check";
  const std::size_t at = run.err.find(once);
  EXPECT_NE(at, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(once, at + 1), std::string::npos) << run.err;
}

}  // namespace

namespace {

// A run killed at any moment leaves a record naming every whole picture it stored, so
// that the next run fetches only the rest.
TEST_F(CliEndToEnd, AfterKill9TheNextRunFetchesOnlyWhatIsMissing) {
  std::string list_json;
  for (int n = 1; n <= 4; ++n) {
    const std::string path = "/img/k" + std::to_string(n) + ".jpg";
    server_.Set(
        path,
        {.status = 200,
         .body = imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, n), 90).value(),
         .content_type = "image/jpeg",
         .held = n == 3});
    list_json += std::string(n > 1 ? "," : "") + "\"" + server_.Url(path) + "\"";
  }
  server_.Set(
      "/item/1005.html",
      {200,
       "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
       "\"imagePathList\":[" +
           list_json + "]},\"skuModule\":{}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
  const std::string list = WriteList(server_.Url("/item/1005.html") + "\r\n");
  const fs::path out = root_ / "out";
  const std::string args =
      "--list '" + list + "' --out '" + out.string() + "' --connections 1 --quiet";
  {
    RunningCli running(args + " --events /dev/stderr", root_ / "stdout.txt");
    // The second picture's event comes once it is stored; the third is held.
    ASSERT_TRUE(running.WaitForErr("[A]Main_002.jpg\",\"stored\":true"));
    ASSERT_TRUE(server_.WaitForHits("/img/k3.jpg", 1));
    kill(running.pid(), SIGKILL);
    running.Finish();
  }
  const harvest::ProductRecord record =
      harvest::ReadProductRecord(base::SystemPath::FromFs(out / "1005") + "/").value();
  EXPECT_EQ(record.outcome, "partial");
  ASSERT_EQ(record.pictures.size(), 2u);
  EXPECT_EQ(record.pictures[1].name, "[A]Main_002.jpg");
  EXPECT_EQ(record.pictures[1].sha256.size(), 64u);

  server_.Release("/img/k3.jpg");
  const Outcome again = RunCli(args, root_);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(server_.Hits("/img/k" + std::to_string(n) + ".jpg"), n == 3 ? 2 : 1) << n;
  EXPECT_EQ(harvest::ReadProductRecord(base::SystemPath::FromFs(out / "1005") + "/").value().outcome,
            "harvested");
}

// A dry run reads the pages and the records as a run would and says what a run would
// do: which pictures it would fetch and which it keeps, why a product would not be
// harvested, a summary that says it was a dry run, the run's exit code; and it writes
// nothing.
TEST_F(CliEndToEnd, TheDryRunTellsWhatARunWouldDo) {
  std::string list_json;
  for (int n = 1; n <= 3; ++n) {
    const std::string path = "/img/d" + std::to_string(n) + ".jpg";
    server_.Set(path,
                {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, n), 90).value(),
                 "image/jpeg"});
    list_json += std::string(n > 1 ? "," : "") + "\"" + server_.Url(path) + "\"";
  }
  server_.Set(
      "/item/1007.html",
      {200,
       "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
       "\"imagePathList\":[" +
           list_json + "]},\"skuModule\":{}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
  // The client-rendered shell: read without a browser, its SKU pictures are missing.
  server_.Set("/item/1008.html",
              {200,
               "<script>window.runParams = {\n};\nwindow._d_c_.DCData = "
               "{\"imagePathList\":[\"" +
                   server_.Url("/img/d1.jpg") + "\"]};</script>"});
  const fs::path out = root_ / "out";
  const std::string args = "--out '" + out.string() + "' --browser never ";
  ASSERT_EQ(RunCli(args + "'" + server_.Url("/item/1007.html") + "'", root_).exit_code,
            0);
  fs::remove(out / "1007" / "[A]Main_002.jpg");
  const std::string record_before =
      testing_support::ReadFile(out / "1007" / harvest::kProductRecordName);
  const int picture_hits = server_.Hits("/img/d1.jpg") + server_.Hits("/img/d2.jpg") +
                           server_.Hits("/img/d3.jpg");

  const Outcome dry =
      RunCli(args + "--dry-run '" + server_.Url("/item/1007.html") + "'", root_);
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  const std::string folder = (out / "1007").string();
  EXPECT_NE(dry.out.find("line 1: main 1: would keep " + server_.Url("/img/d1.jpg")),
            std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("line 1: main 2: would fetch " + server_.Url("/img/d2.jpg") +
                         " -> " + folder + "/[A]Main_002.jpg\n"),
            std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("line 1: main 3: would keep "), std::string::npos) << dry.out;
  EXPECT_EQ(dry.out.find("没有保存"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("DownLoading_Main_ 2 将下载：" + server_.Url("/img/d2.jpg")),
            std::string::npos)
      << dry.out;
  EXPECT_NE(
      dry.err.find("velmar-harvest: dry run, nothing fetched or written: 1 of 1 "
                   "products would be harvested, 1 pictures would be fetched, 2 kept"),
      std::string::npos)
      << dry.err;
  EXPECT_EQ(server_.Hits("/img/d1.jpg") + server_.Hits("/img/d2.jpg") +
                server_.Hits("/img/d3.jpg"),
            picture_hits);
  EXPECT_FALSE(fs::exists(out / "1007" / "[A]Main_002.jpg"));
  EXPECT_EQ(testing_support::ReadFile(out / "1007" / harvest::kProductRecordName),
            record_before);
  int csv_files = 0;
  for (const auto& entry : fs::directory_iterator(out))
    csv_files += entry.path().filename().string().starts_with("velmar-run-");
  EXPECT_EQ(csv_files, 1) << "the first run's alone";

  // A product a run would not harvest whole ends the dry run as it would end the run.
  const Outcome shell =
      RunCli(args + "--dry-run '" + server_.Url("/item/1008.html") + "'", root_);
  EXPECT_EQ(shell.exit_code, 3) << shell.err;
  EXPECT_NE(shell.err.find("line 1: partial: "), std::string::npos) << shell.err;
  EXPECT_NE(shell.err.find("needs-browser"), std::string::npos) << shell.err;
  EXPECT_FALSE(fs::exists(out / "1008"));
}

TEST_F(CliEndToEnd, ASecondRunSkipsWhatIsDoneAndSaysSo) {
  const std::string list = ServeOneProduct();
  const std::string args =
      "--list '" + list + "' --out '" + (root_ / "out").string() + "'";
  ASSERT_EQ(RunCli(args, root_).exit_code, 0);
  const int pages = server_.Hits("/item/Cup/1.html");
  const Outcome again = RunCli(args, root_);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(server_.Hits("/item/Cup/1.html"), pages) << "no request at all";
  EXPECT_EQ(server_.Hits("/img/a.jpg"), 1);
  EXPECT_TRUE(
      again.err.starts_with("velmar-harvest: harvested 0 of 1 products, 1 skipped "
                            "as done before, 0 pictures stored, 0 failed, in "))
      << again.err;
  EXPECT_NE(again.out.find("第1条：以前已经下载完成，这次跳过。"), std::string::npos)
      << again.out;

  // The run's CSV, named in the summary, has the line's row.
  const std::string named =
      "velmar-harvest: the run's record: " + (root_ / "out").string() + "/velmar-run-";
  const std::size_t at = again.err.find(named);
  ASSERT_NE(at, std::string::npos) << again.err;
  const std::string csv_path =
      again.err.substr(at + 34, again.err.find('\n', at) - at - 34);
  std::ifstream csv_file(csv_path, std::ios::binary);
  const std::string csv{std::istreambuf_iterator<char>(csv_file), {}};
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFline,address,item id,title,outcome,")) << csv;
  EXPECT_NE(csv.find("\r\n1," + server_.Url("/item/Cup/1.html") +
                     ",Cup,,skipped,0,0,0,0," + (root_ / "out" / "Cup").string() + ","),
            std::string::npos)
      << csv;

  const Outcome forced = RunCli(args + " --again", root_);
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(server_.Hits("/img/a.jpg"), 2) << "--again harvests it again";
}

}  // namespace

namespace {

// Two command lines on one save folder: the second is refused while the first runs, or
// waits for it with --wait-for-folder; the first loses no picture either way.
// Lines that name one product are harvested once; the summary counts them as what they
// are, not as products an earlier run harvested.
TEST_F(CliEndToEnd, LinesOfOneProductAreCountedAsSuchInTheSummary) {
  ServeOneProduct();
  const std::string page = server_.Url("/item/Cup/1.html");
  const std::string list =
      WriteList(page + "\r\n" + page + "?spm=a2g0o.productlist.main.1\r\n" + page +
                "#nav-specification\r\n");
  const std::string args =
      "--list '" + list + "' --out '" + (root_ / "out").string() + "'";
  const Outcome first = RunCli(args, root_);
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_TRUE(first.err.starts_with(
      "velmar-harvest: harvested 1 of 3 products, 2 skipped as the same product as an "
      "earlier line, 1 pictures stored, 0 failed, in "))
      << first.err;
  const Outcome again = RunCli(args, root_);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(again.err.starts_with(
      "velmar-harvest: harvested 0 of 3 products, 1 skipped as done before, 2 skipped "
      "as the same product as an earlier line, 0 pictures stored, 0 failed, in "))
      << again.err;
  EXPECT_EQ(server_.Hits("/img/a.jpg"), 1);
}

TEST_F(CliEndToEnd, ASecondRunOnTheSameFolderIsRefusedOrWaits) {
  const std::string jpeg =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 1), 90).value();
  std::string pictures;
  for (int n = 1; n <= 4; ++n) {
    const std::string path = "/img/p" + std::to_string(n) + ".jpg";
    // The first run's second picture is held until the third run has said it waits.
    server_.Set(
        path,
        {.status = 200, .body = jpeg, .content_type = "image/jpeg", .held = n == 2});
    pictures += std::string(n > 1 ? "," : "") + "\"" + server_.Url(path) + "\"";
  }
  server_.Set("/item/Four/1.html",
              {200, "window.runParams.imageBigViewURL=[" + pictures + "];"});
  const std::string list = WriteList(server_.Url("/item/Four/1.html") + "\r\n");
  const fs::path out = root_ / "out";
  const std::string args = "--list '" + list + "' --out '" + out.string() + "' --again";

  RunningCli first(args, root_ / "first-out.txt");
  ASSERT_TRUE(server_.WaitForHits("/img/p2.jpg", 1)) << first.Finish().err;
  const Outcome second = RunCli(args, root_);
  EXPECT_EQ(second.exit_code, 1) << second.err;
  EXPECT_NE(second.err.find("another run is harvesting into " + out.string() +
                            "/; run again when it has ended, or give "
                            "--wait-for-folder to wait for it"),
            std::string::npos)
      << second.err;
  RunningCli third(args + " --wait-for-folder", root_ / "third-out.txt");
  EXPECT_TRUE(third.WaitForErr("; waiting\n"));
  server_.Release("/img/p2.jpg");
  const Outcome first_run = first.Finish();
  const Outcome third_run = third.Finish();
  EXPECT_EQ(first_run.exit_code, 0) << first_run.err;
  EXPECT_EQ(third_run.exit_code, 0) << third_run.err;
  EXPECT_NE(third_run.err.find("; waiting"), std::string::npos) << third_run.err;
  EXPECT_NE(first_run.err.find("harvested 1 of 1 products, 4 pictures stored, 0 failed"),
            std::string::npos)
      << first_run.err;
  EXPECT_EQ(server_.Hits("/img/p2.jpg"), 2) << "the waiting run ran after the first";
}

// A lock that cannot be taken guards nothing: the run is refused with the cause rather
// than going on beside another run, and a link at the lock's place is never followed.
TEST_F(CliEndToEnd, ASaveFolderWhoseLockCannotBeTakenIsRefused) {
  const std::string list = ServeOneProduct();
  struct Row {
    const char* name;
    void (*make)(const fs::path& lock, const fs::path& root);
    const char* cause;
  };
  const Row kRows[] = {
      {"a folder at the lock's place",
       [](const fs::path& lock, const fs::path&) { fs::create_directories(lock); },
       "Is a directory"},
      {"a dangling link at the lock's place",
       [](const fs::path& lock, const fs::path& root) {
         fs::create_symlink(root / "outside.lock", lock);
       },
       "a symbolic link"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const fs::path out = root_ / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    row.make(out / ".velmar-run.lock", root_);
    const Outcome run =
        RunCli("--list '" + list + "' --out '" + out.string() + "'", root_);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("cannot lock the save folder: cannot open " + out.string() +
                           "/.velmar-run.lock: " + row.cause),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(out / "Cup")) << "nothing harvested unguarded";
    EXPECT_FALSE(fs::exists(root_ / "outside.lock"));
  }
}

}  // namespace

namespace {

// -v names every request the server sees: the product page, the description page and
// its redirect, each picture, and each attempt again; a picture the page names twice is
// one request, and its copy says it made none.
TEST_F(CliEndToEnd, VerboseNamesEveryRequestTheServerSaw) {
  const std::string picture =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 1), 90).value();
  server_.Set("/img/a.jpg", {200, picture, "image/jpeg"});
  server_.Set("/img/d.jpg", {200, picture, "image/jpeg"});
  server_.Set("/img/busy.jpg", {503, "busy"});
  server_.Set("/desc/7.html",
              {302, "", "text/html", 0, false, {{"Location", "/desc/7b.html"}}});
  server_.Set("/desc/7b.html", {200, "<img src=\"" + server_.Url("/img/d.jpg") + "\">"});
  server_.Set(
      "/item/7.html",
      {200,
       "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
       "\"imagePathList\":[\"" +
           server_.Url("/img/a.jpg") + "\",\"" + server_.Url("/img/busy.jpg") + "\",\"" +
           server_.Url("/img/a.jpg") +
           "\"]},\"skuModule\":{},\"descriptionModule\":{\"descriptionUrl\":\"" +
           server_.Url("/desc/7.html") + "\"}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
  const Outcome run = RunCli("-v --browser never --retries 1 --mode all --list '" +
                                 WriteList(server_.Url("/item/7.html") + "\r\n") +
                                 "' --out '" + (root_ / "out").string() + "'",
                             root_);
  EXPECT_EQ(run.exit_code, 3) << run.err;
  const std::vector<std::string> seen = server_.Requests();
  // The page, its description and where it redirects, and the pictures.
  const std::set<std::string> paths(seen.begin(), seen.end());
  EXPECT_EQ(paths, (std::set<std::string>{"/item/7.html", "/desc/7.html", "/desc/7b.html",
                                          "/img/a.jpg", "/img/d.jpg", "/img/busy.jpg"}));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "/img/busy.jpg"), 2);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string address = server_.Url(path);
    int lines = 0;
    int warm_up_lines = 0;
    for (std::size_t at = run.err.find("velmar-harvest: line 1: ");
         at != std::string::npos; at = run.err.find("velmar-harvest: line 1: ", at + 1)) {
      const std::string line = run.err.substr(at + 24, run.err.find('\n', at) - at - 24);
      for (const std::string what :
           {"page ", "description ", "redirect ", "warm-up ", "picture "}) {
        const std::string named = what + address;
        if (line.starts_with(named) &&
            (line.size() == named.size() || line[named.size()] == ' ' ||
             line[named.size()] == ':'))
          ++(what == "warm-up " ? warm_up_lines : lines);
      }
    }
    // The copy of a.jpg has its own line too, saying it made no request.
    const int copies = path == "/img/a.jpg" ? 1 : 0;
    EXPECT_EQ(lines, std::count(seen.begin(), seen.end(), path) + copies) << run.err;
    // A warm-up line stands for a HEAD on each download thread that has not spoken to
    // the host lately: none when the picture went out first, at most four; no HEAD
    // goes without its line.
    EXPECT_LE(server_.Heads(path), 4 * warm_up_lines) << run.err;
  }
  EXPECT_NE(run.err.find("velmar-harvest: line 1: description " +
                         server_.Url("/desc/7.html") + "\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(
      run.out.find("[第1行] DownLoading_Main_ 3 is OK!\n[第1行] DownLoading_Main_ 3 与 "
                   "[A]Main_001.jpg 是同一张图片，直接复制，没有再下载\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(
      run.err.find("(a copy of " + (root_ / "out" / "7" / "[A]Main_001.jpg").string() +
                   ", no request of its own)\n"),
      std::string::npos)
      << run.err;

  // A dry run lists the copy as one, and counts it apart from the fetches.
  const fs::path dry = root_ / "dry";
  const Outcome listed = RunCli("--dry-run --browser never --mode all --list '" +
                                    WriteList(server_.Url("/item/7.html") + "\r\n") +
                                    "' --out '" + dry.string() + "'",
                                root_);
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("line 1: main 1: would fetch " + server_.Url("/img/a.jpg") +
                            " -> " + (dry / "7" / "[A]Main_001.jpg").string() + "\n"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("line 1: main 3: would copy " +
                            (dry / "7" / "[A]Main_001.jpg").string() + " -> " +
                            (dry / "7" / "[A]Main_003.jpg").string() + "\n"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.err.find(" 3 pictures would be fetched, 1 copied from a picture "
                            "fetched, 0 kept as stored before, in "),
            std::string::npos)
      << listed.err;
  EXPECT_NE(listed.out.find("[第1行] DownLoading_Main_ 3 与 [A]Main_001.jpg "
                            "是同一张图片，将直接复制，不再下载\n"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find(
                "张以前已经下载。还有 1 张与同一商品的另一张图片相同，将直接复制。\n"),
            std::string::npos)
      << listed.out;
}

// The habits of wget, curl and their kin: where the list comes from and where the log,
// the events and the pictures go.
TEST_F(CliEndToEnd, CommandLineHabits) {
  const std::string list = ServeOneProduct();
  const std::string address = server_.Url("/item/Cup/1.html");
  const std::string log_line = "DownLoading_Main_ 1 is OK!";
  struct Row {
    const char* name;
    std::string args;  // behind --out
    bool from_stdin;   // the job list fed to standard input
    bool stores;       // the picture is stored
    std::function<void(const Outcome&)> check;
  };
  const Row kRows[] = {
      {"--list - reads standard input", "--list -", true, true,
       [&](const Outcome& run) { EXPECT_NE(run.out.find(log_line), std::string::npos); }},
      {"addresses as arguments", "'" + address + "'", false, true,
       [&](const Outcome& run) { EXPECT_NE(run.out.find(log_line), std::string::npos); }},
      {"--events - writes standard output, the log goes to stderr",
       "--list '" + list + "' --events -", false, true,
       [&](const Outcome& run) {
         EXPECT_TRUE(run.out.starts_with("{\"event\":\"run-start\",\"total\":1}\n"))
             << run.out;
         EXPECT_EQ(run.out.find("DownLoading"), std::string::npos);
         EXPECT_NE(run.err.find(log_line), std::string::npos) << run.err;
       }},
      {"-q: only the summary", "-q --list '" + list + "'", false, true,
       [&](const Outcome& run) {
         EXPECT_EQ(run.out, "");
         EXPECT_TRUE(run.err.starts_with("velmar-harvest: harvested 1 of 1 products"))
             << run.err;
       }},
      {"-v: a line per request", "-v --list '" + list + "'", false, true,
       [&](const Outcome& run) {
         EXPECT_NE(run.err.find("velmar-harvest: line 1: page " + address + "\n"),
                   std::string::npos)
             << run.err;
         EXPECT_NE(run.err.find("velmar-harvest: line 1: picture " +
                                server_.Url("/img/a.jpg") + ": stored as "),
                   std::string::npos)
             << run.err;
       }},
      {"--dry-run: the pictures listed, nothing fetched or written",
       "--dry-run '" + address + "'", false, false,
       [&](const Outcome& run) {
         EXPECT_NE(
             run.out.find("line 1: main 1: would fetch " + server_.Url("/img/a.jpg") +
                          " -> " + (root_ / "out" / "Cup" / "[A]Main_001.jpg").string() +
                          "\n"),
             std::string::npos)
             << run.out;
       }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(root_ / "out");
    const int pictures = server_.Hits("/img/a.jpg");
    const Outcome run =
        RunCli("--out '" + (root_ / "out").string() + "' " + row.args, root_,
               "-u VELMAR_DEBUG_OUTPUT", row.from_stdin ? list : "/dev/null");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(fs::exists(root_ / "out" / "Cup" / "[A]Main_001.jpg"), row.stores);
    EXPECT_EQ(server_.Hits("/img/a.jpg") - pictures, row.stores ? 1 : 0);
    if (!row.stores) {
      EXPECT_FALSE(fs::exists(root_ / "out")) << "no file written";
    }
    row.check(run);
  }
}

}  // namespace
