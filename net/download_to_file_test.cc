#include "net/download_to_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/fixtures/picture_script.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/fixtures/temp_folder.h"

namespace net {
namespace {

namespace fs = std::filesystem;
using base::ErrorCode;

using testing_support::ReadFile;
using testing_support::WriteFile;

// A fresh folder per test, removed afterwards.
class DownloadToFileTest : public testing::Test {
 protected:
  // Names in the folder, so a test can see that no temporary file stayed behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::TempFolder temp_folder_{"net_download_"};
  fs::path folder_ = temp_folder_.path();
};

// The empty body is a success too: the old picture is replaced by a file of zero bytes.
TEST_F(DownloadToFileTest, StoresWholeBodies) {
  ScriptedServer server(PictureScript());
  struct Row {
    const char* name;
    const char* target;
    bool existing;
    std::string want;
  };
  const Row kRows[] = {
      {"a new file", "/pic.jpg", false, TestPicture()},
      {"an existing file replaced", "/pic.jpg", true, TestPicture()},
      {"a redirect followed", "/moved.jpg", true, TestPicture()},
      {"an empty 2xx body", "/empty", true, ""},
      {"a blank in the address goes out as %20", "/my pic.jpg", false, TestPicture()},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const fs::path path = folder_ / "[A]Main_001.jpg";
    // The rows share one path, so the file stored by the row before has to go, or "a new file"
    // would not be new.
    fs::remove(path);
    if (row.existing) WriteFile(path, "old picture");
    EXPECT_TRUE(DownloadToFile(server.Url(row.target), path.string()));
    EXPECT_EQ(ReadFile(path), row.want);
    EXPECT_EQ(Names(), std::vector<std::string>{"[A]Main_001.jpg"});
  }
}

TEST_F(DownloadToFileTest, FailuresLeaveAnExistingFileAlone) {
  ScriptedServer server(PictureScript());
  struct Row {
    const char* name;
    std::string url;
    ErrorCode code;
  };
  const Row kRows[] = {
      {"404", server.Url("/missing.jpg"), ErrorCode::kHttpStatus},
      {"500", server.Url("/error.jpg"), ErrorCode::kHttpStatus},
      {"a body cut short", server.Url("/cut.jpg"), ErrorCode::kNetwork},
      {"over 256 MiB announced", server.Url("/huge.jpg"), ErrorCode::kTooLarge},
      {"a redirect to file:", server.Url("/to-file"), ErrorCode::kUnsupported},
      {"a Location holding a control byte", server.Url("/injected"),
       ErrorCode::kInvalidArgument},
      {"file:", "file:///etc/passwd", ErrorCode::kUnsupported},
      {"ftp:", "ftp://127.0.0.1/pic.jpg", ErrorCode::kUnsupported},
      {"no scheme", "127.0.0.1/pic.jpg", ErrorCode::kUnsupported},
  };
  const fs::path path = folder_ / "[B]SKU_001.jpg";
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Written again for each row, so damage done by one row cannot be blamed on the next.
    WriteFile(path, "old picture");
    {
      // The block ends the life of the uncommitted replacement before the folder is listed below;
      // its temporary file must be gone by then.
      base::Result<base::FileReplacement> file =
          base::FileReplacement::Begin(path.string());
      ASSERT_TRUE(file.has_value());
      const base::Result<void> done = DownloadInto(row.url, *file);
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error().code, row.code) << done.error().detail;
    }
    // The same address again through the whole path, which reports only false but must also clean
    // up after itself.
    EXPECT_FALSE(DownloadToFile(row.url, path.string()));
    EXPECT_EQ(ReadFile(path), "old picture");
    EXPECT_EQ(Names(), std::vector<std::string>{"[B]SKU_001.jpg"});
  }
}

TEST_F(DownloadToFileTest, FailureCreatesNoFile) {
  ScriptedServer server(PictureScript());
  EXPECT_FALSE(DownloadToFile(server.Url("/missing.jpg"), (folder_ / "a.jpg").string()));
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

// DownloadToFile begins the replacement before it starts the transfer, so a folder that does not
// exist ends the call with the server untouched.
TEST_F(DownloadToFileTest, MissingFolderFailsBeforeAnyConnection) {
  ScriptedServer server(PictureScript());
  EXPECT_FALSE(
      DownloadToFile(server.Url("/pic.jpg"), (folder_ / "no" / "a.jpg").string()));
  EXPECT_EQ(server.Connections(), 0);
}

// Eight threads store five files each through the one shared loop. The names, such as "3_1.jpg",
// are distinct, so no two threads write to the same path.
TEST_F(DownloadToFileTest, ConcurrentDownloads) {
  ScriptedServer server(PictureScript());
  constexpr int kThreads = 8;
  constexpr int kFiles = 5;
  std::vector<std::thread> threads;
  // A slot per thread, counted without a lock and read after the joins.
  std::vector<int> failed(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int f = 0; f < kFiles; ++f) {
        const fs::path path =
            folder_ / (std::to_string(t) + "_" + std::to_string(f) + ".jpg");
        // Odd files take the redirect and even ones the direct address, so both kinds of transfer
        // run at the same time.
        if (!DownloadToFile(server.Url(f % 2 ? "/moved.jpg" : "/pic.jpg"), path.string()))
          ++failed[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed, std::vector<int>(kThreads, 0));
  // 8 times 5 is 40 names: a leftover temporary file would raise the count, a lost download lower
  // it.
  EXPECT_EQ(Names().size(), std::size_t{kThreads * kFiles});
  for (const std::string& name : Names())
    EXPECT_EQ(ReadFile(folder_ / name), TestPicture()) << name;
}

}  // namespace
}  // namespace net
