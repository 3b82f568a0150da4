/*
 * Checks ProductTitle on whole titles, both those that end in the marketplace's suffix and those
 * that only look as if they did, and its cut at the byte limit.
 */
#include "harvest/product_title.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProductTitle, Cases) {
  struct Row {
    const char* name;
    std::string title, want;
  };
  // The rows that stay whole show that a separator and the name are both needed before anything is
  // cut.
  const Row kRows[] = {
      {"the suffix with a number", "Juice Bottles 5pcs - AliExpress 7",
       "Juice Bottles 5pcs"},
      {"the suffix alone", "Juice Bottles - AliExpress", "Juice Bottles"},
      {"the 2021 head, the suffix behind the category's bar",
       "US $2.38 |FLOVEME Cable|Mobile Phone Cables|   - AliExpress",
       "US $2.38 |FLOVEME Cable|Mobile Phone Cables"},
      {"a bar and other letter case", "LED 头灯 | aliexpress", "LED 头灯"},
      {"an en dash", "Lamp \xE2\x80\x93 AliExpress 12", "Lamp"},
      {"the name without a separator stays", "Case for AliExpress",
       "Case for AliExpress"},
      {"the name inside the title stays", "AliExpress - Best Lamp",
       "AliExpress - Best Lamp"},
      {"a trailing number without the name stays", "Cable - 2", "Cable - 2"},
      {"blanks around", "  Lamp  ", "Lamp"},
      {"only the suffix", " - AliExpress", ""},
      {"empty", "", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::ProductTitle(row.title), row.want);
  }
}

TEST(ProductTitle, CutBeforeACharacterThatWouldNotFit) {
  // Without its suffix the title has 299 + 3 = 302 bytes. The last character would cross the limit
  // of 300, so all three of its bytes go and 299 remain.
  const std::string title = std::string(299, 'a') + "\xE7\xBA\xA2" + " - AliExpress";
  EXPECT_EQ(harvest::ProductTitle(title), std::string(299, 'a'));
}

}  // namespace
