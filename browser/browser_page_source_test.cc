/*
 * Runs ProfileFolderFor over a table of environment values and compares each returned path
 * exactly. A null entry stands for a variable that is not set, and an empty result means that no
 * folder could be named.
 */
#include "browser/browser_page_source.h"

#include <gtest/gtest.h>

namespace browser {
namespace {

TEST(ProfileFolderFor, Cases) {
  struct Row {
    const char* name;
    const char* xdg;
    const char* home;
    std::string want;
  };
  const Row kRows[] = {
      {"XDG_DATA_HOME wins", "/data/x", "/home/u", "/data/x/velmar/browser-profile"},
      {"its trailing slash is dropped", "/data/x/", "/home/u", "/data/x/velmar/browser-profile"},
      {"a relative XDG_DATA_HOME is ignored", "rel", "/home/u",
       "/home/u/.local/share/velmar/browser-profile"},
      {"unset: HOME's .local/share", nullptr, "/home/u",
       "/home/u/.local/share/velmar/browser-profile"},
      {"neither", nullptr, nullptr, ""},
      {"a relative HOME gives nothing", nullptr, "home", ""},
  };
  for (const Row& row : kRows) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the trace is what tells which row failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ProfileFolderFor(row.xdg, row.home), row.want);
  }
}

}  // namespace
}  // namespace browser
