/*
 * Runs the picture file calls against real files where the outcome depends on POSIX modes and
 * pipes. The fixture gives each test a new folder and deletes it afterwards. File names are joined
 * to dir_ without a separator, so dir_ has to end in one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "imaging/picture_file.h"
#include "tests/fixtures/temp_folder.h"

// Permission bits and named pipes: what only POSIX systems have.
namespace imaging {
namespace {

class PictureFilePosix : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::MakeTempFolderForTest("picture_file_");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
};

TEST_F(PictureFilePosix, ReplaceKeepsThePermissionBits) {
  std::ofstream(dir_ + "a.jpg") << "old";
  // The mode is set explicitly so that the umask has no say in it, and 0640 differs from the 0644
  // a new file commonly gets.
  ASSERT_EQ(::chmod((dir_ + "a.jpg").c_str(), 0640), 0);
  ASSERT_TRUE(ReplacePictureFile(dir_ + "a.jpg", "new").has_value());
  struct stat info;
  ASSERT_EQ(::stat((dir_ + "a.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(PictureFilePosix, NamedPipeIsRefusedWithoutWaitingForAWriter) {
  const std::string pipe = dir_ + "pipe.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The read runs on its own thread, so a blocked open becomes a failure after two minutes instead
  // of a hang.
  std::future<base::Result<std::string>> read =
      std::async(std::launch::async, [&pipe] { return ReadPictureFile(pipe); });
  if (read.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    ADD_FAILURE() << "the read waits for a writer";
    // A writer lets the blocked open return, so that the test ends.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open fails when no reader is there, so there may be nothing to close.
    if (writer >= 0) ::close(writer);
  }
  const base::Result<std::string> got = read.get();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code, base::ErrorCode::kIo);
}

}  // namespace
}  // namespace imaging
