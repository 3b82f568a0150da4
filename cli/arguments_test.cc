#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ParseArguments, AcceptedForms) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string list, out, caption;
    int mode;
    bool has_caption, help;
  };
  const Row kRows[] = {
      {"defaults", {}, "", "", "", 0, false, false},
      {"every option with a separate value",
       {"--list", "jobs.txt", "--mode", "all", "--out", "pics", "--caption", "abc"},
       "jobs.txt",
       "pics",
       "abc",
       2,
       true,
       false},
      {"name=value form",
       {"--mode=desc", "--out=/tmp/x"},
       "",
       "/tmp/x",
       "",
       1,
       false,
       false},
      {"mode main", {"--mode", "main"}, "", "", "", 0, false, false},
      {"UTF-8 caption becomes GBK",
       {"--caption", "官网"},
       "",
       "",
       "\xB9\xD9\xCD\xF8",
       0,
       true,
       false},
      {"help", {"--help"}, "", "", "", 0, false, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    base::Result<cli::Arguments> parsed = cli::ParseArguments(row.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
    EXPECT_EQ(parsed->list, row.list);
    EXPECT_EQ(parsed->out, row.out);
    EXPECT_EQ(parsed->caption, row.caption);
    EXPECT_EQ(parsed->mode, row.mode);
    EXPECT_EQ(parsed->has_caption, row.has_caption);
    EXPECT_EQ(parsed->help, row.help);
  }
}

TEST(ParseArguments, RejectedForms) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string detail;
  };
  const Row kRows[] = {
      {"unknown option", {"--fast"}, "unknown argument: --fast"},
      {"a stray word", {"jobs.txt"}, "unknown argument: jobs.txt"},
      {"missing value", {"--list"}, "--list needs a value"},
      {"empty value", {"--out="}, "--out needs a value"},
      {"bad mode", {"--mode", "sku"}, "--mode must be main, desc or all, not sku"},
      {"caption that is not UTF-8",
       {"--caption", "\xB9\xD9"},
       "--caption must be UTF-8 text"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    base::Result<cli::Arguments> parsed = cli::ParseArguments(row.args);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().detail, row.detail);
  }
}
