/*
 * Holds IsDone to a table of outcomes and feeds one RunTally a small made-up run whose sums are
 * known beforehand. The run is counted in the order a real one would send it: a start, five ended
 * products, then eleven picture events. Some counters are then read from the tally itself and the
 * others through EndOf, so the copying into the end event is tested along with the counting.
 */
#include "harvest/run_tally.h"

#include <gtest/gtest.h>

using harvest::ItemOutcome;

TEST(IsDone, OnlyHarvestedAndSkippedProductsAreDone) {
  struct Row {
    ItemOutcome outcome;
    bool want;
  };
  const Row kRows[] = {
      {ItemOutcome::kHarvested, true}, {ItemOutcome::kSkipped, true},
      {ItemOutcome::kPartial, false},  {ItemOutcome::kInvalid, false},
      {ItemOutcome::kFailed, false},   {ItemOutcome::kBlocked, false},
      {ItemOutcome::kNotFound, false}, {ItemOutcome::kUnrecognised, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(harvest::OutcomeName(row.outcome)));
    EXPECT_EQ(harvest::IsDone(row.outcome), row.want);
  }
}

TEST(RunTally, CountsARunsEventsForItsEnd) {
  harvest::RunTally tally;
  // One more than the five products that end below, so that total and items cannot be mistaken for
  // each other.
  tally.Count(harvest::RunStarted{.total = 6});
  // Harvested and skipped make done 2; the partial and the two blocked ones are the rest, so
  // not_done() is 5 - 2 = 3.
  for (ItemOutcome outcome :
       {ItemOutcome::kHarvested, ItemOutcome::kSkipped, ItemOutcome::kPartial,
        ItemOutcome::kBlocked, ItemOutcome::kBlocked}) {
    harvest::ItemEnded ended;
    ended.outcome = outcome;
    tally.Count(ended);
  }
  harvest::PictureDone stored;
  stored.stored = true;
  // Left at its defaults: a picture neither stored, listed nor skipped counts as failed.
  harvest::PictureDone failed;
  harvest::PictureDone listed;
  listed.dry_run = true;
  harvest::PictureDone listed_kept = listed;
  listed_kept.kept = true;
  harvest::PictureDone left_out;
  left_out.kind = harvest::PictureKind::kVideo;
  left_out.skipped = true;
  harvest::PictureDone video = stored;
  video.kind = harvest::PictureKind::kVideo;
  harvest::PictureDone video_failed = failed;
  video_failed.kind = harvest::PictureKind::kVideo;
  for (const harvest::PictureDone* picture :
       {&stored, &stored, &failed, &listed, &listed, &listed_kept, &left_out, &video,
        &video, &video, &video_failed})
    tally.Count(*picture);

  EXPECT_EQ(tally.total, 6u);
  EXPECT_EQ(tally.items, 5u);
  EXPECT_EQ(tally.done, 2u);
  EXPECT_EQ(tally.not_done(), 3u);
  harvest::RunEnded given;
  // Both fields are set beforehand because EndOf has to hand them back unchanged beside the counts
  // it fills in.
  given.csv_file = base::SystemPath::FromNative("run.csv");
  given.interrupted = true;
  const harvest::RunEnded end = tally.EndOf(given);
  EXPECT_EQ(end.items, 5u);
  EXPECT_EQ(end.harvested, 1u);
  EXPECT_EQ(end.skipped, 1u);
  EXPECT_EQ(end.blocked, 2u);
  EXPECT_EQ(end.pictures, 2u) << "a dry run's listed picture counts neither way";
  EXPECT_EQ(end.failed_pictures, 1u) << "a video is no picture";
  EXPECT_EQ(end.videos, 3u);
  EXPECT_EQ(end.failed_videos, 1u) << "a video left out is no failure";
  EXPECT_EQ(end.would_fetch, 2u);
  EXPECT_EQ(end.would_keep, 1u);
  EXPECT_EQ(end.csv_file.native(), "run.csv");
  EXPECT_TRUE(end.interrupted);
}
