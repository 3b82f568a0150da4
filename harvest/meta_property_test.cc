/*
 * Runs MetaProperty over one table of short pages whose rows cover the rules of the search:
 * attribute order, quoting, letter case, entities, and which tag wins. Rows that expect nullopt
 * cover near misses, such as a longer tag name or the property's name standing inside content.
 */
#include "harvest/meta_property.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

TEST(MetaProperty, Cases) {
  struct Row {
    const char* name;
    std::string_view page;
    std::string_view property;
    // nullopt means no tag qualified, which differs from an empty string.
    std::optional<std::string> want;
  };
  // In the row with the unclosed tag, the first tag ends before the second "<meta", so it has the
  // title but no content, while the second has content under og:url. Read as one tag they would
  // give "x".
  const Row kRows[] = {
      {"property before content",
       R"(<meta property="og:image" content="https://h.example/a.jpg">)", "og:image",
       "https://h.example/a.jpg"},
      {"content before property, self-closed, as HTML libraries write it",
       R"(<meta content="https://h.example/a.jpg" property="og:image"/>)", "og:image",
       "https://h.example/a.jpg"},
      {"single quotes and upper-case names",
       R"(<META PROPERTY='OG:IMAGE' CONTENT='https://h.example/a.jpg'>)", "og:image",
       "https://h.example/a.jpg"},
      {"name instead of property", R"(<meta name="og:title" content="404 page">)",
       "og:title", "404 page"},
      {"entities decoded",
       R"(<meta property="og:image" content="//h/a.jpg?x=1&amp;y=&quot;2&quot;">)",
       "og:image", R"(//h/a.jpg?x=1&y="2")"},
      {"a quoted > does not end the tag", R"(<meta content="a>b" property="og:title">)",
       "og:title", "a>b"},
      {"bare values", "<meta property=og:title content=Shop>", "og:title", "Shop"},
      {"the first tag with the property counts",
       R"(<meta property="og:title" content="one"><meta property="og:title" content="two">)",
       "og:title", "one"},
      {"a tag without content is passed over",
       R"(<meta property="og:title"><meta property="og:title" content="two">)",
       "og:title", "two"},
      {"a tag that never closes ends at the next one",
       R"(<meta property="og:title" <meta content="x" property="og:url">)", "og:title",
       std::nullopt},
      {"another property", R"(<meta property="og:url" content="https://h.example/">)",
       "og:title", std::nullopt},
      {"not a meta tag", R"(<metadata property="og:title" content="x">)", "og:title",
       std::nullopt},
      {"the property named inside content", R"(<meta content="og:title" name="x">)",
       "og:title", std::nullopt},
      {"no tag", "og:title", "og:title", std::nullopt},
  };
  for (const Row& row : kRows) {
    // Names the row in a failure's output, since all rows share one check.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::MetaProperty(row.page, row.property), row.want);
  }
}

}  // namespace
