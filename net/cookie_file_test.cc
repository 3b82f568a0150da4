#include "net/cookie_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace net {
namespace {

TEST(CountCookieFileEntries, CountsTheLinesCurlReadsAsCookies) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t want;
  };
  const Row kRows[] = {
      {"a browser's export",
       "# Netscape HTTP Cookie File\n# https://curl.se/docs/http-cookies.html\n\n"
       ".aliexpress.com\tTRUE\t/\tTRUE\t1798761600\tx5sec\tabc\n"
       "#HttpOnly_.aliexpress.com\tTRUE\t/\tFALSE\t0\txman_t\tdef\n",
       2},
      {"Windows line ends", ".a.com\tTRUE\t/\tFALSE\t0\tn\tv\r\n", 1},
      {"an empty value still has seven fields", ".a.com\tTRUE\t/\tFALSE\t0\tn\t\n", 1},
      {"blanks instead of tabs", ".a.com TRUE / FALSE 0 n v\n", 0},
      {"an empty file", "", 0},
      {"the last line without a line end", ".a.com\tTRUE\t/\tFALSE\t0\tn\tv", 1},
  };
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("velmar_cookie_count_" + std::to_string(::getpid()) + ".txt");
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::ofstream(file, std::ios::binary) << row.text;
    const base::Result<std::size_t> entries = CountCookieFileEntries(file.string());
    ASSERT_TRUE(entries.has_value()) << entries.error().detail;
    EXPECT_EQ(*entries, row.want);
  }
  std::filesystem::remove(file);
}

TEST(CountCookieFileEntries, AFileThatCannotBeOpenedFails) {
  for (const std::string& path :
       {std::string("/nonexistent/cookies.txt"), std::string("")}) {
    SCOPED_TRACE(path);
    const base::Result<std::size_t> entries = CountCookieFileEntries(path);
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error().code, base::ErrorCode::kIo);
  }
}

}  // namespace
}  // namespace net
