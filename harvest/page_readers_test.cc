// The readers of today's formats, each on the saved marketplace pages in tests/pages
// and on small pages that show one rule each.
#include "harvest/page_readers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/site_api_page_reader.h"
#include "tests/fixtures/saved_page.h"

namespace {

using harvest::PageFormat;
using harvest::ProductPage;
using Reader = std::function<std::optional<ProductPage>(std::string_view)>;

using testing_support::SavedPage;

// SavedPage loads these by file name. None is of the upper-case format, so what ReadUpperPage
// accepts is shown by the small pages further down.
const char kModernPage[] = "modern-2021-en-magnetic-cable-32953067218-rawdump.html";
const char kComponentPage[] = "component-2023-ja-fragment-runparams-script.txt";
const char kShellPage[] = "csr-2024-es-gan-charger-1005006180026951-raw-bs4.html";
// No reader here accepts this page: it serves as one that all four must refuse.
const char kBlockPage[] = "block-2025-punish-recaptcha-item-1005008204179129.html";

// Each expected picture of the cable page ends in this same file name, so only the id tells two of
// them apart. The charger's name leaves the extension off, because that page mixes .jpg and .png.
constexpr std::string_view kCable =
    "FLOVEME-Magnetic-Cable-Micro-USB-Type-C-For-iPhone12-Lighting-Cable-1M-3A-Fast-"
    "Charging-Wire.jpg";
constexpr std::string_view kCharger =
    "GaN-cargador-USB-tipo-C-de-carga-r-pida-para-tel-fono-adaptador-de-alimentaci-n";

// Builds the form a reader must return: https, the id, the file name and no size suffix after it.
std::string Cable(std::string_view id) {
  return "https://ae01.alicdn.com/kf/" + std::string(id) + "/" + std::string(kCable);
}
// The extension is passed in with its dot, so that a reader which turned a .png original into a
// .jpg would fail.
std::string Charger(std::string_view id, std::string_view ext) {
  return "https://ae01.alicdn.com/kf/" + std::string(id) + "/" + std::string(kCharger) +
         std::string(ext);
}

// Holds three readers to the full list of main pictures in page order, and to the format,
// description address and flags that go with it. The titles and SKU values of the same pages are
// checked in SkuValuesOnSavedPages.
TEST(PageReaders, SavedPages) {
  struct Row {
    const char* file;
    Reader reader;
    PageFormat format;
    std::vector<std::string> main;
    // Count, first and last stand for the whole SKU list, which spares the table the cable page's
    // twelve addresses and still shows a dropped end or a reversed order.
    std::size_t sku_count;
    std::string first_sku, last_sku;
    std::string desc_url;
    // One flag serves both names_sku and names_desc, because they agree in each row: true for the
    // two runParams pages, false for the shell.
    bool names_sku_and_desc;
  };
  const Row kRows[] = {
      {kModernPage,
       harvest::ReadModulePage,
       PageFormat::kModule,
       {Cable("H3487b779d0c74630ba0db3a523b2631fv"),
        Cable("HTB18Mdja1L2gK0jSZFmq6A7iXXaZ"), Cable("HTB1wNMXLMTqK1RjSZPhq6xfOFXag"),
        Cable("HTB1WS7MXtfvK1RjSspoq6zfNpXaG"), Cable("HTB1xoBsXOzxK1Rjy1zkq6yHrVXaR"),
        Cable("HTB1Qm7QXznuK1RkSmFPq6AuzFXa7")},
       12,
       Cable("HTB1ynVoVVzqK1RjSZFoq6zfcXXaL"),
       Cable("HTB1SoGli13tHKVjSZSgq6x4QFXao"),
       "https://aeproductsourcesite.alicdn.com/product/description/pc/v2/en_US/"
       "desc.htm?productId=32953067218&key=H9e9a7039988c40d2b9af8c5db2a22c87w.zip&"
       "token=d17e725442c858d5a5b9340d10f87da8",
       true},
      {kComponentPage,
       harvest::ReadComponentPage,
       PageFormat::kComponent,
       {"https://ae01.alicdn.com/kf/S49ee5a3354da498995fee0cdd4738a787/"
        "Naturehike-LED-USB.jpg",
        "https://ae01.alicdn.com/kf/S89d97238f45944ffb1d9b0f209310d07I/"
        "Naturehike-LED-USB.jpg",
        "https://ae01.alicdn.com/kf/Sd0e8afa58f214bb18af4450d713bb45as/"
        "Naturehike-LED-USB.jpg",
        "https://ae01.alicdn.com/kf/S47cdd833695344eb869d29c88f5a9177s/"
        "Naturehike-LED-USB.jpg",
        "https://ae01.alicdn.com/kf/Se6e9360954fd4e8a8f5427a0156e70cfZ/"
        "Naturehike-LED-USB.jpg",
        "https://ae01.alicdn.com/kf/S4000cda39a54430287f04624043920ad5/"
        "Naturehike-LED-USB.jpg"},
       2,
       "https://ae01.alicdn.com/kf/H741b0e80a65b4b8eb137965551f61bc5p/"
       "Naturehike-LED-USB.jpg",
       "https://ae01.alicdn.com/kf/Ha027e4bf96e14213ab362748531dac0cF/"
       "Naturehike-LED-USB.jpg",
       "https://aeproductsourcesite.alicdn.com/product/description/pc/v2/ja_JP/"
       "desc.htm?productId=1005005172007697&key=S9c1e8bc02c5c4521966cfb55985396c45.zip&"
       "token=f71bcbfd104077579acf3c03387d67ac",
       true},
      {kShellPage,
       harvest::ReadDcDataPage,
       PageFormat::kDcData,
       {Charger("S5c459c458fa942889c9b8e7522c6cc65d", ".jpg"),
        Charger("S021a317d6ff94aa185e1b6ad2295c23ff", ".png"),
        Charger("Sd04d63e571aa48d08a7edc588edb270fQ", ".jpg"),
        Charger("S7cd669b986d44a3f9e11fbc0f8ee9807o", ".png"),
        Charger("S1d9bedc13f474cecb85f38acbd22b538v", ".png"),
        Charger("S60e652dc69e442e0877b7a22cb8f146cC", ".png")},
       0,
       "",
       "",
       "",
       false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.file);
    const std::optional<ProductPage> page = row.reader(SavedPage(row.file));
    // ASSERT leaves the whole test, not just this row, so later rows go unchecked after a failure
    // here. It is needed because the page is dereferenced next.
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->format, row.format);
    EXPECT_EQ(page->main.addresses, row.main);
    // Must be an ASSERT too: with a wrong count of 0, front() and back() below would be called on
    // an empty vector, which is undefined. The shell expects 0 and skips them.
    ASSERT_EQ(page->sku.addresses.size(), row.sku_count);
    if (row.sku_count > 0) {
      EXPECT_EQ(page->sku.addresses.front(), row.first_sku);
      EXPECT_EQ(page->sku.addresses.back(), row.last_sku);
    }
    EXPECT_EQ(page->desc_url, row.desc_url);
    EXPECT_EQ(page->names_sku, row.names_sku_and_desc);
    EXPECT_EQ(page->names_desc, row.names_sku_and_desc);
    // Matching addresses are not enough: neither list may carry an error beside them.
    EXPECT_FALSE(page->main.error || page->sku.error);
  }
}

// Each reader reads its own format only: the other saved pages are not its pages.
TEST(PageReaders, RefuseTheOtherFormats) {
  struct Row {
    const char* name;
    Reader reader;
    std::vector<const char*> foreign;
  };
  // Makes 3 + 3 + 4 + 3 = 13 refusals. Three readers leave out the saved page they accept in
  // SavedPages; the upper-case reader has no such page and gets all four. A new saved page belongs
  // in the row of each reader that must refuse it.
  const Row kRows[] = {
      {"module", harvest::ReadModulePage, {kComponentPage, kShellPage, kBlockPage}},
      {"component", harvest::ReadComponentPage, {kModernPage, kShellPage, kBlockPage}},
      {"upper",
       harvest::ReadUpperPage,
       {kModernPage, kComponentPage, kShellPage, kBlockPage}},
      {"dcdata", harvest::ReadDcDataPage, {kModernPage, kComponentPage, kBlockPage}},
  };
  for (const Row& row : kRows) {
    for (const char* file : row.foreign) {
      SCOPED_TRACE(std::string(row.name) + " on " + file);
      // A refusal is none, not a ProductPage with empty lists, which would mean a product without
      // pictures.
      EXPECT_FALSE(row.reader(SavedPage(file)).has_value());
    }
  }
}

// A page of the runParams kind around one `data` object.
std::string RunParams(std::string_view data) {
  // The data text goes in unquoted and unchecked, so a row can pass something that is not JSON.
  // The object around it is JavaScript, with bare keys and single quotes, so a reader has to cut
  // data out before parsing it. The token after it holds a lone opening brace: counting braces on
  // past the end of data would never balance.
  return "<script>\r\n window.runParams = {\r\n data: " + std::string(data) +
         ",\r\n csrfToken: 'x{'\r\n };\r\n</script>";
}

// Shows one rule a row on the smallest page that needs it. Most rows use ReadModulePage; the
// component and upper-case readers get rows for their own member names.
TEST(PageReaders, RunParamsRules) {
  struct Row {
    const char* name;
    Reader reader;
    std::string page;
    // False means the reader must give none; the lists and the address of such a row are then left
    // empty and not compared.
    bool read;
    // Compared whole, so order and repeats count: a page naming H2, H1 and a thumbnail of H2 must
    // give H2, H1, H2.
    std::vector<std::string> main, sku;
    // An address that starts with "//" is expected back with "https:" before it and its query
    // untouched.
    std::string desc_url;
  };
  // The two originals that many rows expect, whichever way the page writes them: plain, with a
  // size suffix, without a scheme or with escaped slashes.
  const std::string k1 = "https://ae01.alicdn.com/kf/H1.jpg";
  const std::string k2 = "https://ae01.alicdn.com/kf/H2.jpg";
  const Row kRows[] = {
      {"a number out of range elsewhere in data",
       harvest::ReadModulePage,
       RunParams(R"({"priceModule":{"max":1e999,"min":-1E999},
           "imageModule":{"imagePathList":["https://ae01.alicdn.com/kf/H1.jpg"]}})"),
       true,
       {k1},
       {},
       ""},
      {"an id holding dots",
       harvest::ReadModulePage,
       RunParams(R"({"imageModule":{"imagePathList":[
           "https://ae01.alicdn.com/kf/HTB1.DiLM7voK1RjSZFDq6xY3pXam.jpg_640x640.jpg"]}})"),
       true,
       {"https://ae01.alicdn.com/kf/HTB1.DiLM7voK1RjSZFDq6xY3pXam.jpg"},
       {},
       ""},
      {"a .png original behind a SKU thumbnail",
       harvest::ReadModulePage,
       RunParams(R"({"skuModule":{"productSKUPropertyList":[{"skuPropertyValues":[
           {"skuPropertyImagePath":"https://ae01.alicdn.com/kf/S9.png_640x640.jpg"}]}]}})"),
       true,
       {},
       {"https://ae01.alicdn.com/kf/S9.png"},
       ""},
      {"summImagePathList before imagePathList names thumbnails only",
       harvest::ReadModulePage,
       RunParams(
           R"({"imageModule":{"summImagePathList":["https://ae01.alicdn.com/kf/H1.jpg_50x50.jpg"],
           "image250PathList":["https://ae01.alicdn.com/kf/H1.jpg_250x250.jpg"],
           "imagePathList":["https://ae01.alicdn.com/kf/H1.jpg","https://ae01.alicdn.com/kf/H2.jpg"]}})"),
       true,
       {k1, k2},
       {},
       ""},
      {"braces and quotes inside strings",
       harvest::ReadModulePage,
       RunParams(R"({"titleModule":{"subject":"Box } { \"x\" ]["},
           "imageModule":{"imagePathList":["https://ae01.alicdn.com/kf/H1.jpg"]}})"),
       true,
       {k1},
       {},
       ""},
      {"a picture named twice is kept twice, in page order",
       harvest::ReadModulePage,
       RunParams(R"({"imageModule":{"imagePathList":[
           "https://ae01.alicdn.com/kf/H2.jpg","https://ae01.alicdn.com/kf/H1.jpg",
           "https://ae01.alicdn.com/kf/H2.jpg_640x640.jpg"]}})"),
       true,
       {k2, k1, k2},
       {},
       ""},
      {"SKU values without a picture, texts that are no address, protocol-relative",
       harvest::ReadModulePage,
       RunParams(R"({"skuModule":{"productSKUPropertyList":[
           {"skuPropertyValues":[{"propertyValueName":"Red"},
                                 {"skuPropertyImagePath":"//ae01.alicdn.com/kf/H1.jpg_640x640.jpg"}]},
           {"skuPropertyValues":[{"skuPropertyImagePath":""},{"skuPropertyImagePath":7},
                                 {"skuPropertyImagePath":"https://ae01.alicdn.com/kf/H2.jpg"}]}]},
           "descriptionModule":{"descriptionUrl":"//aeproductsourcesite.alicdn.com/d.htm?a=1&b=2"}})"),
       true,
       {},
       {k1, k2},
       "https://aeproductsourcesite.alicdn.com/d.htm?a=1&b=2"},
      {"JSON escapes are decoded",
       harvest::ReadModulePage,
       RunParams(
           R"({"imageModule":{"imagePathList":["https:\/\/ae01.alicdn.com\/kf\/H1.jpg",
           "https://ae01.alicdn.com/kf/\u4e2d.jpg"]}})"),
       true,
       {k1, "https://ae01.alicdn.com/kf/%E4%B8%AD.jpg"},
       {},
       ""},
      {"components",
       harvest::ReadComponentPage,
       RunParams(
           R"({"imageComponent":{"imagePathList":["https://ae01.alicdn.com/kf/H1.jpg"]},
           "skuComponent":{"productSKUPropertyList":[{"skuPropertyValues":[
               {"skuPropertyImagePath":"https://ae01.alicdn.com/kf/H2.jpg_640x640.jpg"}]}]},
           "productDescComponent":{"descriptionUrl":"https://h.example/desc.htm"}})"),
       true,
       {k1},
       {k2},
       "https://h.example/desc.htm"},
      {"upper-case modules",
       harvest::ReadUpperPage,
       RunParams(
           R"({"HEADER_IMAGE_PC":{"imagePathList":["https://ae01.alicdn.com/kf/H1.jpg"]},
           "SKU":{"skuProperties":[{"skuPropertyValues":[
               {"skuPropertyImagePath":"https://ae01.alicdn.com/kf/H2.jpg_640x640.jpg"}]}]},
           "DESC":{"pcDescUrl":"https://pdp.aliexpress-media.com/desc.htm"}})"),
       true,
       {k1},
       {k2},
       "https://pdp.aliexpress-media.com/desc.htm"},
      {"upper-case modules with the older SKU list",
       harvest::ReadUpperPage,
       RunParams(R"({"SKU":{"productSKUPropertyList":[{"skuPropertyValues":[
               {"skuPropertyImagePath":"https://ae01.alicdn.com/kf/H2.jpg"}]}]}})"),
       true,
       {},
       {k2},
       ""},
      {"a module page without pictures is still a module page",
       harvest::ReadModulePage,
       RunParams(R"({"imageModule":{},"descriptionModule":{}})"),
       true,
       {},
       {},
       ""},
      {"a truncated data object",
       harvest::ReadModulePage,
       "window.runParams = {\r\n data: {\"imageModule\":{\"imagePathList\":[\"https://"
       "ae01.alicdn.com/kf/H1.jpg\"",
       false,
       {},
       {},
       ""},
      {"a data object that is not JSON",
       harvest::ReadModulePage,
       RunParams(
           R"({imageModule: {imagePathList: ['https://ae01.alicdn.com/kf/H1.jpg']}})"),
       false,
       {},
       {},
       ""},
      {"an empty runParams",
       harvest::ReadModulePage,
       "<script>\n window.runParams = {\n };\n</script>",
       false,
       {},
       {},
       ""},
      {"data without the format's members",
       harvest::ReadModulePage,
       RunParams(
           R"({"imageComponent":{"imagePathList":["https://ae01.alicdn.com/kf/H1.jpg"]}})"),
       false,
       {},
       {},
       ""},
      {"the members named in a script, not in data",
       harvest::ReadComponentPage,
       "var u = data.imageComponent && data.imageComponent.imagePathList[0];",
       false,
       {},
       {},
       ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::optional<ProductPage> page = row.reader(row.page);
    // Separates a product without pictures from a page that cannot be read: an empty imageModule
    // still counts as a module page, while data that is cut off, is not JSON or has none of the
    // format's members gives none.
    ASSERT_EQ(page.has_value(), row.read);
    // Refused rows end here, as there is no page to look into.
    if (!page) continue;
    EXPECT_EQ(page->main.addresses, row.main);
    EXPECT_EQ(page->sku.addresses, row.sku);
    EXPECT_EQ(page->desc_url, row.desc_url);
    // Expected even in rows whose data has no SKU or description member: the flags tell what the
    // format names, not what this page happens to hold.
    EXPECT_TRUE(page->names_sku && page->names_desc);
  }
}

// DCData decides whether the page is read at all; og:image only fills in for a list that is
// missing or empty. With both present the list wins: the first row gives S2 and S1, not S1 alone.
TEST(PageReaders, ShellRules) {
  struct Row {
    const char* name;
    std::string page;
    std::vector<std::string> main;  // empty: not read
  };
  // The first row lists S2 before S1, so neither a sorted result nor og:image's single S1 could
  // pass for the page's order.
  const std::string k1 = "https://ae01.alicdn.com/kf/S1.jpg";
  const std::string k2 = "https://ae01.alicdn.com/kf/S2.png";
  // The content attribute stands before property, so the tag has to be read in either order. Its
  // address is a thumbnail: S1.jpg_640x640.jpg must come back as S1.jpg, just as S1.jpg_.webp in
  // the first row's list must.
  const std::string og =
      R"(<meta content="https://ae01.alicdn.com/kf/S1.jpg_640x640.jpg" property="og:image"/>)";
  // The trailing comma in one list makes DCData invalid JSON, and the page is refused although
  // og:image is there. The number 1e999 is valid JSON that merely overflows a double, so the list
  // beside it still counts.
  const Row kRows[] = {
      {"the list",
       og +
           R"(<script>window._d_c_.DCData = {"imagePathList":["https://ae01.alicdn.com/kf/S2.png",
           "//ae01.alicdn.com/kf/S1.jpg_.webp"]};</script>)",
       {k2, k1}},
      {"og:image without a list",
       og + R"(<script>window._d_c_.DCData = {"i18nMap":{}};</script>)",
       {k1}},
      {"og:image for an empty list",
       og + R"(<script>window._d_c_.DCData = {"imagePathList":[]};</script>)",
       {k1}},
      {"neither list nor og:image",
       R"(<script>window._d_c_.DCData = {"imagePathList":[]};</script>)",
       {}},
      {"DCData that does not parse is not guessed over, og:image or not",
       og +
           R"(<script>window._d_c_.DCData = {"imagePathList":["https://ae01.alicdn.com/kf/S2.png",]};</script>)",
       {}},
      {"og:image without DCData", og, {}},
      {"a number out of range beside the list",
       R"(<script>window._d_c_.DCData = {"price":1e999,"imagePathList":["https://ae01.alicdn.com/kf/S2.png"]};</script>)",
       {k2}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::optional<ProductPage> page = harvest::ReadDcDataPage(row.page);
    // An empty expected list stands for a refusal, so this table has no way to ask for a page that
    // was read without pictures. That fits the shell, which is read only when the list or og:image
    // gives one.
    ASSERT_EQ(page.has_value(), !row.main.empty());
    if (!page) continue;
    EXPECT_EQ(page->format, PageFormat::kDcData);
    EXPECT_EQ(page->main.addresses, row.main);
    EXPECT_TRUE(page->sku.addresses.empty());
    EXPECT_TRUE(page->desc_url.empty());
    // Both must be false, so that the empty SKU list above reads as "the shell does not say" and
    // not as "the product has none".
    EXPECT_FALSE(page->names_sku || page->names_desc);
  }
}

}  // namespace

namespace {

using harvest::SkuValue;

// The (value, picture) pairs a reader gives for its SKU pictures.
struct SkuPair {
  SkuValue value;
  std::string picture;
  // Compares property, value and address, which lets whole vectors of pairs be compared in order.
  // SkuValue needs an equality of its own for this.
  bool operator==(const SkuPair&) const = default;
};

// Joins two parallel lists: sku_values[i] belongs to sku.addresses[i]. If their lengths differ,
// the test is marked as failed, and pairs are made only up to the end of the shorter list, so
// nothing is read past an end.
std::vector<SkuPair> SkuPairs(const ProductPage& page) {
  std::vector<SkuPair> pairs;
  // Has to be EXPECT: a fatal ASSERT returns without a value and does not compile in a function
  // that returns one.
  EXPECT_EQ(page.sku_values.size(), page.sku.addresses.size());
  for (std::size_t i = 0; i < page.sku_values.size() && i < page.sku.addresses.size();
       ++i)
    pairs.push_back({page.sku_values[i], page.sku.addresses[i]});
  return pairs;
}

// GoogleTest finds this through argument-dependent lookup, so it must stay in SkuPair's namespace.
// Without it a failed comparison would print the pairs as raw bytes.
void PrintTo(const SkuPair& pair, std::ostream* out) {
  *out << pair.value.property << "=" << pair.value.value << " " << pair.picture;
}

// The braces end each trace with its own block, so a failure names only the page it came from.
TEST(PageReaders, SkuValuesOnSavedPages) {
  {
    SCOPED_TRACE(
        "2021 modules: Ships From has no pictures, Color has them; the seller's "
        "wording (propertyValueDisplayName) over the generic colour");
    const std::optional<ProductPage> page =
        harvest::ReadModulePage(SavedPage(kModernPage));
    ASSERT_TRUE(page.has_value());
    const std::vector<SkuPair> pairs = SkuPairs(*page);
    // The same twelve that SavedPages counts; it also keeps front() and back() off an empty
    // vector.
    ASSERT_EQ(pairs.size(), 12u);
    // The first pair is a Color although the page also has Ships From: values without a picture
    // make no pair, so they cannot push the lists out of step.
    EXPECT_EQ(pairs.front(), (SkuPair{{"Color", "Black For Micro"},
                                      Cable("HTB1ynVoVVzqK1RjSZFoq6zfcXXaL")}));
    EXPECT_EQ(pairs.back(), (SkuPair{{"Color", "For Apple Plug"},
                                     Cable("HTB1SoGli13tHKVjSZSgq6x4QFXao")}));
    EXPECT_EQ(
        page->title,
        "FLOVEME Magnetic Cable Micro USB Type C For iPhone12 Lighting Cable 1M 3A Fast "
        "Charging Wire Type-C Magnet Charger Phone Cable");
  }
  {
    SCOPED_TRACE("2023 components");
    const std::optional<ProductPage> page =
        harvest::ReadComponentPage(SavedPage(kComponentPage));
    ASSERT_TRUE(page.has_value());
    const std::string kf = "https://ae01.alicdn.com/kf/";
    // Short enough to compare in full. Names and values are expected as the page spells them, here
    // English words beside a Japanese title.
    EXPECT_EQ(SkuPairs(*page),
              (std::vector<SkuPair>{
                  {{"Color", "black"},
                   kf + "H741b0e80a65b4b8eb137965551f61bc5p/Naturehike-LED-USB.jpg"},
                  {{"Color", "yellow"},
                   kf + "Ha027e4bf96e14213ab362748531dac0cF/Naturehike-LED-USB.jpg"}}));
    EXPECT_EQ(
        page->title,
        "Naturehike-超高輝度LEDヘッドランプ,USB充電式,超高輝度,キャンプや釣りに最適");
  }
  {
    SCOPED_TRACE("the 2024 shell names no SKU values and no title of its own");
    const std::optional<ProductPage> page =
        harvest::ReadDcDataPage(SavedPage(kShellPage));
    ASSERT_TRUE(page.has_value());
    // Empty like the shell's SKU pictures, which keeps the two lists the same length.
    EXPECT_TRUE(page->sku_values.empty());
    EXPECT_EQ(page->title, "");
  }
}

// Small pages in each format that names SKU values.
TEST(PageReaders, SkuValuesPerFormat) {
  // The originals, without the suffix or the missing scheme that the properties below give them.
  const std::string kRed = "https://ae01.alicdn.com/kf/Red.jpg";
  const std::string kBlue = "https://ae01.alicdn.com/kf/Blue.jpg";
  // Colour with pictures, two of its values sharing one; Size without pictures.
  const std::string kProperties =
      R"([{"skuPropertyName":"颜色","skuPropertyValues":[
           {"propertyValueName":"Red","propertyValueDisplayName":"红色",
            "skuPropertyImagePath":"https://ae01.alicdn.com/kf/Red.jpg_640x640.jpg"},
           {"propertyValueName":"Wine","skuPropertyImagePath":"https://ae01.alicdn.com/kf/Red.jpg_640x640.jpg"},
           {"propertyValueDisplayName":"没有图片"},
           {"propertyValueDisplayName":"Blue/Navy","propertyValueName":"Blue",
            "skuPropertyImagePath":"//ae01.alicdn.com/kf/Blue.jpg"}]},
         {"skuPropertyName":"Size","skuPropertyValues":[{"propertyValueName":"XL"}]}])";
  // Five values give three pairs. The display name wins wherever it stands: 红色 comes after Red in
  // its object, Blue/Navy before Blue, and the slash is kept. Wine has no display name and falls
  // back on propertyValueName. 没有图片 and Size XL have no picture and drop out. Wine shares Red's
  // picture and still gets a pair of its own, so a reader must not merge repeated addresses.
  const std::vector<SkuPair> kWant = {
      {{"颜色", "红色"}, kRed}, {{"颜色", "Wine"}, kRed}, {{"颜色", "Blue/Navy"}, kBlue}};
  struct Row {
    const char* name;
    // A std::function, so that one column takes the plain reader functions and the lambda that
    // wraps the site API's.
    std::function<std::optional<ProductPage>(std::string_view)> reader;
    std::string page;
    std::string title;
  };
  // The same property list is put into each format's wrapper, so one expected list serves all four
  // rows. What differs is the path to it and to the title: a subject in titleModule or
  // productInfoComponent, a text in PRODUCT_TITLE, and for the site API both under data.result.
  const Row kRows[] = {
      {"modules", harvest::ReadModulePage,
       RunParams(
           R"({"titleModule":{"subject":"灯"},"skuModule":{"productSKUPropertyList":)" +
           kProperties + "}}"),
       "灯"},
      {"components", harvest::ReadComponentPage,
       RunParams(
           R"({"productInfoComponent":{"subject":"灯"},"skuComponent":{"productSKUPropertyList":)" +
           kProperties + "}}"),
       "灯"},
      {"upper-case modules", harvest::ReadUpperPage,
       RunParams(R"({"PRODUCT_TITLE":{"text":"灯"},"SKU":{"skuProperties":)" +
                 kProperties + "}}"),
       "灯"},
      {"the site API",
       [](std::string_view answer) -> std::optional<ProductPage> {
         // This reader gives a base::Result, not an optional. Turning a failed one into none fits
         // it to the table, and the ASSERT in the loop then reports it under the row's name.
         base::Result<ProductPage> page = harvest::ReadSiteApiPage(answer);
         if (!page) return std::nullopt;
         return *page;
       },
       R"({"ret":["SUCCESS::调用成功"],"data":{"result":{"PRODUCT_TITLE":{"text":"灯"},"SKU":{"skuProperties":)" +
           kProperties + "}}}}",
       "灯"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::optional<ProductPage> page = row.reader(row.page);
    ASSERT_TRUE(page.has_value());
    // Compares order as well as content, after SkuPairs has checked that values and pictures are
    // equally many.
    EXPECT_EQ(SkuPairs(*page), kWant);
    EXPECT_EQ(page->title, row.title);
  }
}

}  // namespace
