// The browser's child-process seam on Windows, with velmar-fake-devtools-browser in the
// browser's place: the two pipes arrive as its descriptors 3 and 4, its arguments as
// given, and the job ends it with its owner.
#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "browser/windows_child.h"

namespace browser {
namespace {

// The stand-in lies beside this test's executable.
std::wstring FakeBrowser() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder + L"velmar-fake-devtools-browser.exe";
}

std::string Utf8(const std::wstring& wide) {
  std::string text(wide.size() * 3, '\0');
  text.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                  text.data(), static_cast<int>(text.size()), nullptr,
                                  nullptr));
  return text;
}

TEST(WindowsChild, SpeaksOverDescriptors3And4AndEndsAtTheEndOfItsInput) {
  const std::vector<std::wstring> args = {L"--remote-debugging-pipe", L"a b", L"say \"hi\"",
                                          L"C:\\folder with space\\", L""};
  auto child = WindowsChild::Start({.program = FakeBrowser(), .args = args});
  ASSERT_TRUE(child.has_value()) << child.error().detail;
  // Two messages in one write come back as two answers, in order.
  ASSERT_TRUE(child->Write(std::string(R"({"id":1,"method":"Browser.getVersion"})") + '\0' +
                           R"({"id":2,"method":"Target.createTarget"})" + '\0'));
  std::vector<std::string> want_args;
  for (const std::wstring& arg : args) want_args.push_back(Utf8(arg));
  for (const auto& [id, method] : {std::pair{1, "Browser.getVersion"},
                                   std::pair{2, "Target.createTarget"}}) {
    auto message = child->ReadMessage();
    ASSERT_TRUE(message.has_value()) << message.error().detail;
    const nlohmann::json answer = nlohmann::json::parse(*message);
    EXPECT_EQ(answer["id"], id);
    EXPECT_EQ(answer["result"]["method"], method);
    EXPECT_EQ(answer["result"]["args"].get<std::vector<std::string>>(), want_args)
        << "the command line reads back as the arguments given";
  }
  child->CloseWriting();
  EXPECT_TRUE(child->WaitForEnd(std::chrono::seconds(20)));
  auto after = child->ReadMessage();
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().code, base::ErrorCode::kNetwork);
}

TEST(WindowsChild, TheJobEndsAChildThatWouldNotEndWithItsOwner) {
  std::optional<WindowsChild> child;
  {
    auto started = WindowsChild::Start({.program = FakeBrowser(), .args = {L"--linger"}});
    ASSERT_TRUE(started.has_value()) << started.error().detail;
    child.emplace(std::move(*started));
  }
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, child->pid());
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(child->Write(std::string(R"({"id":7,"method":"Browser.close"})") + '\0'));
  ASSERT_TRUE(child->ReadMessage().has_value()) << "it runs and answers";
  child->CloseWriting();
  child.reset();
  EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0)
      << "the job's last handle closed with its owner";
  CloseHandle(process);
}

TEST(WindowsChild, AProgramThatIsNotThereCannotStart) {
  auto child = WindowsChild::Start({.program = L"C:\\no\\such\\browser.exe"});
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error().code, base::ErrorCode::kUnsupported);
}

TEST(WindowsCommandLine, QuotesAsTheRuntimeReadsBack) {
  struct Row {
    std::vector<std::wstring> args;
    std::wstring want;
  };
  const Row rows[] = {
      {{L"--headless"}, L"p.exe --headless"},
      {{L"--user-data-dir=C:\\A B\\"}, L"p.exe \"--user-data-dir=C:\\A B\\\\\""},
      {{L"a\\\"b"}, L"p.exe \"a\\\\\\\"b\""},
      {{L""}, L"p.exe \"\""},
      {{L"a\\b"}, L"p.exe a\\b"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(WindowsCommandLine(L"p.exe", row.args), row.want);
  }
}

// Wine has neither browser installed, so the App Paths entry made here is the one found.
TEST(FindWindowsBrowser, TakesTheAppPathsEntryThatNamesAFile) {
  if (!FindWindowsBrowser().empty()) GTEST_SKIP() << "a browser is installed here";
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring fake = std::wstring(temp) + L"velmar-find-browser-chrome.exe";
  const wchar_t key[] =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";
  auto set_entry = [&](const std::wstring& value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, nullptr, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  };
  set_entry(L"\"" + fake + L"\"");
  EXPECT_EQ(FindWindowsBrowser(), L"") << "the entry names no file yet";
  const HANDLE file = CreateFileW(fake.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(FindWindowsBrowser(), fake) << "quoted in the registry, found without quotes";
  RegDeleteKeyW(HKEY_CURRENT_USER, key);
  DeleteFileW(fake.c_str());
}

}  // namespace
}  // namespace browser
