// BrowserPageSource on Windows with velmar-fake-devtools-browser in the browser's place:
// the source starts it with the browser's switches and its own profile, the DevTools
// connection speaks to it over the pipes, and Shutdown ends it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/wide_path.h"
#include "browser/browser_page_source.h"

namespace browser {
namespace {

namespace fs = std::filesystem;

// The stand-in lies beside this test's executable.
fs::path FakeBrowser() {
  wchar_t path[MAX_PATH];
  // The returned length excludes the terminating null, so the string is built from exactly that
  // many characters.
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, length)).parent_path() / L"velmar-fake-devtools-browser.exe";
}

// Returns a path that does not exist yet: leftovers are removed and the caller creates the folder.
// The process id keeps test runs going on at the same time apart.
fs::path TestFolder(const char* name) {
  const fs::path folder = fs::temp_directory_path() /
                          ("velmar-bps-" + std::to_string(GetCurrentProcessId()) + "-" + name);
  fs::remove_all(folder);
  return folder;
}

// A pid that cannot be opened counts as ended. Otherwise the wait lasts at most 10 seconds, and a
// timeout gives false.
bool ProcessEnded(int pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;
  const bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// A file that cannot be opened gives an empty vector, which the caller has to check before
// indexing.
std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(BrowserPageSourceWindows, StartsTheBrowserAndSpeaksDevtoolsOverItsPipes) {
  for (const bool visible : {false, true}) {
    SCOPED_TRACE(visible ? "visible" : "headless");
    const fs::path folder = TestFolder(visible ? "visible" : "headless");
    const fs::path profile = folder / "profile";
    const fs::path record = folder / "record.txt";
    fs::create_directories(folder);
    BrowserOptions options;
    options.program = base::NarrowPath(FakeBrowser().wstring());
    options.profile_folder = base::NarrowPath(profile.wstring());
    options.visible = visible;
    options.extra_args = {"--record=" + base::NarrowPath(record.wstring())};
    options.command_wait = std::chrono::seconds(20);
    {
      // The source lives only in this block, so it is destroyed before the record is read and the
      // folder removed.
      BrowserPageSource source(options);
      // The stand-in answers every command, but not with a tab: the read goes as far as
      // the browser's answer, which shows that the connection reached it.
      base::Result<BrowserPage> read = source.ReadProductPage("http://127.0.0.1:9/item.htm");
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().code, base::ErrorCode::kDecode) << read.error().detail;
      EXPECT_EQ(source.availability(), Availability::kRunning) << source.cause();
      EXPECT_TRUE(fs::is_directory(profile)) << "the profile folder is made";
      // Taken before Shutdown, after which browser_pid() is -1. The check for a positive pid
      // matters: -1 would become 4294967295 in ProcessEnded, fail to open and pass as ended.
      const int pid = source.browser_pid();
      ASSERT_GT(pid, 0);
      source.Shutdown();
      EXPECT_TRUE(ProcessEnded(pid));
      EXPECT_EQ(source.browser_pid(), -1);
      // A read after Shutdown has to fail, not start a second browser.
      base::Result<BrowserPage> after = source.ReadProductPage("http://127.0.0.1:9/item.htm");
      ASSERT_FALSE(after.has_value());
      EXPECT_EQ(after.error().code, base::ErrorCode::kUnsupported);
    }
    const std::vector<std::string> lines = Lines(record);
    ASSERT_FALSE(lines.empty());
    // The record's first line is a JSON array of the command line's arguments; each later line is
    // a JSON object for one command received.
    const auto args = nlohmann::json::parse(lines[0]).get<std::vector<std::string>>();
    auto has = [&](const std::string& arg) {
      return std::find(args.begin(), args.end(), arg) != args.end();
    };
    EXPECT_TRUE(has("--remote-debugging-pipe"));
    EXPECT_TRUE(has("--user-data-dir=" + base::NarrowPath(profile.wstring())));
    // Checks both directions: the switch is present when visible is false and absent when it is
    // true.
    EXPECT_EQ(has("--headless=new"), !visible);
    EXPECT_EQ(args.back(), "about:blank");
    std::vector<std::string> methods;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      // A line without a method becomes an empty string, so it spoils the comparison below instead
      // of being dropped.
      methods.push_back(nlohmann::json::parse(lines[i]).value("method", ""));
    }
    // Compared whole and in order, so a missing, extra or repeated command fails the test.
    const std::vector<std::string> want = {"Browser.getVersion", "Browser.setDownloadBehavior",
                                           "Target.createTarget", "Browser.close"};
    EXPECT_EQ(methods, want);
    fs::remove_all(folder);
  }
}

TEST(BrowserPageSourceWindows, AProgramThatIsNoFileIsNotInstalled) {
  BrowserOptions options;
  // The backslashes make StartBrowser treat this as a path. A bare name would send it looking for
  // an installed browser, and the result would depend on the machine.
  options.program = "C:\\no such folder\\msedge.exe";
  BrowserPageSource source(options);
  base::Result<BrowserPage> read = source.ReadProductPage("http://127.0.0.1:9/item.htm");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().code, base::ErrorCode::kUnsupported);
  EXPECT_EQ(source.availability(), Availability::kNotInstalled);
  EXPECT_NE(source.cause().find("no browser"), std::string::npos) << source.cause();
}

}  // namespace
}  // namespace browser
