#include "cli/request_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/run_log.h"

// A dry run's list shares stdout with the run log, which pool threads write at the same
// time: each picture's line must reach the log's writer as one text, or the two cut
// into each other ("line [第10行] DownLoading_Main_ 1 …\n9: main 1: would keep …").
TEST(DryRunList, EachPictureIsOneTextOfTheLogsWriter) {
  struct Row {
    const char* name;
    harvest::PictureDone picture;
    std::vector<std::string> want;
  };
  const auto picture = [](bool dry_run, bool kept, const char* copy_of) {
    harvest::PictureDone done;
    done.line = 9;
    done.kind = harvest::PictureKind::kMain;
    done.number = 2;
    done.address = "http://127.0.0.1:1/img/main-2.jpg";
    done.file = base::SystemPath::FromUtf8("/out/1/[A]Main_002.jpg");
    done.dry_run = dry_run;
    done.kept = kept;
    done.copy_of = base::SystemPath::FromUtf8(copy_of);
    return done;
  };
  const Row kRows[] = {
      {"would fetch",
       picture(true, false, ""),
       {"line 9: main 2: would fetch http://127.0.0.1:1/img/main-2.jpg -> "
        "/out/1/[A]Main_002.jpg"}},
      {"would keep",
       picture(true, true, ""),
       {"line 9: main 2: would keep http://127.0.0.1:1/img/main-2.jpg -> "
        "/out/1/[A]Main_002.jpg"}},
      {"would copy",
       picture(true, false, "/out/1/[A]Main_001.jpg"),
       {"line 9: main 2: would copy /out/1/[A]Main_001.jpg -> /out/1/[A]Main_002.jpg"}},
      {"a picture of a real run is not listed", picture(false, false, ""), {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto log = std::make_shared<base::MemoryRunLog>();
    cli::DryRunList list(log);
    list.OnPicture(row.picture);
    EXPECT_EQ(log->Lines(), row.want);
  }
}
