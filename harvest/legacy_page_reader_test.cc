/*
 * Handwritten page fragments go through the three legacy functions, and the picture addresses, the
 * description address and the marker test's answer are compared with fixed values. The rows also
 * hold edge results of the patterns, such as a single blank taken for a picture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harvest/product_page.h"

namespace {

using Addresses = std::vector<std::string>;

TEST(ReadLegacyPage, Cases) {
  struct Row {
    const char* name;
    std::string page;
    Addresses sku, main;
    std::string desc_url;
  };
  // In the first row both "https" in the description address turn into "http", the one in its
  // query too. In the main row with a line break the pattern takes "" first, finds no closing
  // quote for a on its line, and then pairs the quote after b with the one before c, which yields
  // a single blank.
  const Row kRows[] = {
      {"all three sections",
       "<ul id=\"j-sku-list-3\"><li><img src=\"//ae01.a/kf/H1.jpg_50x50.jpg\"/></li>"
       "<img src=\"//ae01.a/kf/H2.png_50x50.jpg\"></ul>\n"
       "window.runParams.imageBigViewURL=[\"http://a/1.jpg\",\"http://a/2.jpg\"];\n"
       "window.runParams.detailDesc=\"https://d/desc.htm?https=1\";",
       {"//ae01.a/kf/H1.jpg", "//ae01.a/kf/H2.png"},
       {"http://a/1.jpg", "http://a/2.jpg"},
       "http://d/desc.htm?http=1"},
      {"markers ignore ASCII case",
       "<UL ID=\"J-SKU-LIST-3\"><img src=\"s_50x50.jpg\"></ul>"
       "WINDOW.RUNPARAMS.IMAGEBIGVIEWURL=[\"m\"]",
       {"s"},
       {"m"},
       ""},
      {"SKU: the dot before jpg is any byte",
       "<ul id=\"j-sku-list-3\"><img src=\"x_50x50-jpg</ul>",
       {"x"},
       {},
       ""},
      {"SKU: no match across a line break",
       "<ul id=\"j-sku-list-3\"><img src=\"x\n_50x50.jpg</ul>",
       {},
       {},
       ""},
      {"main: only the first closing bracket ends the list",
       "window.runParams.imageBigViewURL=[\"a\",\"b]\",\"c\"]",
       {},
       {"a"},
       ""},
      {"main: empty quotes are a picture, a line break stops a quote",
       "window.runParams.imageBigViewURL=[\"\",\"a\nb\" \"c\"]",
       {},
       {"", " "},
       ""},
      {"main: GBK bytes are plain bytes",
       "window.runParams.imageBigViewURL=[\"\xD6\xD0\",\"\xCE\xC4\"]",
       {},
       {"\xD6\xD0", "\xCE\xC4"},
       ""},
      {"a page without markers names nothing", "<html>today's page</html>", {}, {}, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const harvest::ProductPage read = harvest::ReadLegacyPage(row.page);
    // Set even for a page without markers, since ReadLegacyPage does not test for them.
    EXPECT_EQ(read.format, harvest::PageFormat::kLegacy);
    EXPECT_EQ(read.sku.addresses, row.sku);
    EXPECT_EQ(read.main.addresses, row.main);
    EXPECT_EQ(read.desc_url, row.desc_url);
    // An empty list also results from a scan that failed at once, so the error is checked apart.
    EXPECT_FALSE(read.sku.error || read.main.error);
  }
}

TEST(ReadLegacyDescription, EverySrcValueInPageOrder) {
  struct Row {
    const char* name;
    std::string page;
    Addresses want;
  };
  const Row kRows[] = {
      {"src values",
       R"(<p><img src="http://a/1.jpg" /><img alt="" src="http://a/2.jpg"></p>)",
       {"http://a/1.jpg", "http://a/2.jpg"}},
      {"matching is case-sensitive", R"(<img SRC="x">)", {}},
      {"a picture named twice is listed twice", R"(src="a" src="a")", {"a", "a"}},
      {"empty page", "", {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::ReadLegacyDescription(row.page).addresses, row.want);
  }
}

TEST(HasLegacyMarker, AnyOfTheThreeInAnyCase) {
  // The marker has no closing bracket, so a tag with further attributes still counts.
  EXPECT_TRUE(harvest::HasLegacyMarker("x<UL id=\"j-sku-list-3\" class=a>"));
  EXPECT_TRUE(harvest::HasLegacyMarker("window.runParams.imageBigViewURL=["));
  EXPECT_TRUE(harvest::HasLegacyMarker("WINDOW.runParams.detailDesc=\"x\""));
  // The shared window.runParams is not enough; the markers go on with a dot and a field name.
  EXPECT_FALSE(harvest::HasLegacyMarker("window.runParams = {data: {}}"));
}

}  // namespace
