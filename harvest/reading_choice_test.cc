/*
 * Checks the three choice functions with tables of hand-made readings, without a page, a fetch or
 * a browser. The helpers build a reading from just a verdict or a format, which is all these
 * functions look at. Each table row has a name that SCOPED_TRACE adds to a failure.
 */
#include "harvest/reading_choice.h"

#include <gtest/gtest.h>

#include <optional>

namespace harvest {
namespace {

PageReading Verdict(PageVerdict verdict) { return PageReading{.verdict = verdict, .product = {}}; }

// The picture lists stay empty, as a product is judged here by its verdict and format and not by
// its contents.
PageReading Product(PageFormat format) {
  PageReading reading{.verdict = PageVerdict::kProduct, .product = {}};
  reading.product.format = format;
  return reading;
}

// Stands for a plain fetch that gave no reading, whether it failed or was not made; the `fetched`
// flag tells the two apart.
const std::optional<PageReading> kNone;

TEST(ReadingChoice, HowThePlainFetchCounts) {
  struct Row {
    const char* name;
    std::optional<PageReading> plain;
    bool fetched;
    PlainPage want;
  };
  // The first two rows have the same empty reading and differ in the flag alone.
  const Row kRows[] = {
      {"not fetched", kNone, false, PlainPage::kNotFetched},
      {"failed or no success status", kNone, true, PlainPage::kOther},
      {"robot check", Verdict(PageVerdict::kBlocked), true, PlainPage::kBlocked},
      {"the client-rendered shell", Product(PageFormat::kDcData), true, PlainPage::kShell},
      {"a page read in full", Product(PageFormat::kLegacy), true, PlainPage::kRead},
      {"404 page", Verdict(PageVerdict::kNotFound), true, PlainPage::kOther},
      {"unrecognised page", Verdict(PageVerdict::kUnrecognised), true, PlainPage::kOther},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClassifyPlain(row.plain, row.fetched), row.want);
  }
}

TEST(ReadingChoice, TheWindowWaitsOnlyWhenVisibleAndThePlainReadingGaveNoPage) {
  struct Row {
    const char* name;
    BrowserUse use;
    std::optional<PageReading> plain;
    bool want;
  };
  // The last two rows each meet the condition on the plain reading but not the one on the browser
  // use. The shell row is the reverse: the window is visible, but a product was already read.
  const Row kRows[] = {
      {"visible, robot check", BrowserUse::kVisible, Verdict(PageVerdict::kBlocked), true},
      {"visible, no plain reading", BrowserUse::kVisible, kNone, true},
      {"visible, the shell", BrowserUse::kVisible, Product(PageFormat::kDcData), false},
      {"headless, robot check", BrowserUse::kAuto, Verdict(PageVerdict::kBlocked), false},
      {"always, no plain reading", BrowserUse::kAlways, kNone, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WaitsForPerson(row.use, row.plain), row.want);
  }
}

TEST(ReadingChoice, TheBrowsersDocumentAgainstThePlainReading) {
  struct Row {
    const char* name;
    std::optional<PageReading> plain;
    PageReading document;
    DocumentChoice want;
  };
  // Without a plain reading the document stands even when it is a robot check, yet against a plain
  // robot check an equal document changes nothing. Between two products, only a plain shell gives
  // way, and only to a document that is not a shell itself: a page read in full is kept even when
  // the document is one too.
  const Row kRows[] = {
      {"no plain reading, a product", kNone, Product(PageFormat::kModule),
       DocumentChoice::kBetterDocument},
      {"no plain reading, the robot check stands as the document says", kNone,
       Verdict(PageVerdict::kBlocked), DocumentChoice::kTakeDocument},
      {"plain robot check, document product", Verdict(PageVerdict::kBlocked),
       Product(PageFormat::kComponent), DocumentChoice::kBetterDocument},
      {"plain robot check, document robot check", Verdict(PageVerdict::kBlocked),
       Verdict(PageVerdict::kBlocked), DocumentChoice::kKeepPlain},
      {"plain shell, document in full", Product(PageFormat::kDcData),
       Product(PageFormat::kModule), DocumentChoice::kBetterDocument},
      {"plain shell, document the shell too", Product(PageFormat::kDcData),
       Product(PageFormat::kDcData), DocumentChoice::kKeepPlain},
      {"plain in full, document in full", Product(PageFormat::kLegacy),
       Product(PageFormat::kModule), DocumentChoice::kKeepPlain},
      {"plain in full, document unrecognised", Product(PageFormat::kLegacy),
       Verdict(PageVerdict::kUnrecognised), DocumentChoice::kKeepPlain},
      {"plain 404, document product", Verdict(PageVerdict::kNotFound),
       Product(PageFormat::kModule), DocumentChoice::kBetterDocument},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ChooseDocument(row.plain, row.document), row.want);
  }
}

}  // namespace
}  // namespace harvest
