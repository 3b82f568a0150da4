/*
 * Checks FittingScale against a table of screen heights: scale kept, shrunk to fit, stopped at 1,
 * and height unknown.
 */
#include "app/window_fit.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(FittingScale, ShrinksToTheScreenButNotBelowTheDesign) {
  struct Row {
    const char* name;
    double scale;
    int available;
    // Worked as (available - 60) / 419: 760 leaves about 1.67, so 1.5 stays; 650 leaves about
    // 1.41, which replaces 1.5; 400 leaves 0.81, raised to 1.
    double want;
  };
  // The client area is 419 pixels high at 96 DPI; menu and title bar take 60.
  const Row kRows[] = {
      {"96 DPI on any screen", 1.0, 700, 1.0},
      {"150 % with room", 1.5, 1040, 1.5},
      {"150 % on 1280 x 800 less a 40-pixel panel: fits", 1.5, 760, 1.5},
      {"150 % on 1280 x 720 less a 70-pixel panel", 1.5, 650, 590.0 / 419},
      {"200 % on 1280 x 800", 2.0, 800, 740.0 / 419},
      {"a screen smaller than the design", 1.5, 400, 1.0},
      {"no screen known", 1.5, 0, 1.5},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_DOUBLE_EQ(FittingScale(row.scale, 419, 60, row.available), row.want);
  }
}

}  // namespace
}  // namespace app
