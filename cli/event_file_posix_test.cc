#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "cli/event_file.h"
#include "tests/fixtures/temp_folder.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

class EventFilePosix : public testing::Test {
 protected:
  void SetUp() override {
    fifo_ = (folder_ / "events.fifo").string();
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }
  testing_support::TempFolder temp_folder_{"event_file_"};
  fs::path folder_ = temp_folder_.path();
  std::string fifo_;
};

// Opening a FIFO that nobody reads once waited for ever, before any work.
TEST_F(EventFilePosix, AFifoWithoutAReaderFailsAtOnce) {
  base::Result<std::unique_ptr<EventFile>> file = OpenEventFile(fifo_);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().detail, "cannot write " + fifo_ + ": no process reads it");
}

TEST_F(EventFilePosix, AFullDiskIsAWriteError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  base::Result<std::unique_ptr<EventFile>> file = OpenEventFile("/dev/full");
  ASSERT_TRUE(file) << file.error().detail;
  const base::Result<void> written = (*file)->Write("{}\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().detail, "cannot write /dev/full: No space left on device");
}

TEST_F(EventFilePosix, AWriteToAReaderThatStoppedReadingEndsOnAbort) {
  const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  base::Result<std::unique_ptr<EventFile>> file = OpenEventFile(fifo_);
  ASSERT_TRUE(file) << file.error().detail;
  // More than any pipe buffers; the reader takes none of it.
  const std::string lines(8 << 20, '\n');
  std::thread abort([&] {
    // The write is held once the pipe is full: poll the reader's end for that.
    while (true) {
      int queued = 0;
      if (ioctl(reader, FIONREAD, &queued) == 0 && queued >= 4096) break;
      std::this_thread::yield();
    }
    (*file)->Abort();
  });
  const base::Result<void> written = (*file)->Write(lines);
  abort.join();
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().detail, "abandoned");
  close(reader);
}

TEST_F(EventFilePosix, AReaderThatGoesAwayIsAWriteErrorNotASignal) {
  const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  base::Result<std::unique_ptr<EventFile>> file = OpenEventFile(fifo_);
  ASSERT_TRUE(file) << file.error().detail;
  close(reader);
  const base::Result<void> written = (*file)->Write("{}\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().detail, "cannot write " + fifo_ + ": Broken pipe");
}

}  // namespace
}  // namespace cli
