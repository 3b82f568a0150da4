#include "app/run_progress.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <thread>
#include <vector>

namespace app {
namespace {

harvest::PictureDone Picture(bool stored) {
  harvest::PictureDone picture;
  picture.stored = stored;
  return picture;
}

harvest::ItemEnded Ended(harvest::ItemOutcome outcome) {
  harvest::ItemEnded ended;
  ended.outcome = outcome;
  return ended;
}

harvest::RunEnded Totals(std::size_t items, std::size_t harvested, std::size_t pictures) {
  harvest::RunEnded totals;
  totals.items = items;
  totals.harvested = harvested;
  totals.pictures = pictures;
  return totals;
}

TEST(RunProgress, CountsProductsEndedPicturesStoredAndProductsNotHarvested) {
  QStringList shown;
  RunProgress progress([&](const QString& text) { shown << text; });
  progress.OnRunStart({.total = 4});
  progress.OnPicture(Picture(true));
  progress.OnPicture(Picture(false));
  progress.OnPicture(Picture(true));
  progress.OnItemEnd(Ended(harvest::ItemOutcome::kPartial));
  progress.OnItemEnd(Ended(harvest::ItemOutcome::kHarvested));
  progress.OnItemEnd(Ended(harvest::ItemOutcome::kInvalid));
  progress.OnPicture(Picture(true));
  progress.OnItemEnd(Ended(harvest::ItemOutcome::kFailed));
  // The run's own totals are not what the panel counts from.
  progress.OnRunEnd(Totals(99, 99, 99));
  const QStringList want = {
      QString::fromUtf8("0/4 · 0 张图片"),
      QString::fromUtf8("0/4 · 1 张图片"),
      // A failed picture changes nothing shown.
      QString::fromUtf8("0/4 · 2 张图片"),
      QString::fromUtf8("1/4 · 2 张图片"),
      QString::fromUtf8("2/4 · 2 张图片"),
      QString::fromUtf8("3/4 · 2 张图片"),
      QString::fromUtf8("3/4 · 3 张图片"),
      QString::fromUtf8("4/4 · 3 张图片"),
      QString::fromUtf8("完成 4/4 · 3 张 · 3 失败"),
  };
  EXPECT_EQ(shown, want);
}

// Stop: the products it ended, and those it never started, are not counted as failed.
TEST(RunProgress, AStoppedRunCountsWhatTheStopEndedApart) {
  QStringList shown;
  RunProgress progress([&](const QString& text) { shown << text; });
  progress.OnRunStart({.total = 10});
  progress.OnPicture(Picture(true));
  progress.OnItemEnd(Ended(harvest::ItemOutcome::kHarvested));
  progress.OnItemEnd(Ended(harvest::ItemOutcome::kFailed));
  for (int n = 0; n < 3; ++n) {
    harvest::ItemEnded stopped = Ended(harvest::ItemOutcome::kFailed);
    stopped.cause_code = base::Cause::kStopped;
    progress.OnItemEnd(stopped);
  }
  harvest::RunEnded end;
  end.interrupted = true;
  progress.OnRunEnd(end);
  EXPECT_EQ(shown.back(),
            QString::fromUtf8("已停止 5/10 · 1 张 · 1 失败 · 8 个没有采完"));
}

// A video is no picture: the panel counts it apart, and only once the run has one.
TEST(RunProgress, VideosAreCountedApartFromPictures) {
  QStringList shown;
  RunProgress progress([&](const QString& text) { shown << text; });
  progress.OnRunStart({.total = 2});
  progress.OnPicture(Picture(true));
  harvest::PictureDone video = Picture(true);
  video.kind = harvest::PictureKind::kVideo;
  progress.OnPicture(video);
  progress.OnItemEnd(Ended(harvest::ItemOutcome::kHarvested));
  progress.OnPicture(Picture(true));
  progress.OnItemEnd(Ended(harvest::ItemOutcome::kHarvested));
  progress.OnRunEnd({});
  const QStringList want = {
      QString::fromUtf8("0/2 · 0 张图片"),
      QString::fromUtf8("0/2 · 1 张图片"),
      QString::fromUtf8("0/2 · 1 张图片 · 1 个视频"),
      QString::fromUtf8("1/2 · 1 张图片 · 1 个视频"),
      QString::fromUtf8("1/2 · 2 张图片 · 1 个视频"),
      QString::fromUtf8("2/2 · 2 张图片 · 1 个视频"),
      QString::fromUtf8("完成 2/2 · 2 张 · 1 个视频 · 0 失败"),
  };
  EXPECT_EQ(shown, want);
}

TEST(RunProgress, AnEmptyJobListEndsAtOnce) {
  QStringList shown;
  RunProgress progress([&](const QString& text) { shown << text; });
  progress.OnRunStart({.total = 0});
  progress.OnRunEnd({});
  EXPECT_EQ(shown, (QStringList{QString::fromUtf8("0/0 · 0 张图片"),
                                QString::fromUtf8("完成 0/0 · 0 张 · 0 失败")}));
}

// Items end on several pool threads at once: no count is lost, and the texts come out
// in the order of the counts, so the last one shown before the end is the full count.
TEST(RunProgress, EventsFromManyThreadsAreCountedOnceEachAndShownInOrder) {
  constexpr int kThreads = 8;
  constexpr int kItemsEach = 200;
  QStringList shown;
  RunProgress progress([&](const QString& text) { shown << text; });
  progress.OnRunStart({.total = kThreads * kItemsEach});
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kItemsEach; ++i) {
        progress.OnPicture(Picture(true));
        progress.OnItemEnd(Ended(harvest::ItemOutcome::kHarvested));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  progress.OnRunEnd({});
  ASSERT_EQ(shown.size(), 1 + 2 * kThreads * kItemsEach + 1);
  EXPECT_EQ(shown[shown.size() - 2], QString::fromUtf8("1600/1600 · 1600 张图片"));
  EXPECT_EQ(shown.back(), QString::fromUtf8("完成 1600/1600 · 1600 张 · 0 失败"));
  // Shown in order: the products-ended count never goes down from one text to the next.
  int last_ended = -1;
  for (const QString& text : shown.mid(0, shown.size() - 1)) {
    const int ended = text.section(u'/', 0, 0).toInt();
    ASSERT_GE(ended, last_ended) << text.toStdString();
    last_ended = ended;
  }
}

}  // namespace
}  // namespace app
