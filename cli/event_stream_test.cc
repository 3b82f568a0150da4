#include "cli/event_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace cli {
namespace {

using namespace std::chrono_literals;

// Takes what it is given, fails with `error` when that is set, or holds every write
// until Abort, as a reader that stops reading would.
class FakeEventFile : public EventFile {
 public:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::string taken;
    bool stall = false;
    bool aborted = false;
    bool waiting = false;  // a write is held
    std::string error;
  };

  explicit FakeEventFile(std::shared_ptr<State> state) : state_(std::move(state)) {}

  base::Result<void> Write(std::string_view bytes) override {
    std::unique_lock lock(state_->mutex);
    if (!state_->error.empty()) return base::Fail(base::ErrorCode::kIo, state_->error);
    if (state_->stall) {
      state_->waiting = true;
      state_->changed.notify_all();
      state_->changed.wait(lock, [&] { return state_->aborted; });
      return base::Fail(base::ErrorCode::kIo, "abandoned");
    }
    state_->taken += bytes;
    return {};
  }

  void Abort() override {
    std::lock_guard lock(state_->mutex);
    state_->aborted = true;
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<State> state_;
};

harvest::ItemStarted Item(std::size_t line) {
  return {.line = line,
          .address = "http://h/item/" + std::to_string(line) + "/1.html",
          .item_id = std::to_string(line)};
}

TEST(EventStream, EveryEventIsWrittenWholeAndInOrder) {
  auto state = std::make_shared<FakeEventFile::State>();
  EventStream stream(std::make_unique<FakeEventFile>(state));
  stream.OnRunStart({.total = 2});
  stream.OnItemStart(Item(1));
  stream.OnRunEnd({.items = 2, .harvested = 1, .pictures = 3, .failed_pictures = 1});
  ASSERT_TRUE(stream.Finish());
  EXPECT_EQ(state->taken,
            "{\"event\":\"run-start\",\"total\":2}\n"
            "{\"event\":\"item-start\",\"line\":1,\"address\":\"http://h/item/1/1.html\","
            "\"id\":\"1\"}\n"
            "{\"event\":\"run-end\",\"items\":2,\"harvested\":1,\"pictures\":3,"
            "\"failed_pictures\":1}\n");
}

// A dry run's end says that it was one and what a run would do: its "harvested" counts
// products a run would harvest, with no picture stored.
TEST(EventStream, TheDryRunsEndSaysItWasOne) {
  auto state = std::make_shared<FakeEventFile::State>();
  EventStream stream(std::make_unique<FakeEventFile>(state));
  harvest::RunEnded end{.items = 2, .harvested = 1};
  end.dry_run = true;
  end.would_fetch = 5;
  end.would_keep = 2;
  end.would_copy = 1;
  stream.OnRunEnd(end);
  ASSERT_TRUE(stream.Finish());
  EXPECT_EQ(state->taken,
            "{\"event\":\"run-end\",\"items\":2,\"harvested\":1,\"pictures\":0,"
            "\"failed_pictures\":0,\"dry_run\":true,\"would_fetch\":5,\"would_keep\":2,"
            "\"would_copy\":1}\n");
}

// A full disk once left the events file empty, the run saying nothing.
TEST(EventStream, AFailedWriteFailsTheStreamWithItsCause) {
  auto state = std::make_shared<FakeEventFile::State>();
  state->error = "cannot write /dev/full: No space left on device";
  EventStream stream(std::make_unique<FakeEventFile>(state));
  stream.OnRunStart({.total = 1});
  stream.OnItemStart(Item(1));
  const base::Result<void> finished = stream.Finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().detail, state->error);
}

// A reader that stopped reading once held the whole run.
TEST(EventStream, AReaderThatStopsReadingNeverHoldsTheRun) {
  auto state = std::make_shared<FakeEventFile::State>();
  state->stall = true;
  EventStream stream(std::make_unique<FakeEventFile>(state), /*buffer_bytes=*/1000);
  stream.OnRunStart({.total = 1000});
  {
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->waiting; });
  }
  // Far more than the buffer holds, while the first write is held: each call returns.
  for (std::size_t line = 1; line <= 1000; ++line) stream.OnItemStart(Item(line));
  const base::Result<void> finished = stream.Finish(0ms);
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().detail,
            "the events' reader fell more than 1000 bytes behind");
}

TEST(EventStream, FinishGivesUpOnAReaderThatTakesNothingAtTheEnd) {
  auto state = std::make_shared<FakeEventFile::State>();
  state->stall = true;
  EventStream stream(std::make_unique<FakeEventFile>(state));
  stream.OnRunStart({.total = 1});
  const base::Result<void> finished = stream.Finish(0ms);
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().detail,
            "the events' reader took nothing for 0 ms at the end of the run");
}

}  // namespace
}  // namespace cli
