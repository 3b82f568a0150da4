// The product record against what else may stand at its place in a product's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/system_path.h"
#include "harvest/product_record.h"
#include "tests/file_bytes.h"

namespace fs = std::filesystem;

namespace {

// Each row puts something other than a regular file where the record belongs. Reading must then
// fail with kIo, and writing must put a regular file in its place.
TEST(ProductRecord, WhatIsNoRegularFileIsPassedOverAndReplaced) {
  const fs::path root =
      fs::temp_directory_path() / ("product_record_kinds_" + std::to_string(getpid()));
  // Process ids are reused, so a folder left by a run that died before its cleanup may already
  // stand here.
  fs::remove_all(root);
  const harvest::ProductRecord record{.address = "https://www.aliexpress.com/item/1.html",
                                      .time = "2026-12-19T16:13:36Z",
                                      .mode = "0",
                                      .caption_fingerprint = "x",
                                      .outcome = "harvested",
                                      .cause = "",
                                      .pictures = {}};
  const std::string elsewhere_json = harvest::FormatProductRecord(record);
  fs::create_directories(root / "elsewhere");
  testing_support::WriteFile(root / "elsewhere" / "record.json", elsewhere_json);
  struct Row {
    const char* name;
    void (*make)(const fs::path& record, const fs::path& root);
  };
  const Row kRows[] = {
      {"a named pipe, never waited on",
       [](const fs::path& at, const fs::path&) {
         // A plain open for reading would block until some writer opens the pipe, and none does,
         // so such a read would hang here. A failed ASSERT_EQ leaves only this lambda; the loop
         // goes on.
         ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
       }},
      {"a link to a record elsewhere, never followed",
       [](const fs::path& at, const fs::path& root) {
         // The target is a well-formed record, so a read that followed the link would succeed and
         // be caught by the ASSERT_FALSE below.
         fs::create_symlink(root / "elsewhere" / "record.json", at);
       }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = root / "product";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path at = folder / harvest::kProductRecordName;
    row.make(at, root);
    const base::SystemPath dir = base::SystemPath::FromFs(folder) + "/";
    const base::Result<harvest::ProductRecord> read = harvest::ReadProductRecord(dir);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, base::ErrorCode::kIo);

    ASSERT_TRUE(harvest::WriteProductRecord(dir, record));
    // symlink_status looks at the link itself; status would follow it and report a regular file
    // even if the link were still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at))) << "replaced by a record";
    EXPECT_EQ(harvest::ReadProductRecord(dir).value().outcome, "harvested");
    EXPECT_EQ(testing_support::ReadFile(root / "elsewhere" / "record.json"),
              elsewhere_json);
  }
  fs::remove_all(root);
}

}  // namespace
