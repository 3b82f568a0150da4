/*
 * Runs FindProgram over a table of names and search paths written for a POSIX system, with ':'
 * between folders and real programs such as /bin/sh.
 */
#include "base/find_program.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(FindProgram, Cases) {
  struct Row {
    const char* name;
    std::string program, path, want;
  };
  const Row kRows[] = {
      {"found in the second folder", "sh", "/nonexistent:/bin", "/bin/sh"},
      {"not in any folder", "no-such-program-velmar", "/bin:/usr/bin", ""},
      {"relative and empty folders are never searched", "sh", "bin::.", ""},
      {"a path is taken as it is when executable", "/bin/sh", "", "/bin/sh"},
      {"a path that is not executable", "/etc/passwd", "/etc", ""},
      {"a folder is not a program", "bin", "/", ""},
      {"an empty name", "", "/bin", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(base::FindProgram(row.program, row.path), row.want);
  }
}

}  // namespace
}  // namespace base
