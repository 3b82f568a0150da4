/*
 * Checks both string rules through tables of named rows, with SCOPED_TRACE putting the row's name
 * into a failure message.
 */
#include "app/error_box.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ErrorBoxText, FullStopUnlessTheLastCharacterSortsAtOrBelowIt) {
  struct Row {
    const char* name;
    const char* detail;
    const char* want;
  };
  // The rows sit on both sides of the full stop (0x2E): blank, '!', '"' and ')' sort below it and
  // are left alone, while '/', the very next code, digits, letters and Chinese characters sort
  // above it and get a stop.
  const Row kRows[] = {
      {"a letter gets a stop", "Cannot create file \"/a/web.txt\". Is a directory",
       "Cannot create file \"/a/web.txt\". Is a directory."},
      {"a stop stays single", "Done.", "Done."},
      {"an exclamation mark sorts below the stop", "Oops!", "Oops!"},
      {"a closing quote sorts below the stop", "Cannot open \"x\"", "Cannot open \"x\""},
      {"a closing bracket sorts below the stop", "failed (2)", "failed (2)"},
      {"a trailing blank sorts below the stop", "text ", "text "},
      {"a slash sorts above the stop", "/tmp/", "/tmp/."},
      {"a digit sorts above the stop", "error 2", "error 2."},
      {"a Chinese character sorts above the stop", "无法创建", "无法创建."},
      {"an empty text stays empty", "", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(row.detail)), QString::fromUtf8(row.want));
  }
}

TEST(ApplicationTitle, FileNameUpToItsFirstDotLoweredAfterItsFirstLetter) {
  struct Row {
    const char* name;
    const char* path;
    const char* want;
  };
  // The dotted folder shows that the path is cut at its last '/' before the first '.' is looked
  // for: the other order would turn "/home/a.b/velmar" into "a". In ".hidden" the first dot is at
  // index 0, so nothing is left.
  const Row kRows[] = {
      {"the installed program", "/opt/velmar/velmar", "velmar"},
      {"letters after the first are lowered", "/usr/bin/VELMAR", "Velmar"},
      {"everything from the first dot goes", "/x/Velmar.app.bin", "Velmar"},
      {"dots in folders do not count", "/home/a.b/velmar", "velmar"},
      {"the first letter keeps its case", "app_test", "app_test"},
      {"a name that starts with a dot", "/x/.hidden", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ApplicationTitle(QString::fromUtf8(row.path)), QString::fromUtf8(row.want));
  }
}

}  // namespace
}  // namespace app
