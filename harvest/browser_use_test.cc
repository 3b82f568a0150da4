/*
 * Checks that the setting's names survive a round trip while near misses are refused, then runs
 * pairs of setting and plain-fetch outcome through both decisions.
 */
#include "harvest/browser_use.h"

#include <gtest/gtest.h>

namespace harvest {
namespace {

TEST(ParseBrowserUse, NamesRoundTripAndNothingElseParses) {
  for (BrowserUse use :
       {BrowserUse::kAuto, BrowserUse::kNever, BrowserUse::kAlways, BrowserUse::kVisible}) {
    EXPECT_EQ(ParseBrowserUse(BrowserUseName(use)), use);
  }
  // Letter case and a space at either end each make a name fail, as does the empty text.
  for (const char* text : {"", "Auto", "ALWAYS", " never", "visible ", "yes", "headless"}) {
    SCOPED_TRACE(text);
    // An optional is true when it holds a value, so even kAuto, whose number is 0, would count as
    // parsed here.
    EXPECT_FALSE(ParseBrowserUse(text));
  }
}

TEST(LoadInBrowser, Cases) {
  struct Row {
    const char* name;
    BrowserUse use;
    PlainPage plain;
    bool plain_first, browser;
  };
  // The last two columns are the expected FetchPlainFirst and LoadInBrowser; the first depends on
  // the setting alone.
  const Row kRows[] = {
      {"auto: the shell goes to the browser", BrowserUse::kAuto, PlainPage::kShell, true, true},
      {"auto: a robot check goes to the browser", BrowserUse::kAuto, PlainPage::kBlocked, true,
       true},
      {"auto: a page read in full stays", BrowserUse::kAuto, PlainPage::kRead, true, false},
      {"auto: a failure, 404 or unknown page stays", BrowserUse::kAuto, PlainPage::kOther, true,
       false},
      {"visible chooses as auto", BrowserUse::kVisible, PlainPage::kBlocked, true, true},
      {"visible: a page read in full stays", BrowserUse::kVisible, PlainPage::kRead, true, false},
      {"never, even for the shell", BrowserUse::kNever, PlainPage::kShell, true, false},
      {"never, even for a robot check", BrowserUse::kNever, PlainPage::kBlocked, true, false},
      {"always skips the plain fetch", BrowserUse::kAlways, PlainPage::kNotFetched, false, true},
  };
  for (const Row& row : kRows) {
    // Puts the row's name into a failure message; EXPECT then lets the remaining rows run.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FetchPlainFirst(row.use), row.plain_first);
    EXPECT_EQ(LoadInBrowser(row.use, row.plain), row.browser);
  }
}

}  // namespace
}  // namespace harvest
