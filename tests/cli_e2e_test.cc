// velmar-harvest as a script would run it: its exit codes, its stdout and its files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/route_server.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs velmar-harvest with `args` (shell words, already quoted), stdin closed. `env`
// holds the words for env(1); by default the debug channel, whose lines would go to
// stderr, is off.
Outcome RunCli(const std::string& args, const fs::path& scratch,
               const std::string& env = "-u VELMAR_DEBUG_OUTPUT") {
  const fs::path out = scratch / "stdout.txt";
  const fs::path err = scratch / "stderr.txt";
  const std::string command = "env " + env + " '" + VELMAR_HARVEST_BIN + "' " + args +
                              " >'" + out.string() + "' 2>'" + err.string() +
                              "' </dev/null";
  const int status = std::system(command.c_str());
  Outcome outcome;
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  };
  outcome.out = read(out);
  outcome.err = read(err);
  return outcome;
}

class CliEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("cli_e2e_" + std::to_string(getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string WriteList(const std::string& bytes) {
    const fs::path list = root_ / "web.txt";
    std::ofstream(list, std::ios::binary) << bytes;
    return list.string();
  }

  fs::path root_;
  testing_support::RouteServer server_;
};

TEST_F(CliEndToEnd, HarvestsIntoTheOutFolderAndLogsUtf8) {
  server_.Set("/img/a.jpg",
              {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 1), 90).value(),
               "image/jpeg"});
  server_.Set("/item/Cup/1.html", {200, "window.runParams.imageBigViewURL=[\"" +
                                            server_.Url("/img/a.jpg") + "\"];"});
  const std::string list = WriteList(server_.Url("/item/Cup/1.html") + "\r\n");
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
            "DownLoading_Main_ 1 is OK!\n"
            "*************************************\n==> 解析完第 1 条 / 总数 1\n");
}

TEST_F(CliEndToEnd, LinesThatCannotBeHarvestedLogTheSkipLine) {
  const std::string list = WriteList("\r\n" + server_.Url("/item/Gone/1.html") + "\r\n");
  const Outcome run =
      RunCli("--list '" + list + "' --out '" + (root_ / "out").string() + "'", root_);
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(run.out,
            "正在后台准备解析，请稍等……\n"
            "无效网址，跳过！\n"
            "无效网址，跳过！\n");
  EXPECT_NE(run.err.find("velmar-harvest: line 1: invalid: (no address): the line holds "
                         "no address\n"),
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

}  // namespace
