// Which reader reads which page, and what the pages that are no product are.
#include "harvest/read_page.h"
#include "tests/fixtures/saved_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using harvest::PageFormat;
using harvest::PageReading;
using harvest::PageVerdict;
using harvest::Reading;

using testing_support::SavedPage;

// The rows take SavedPage documents through the whole of ReadProductPage, so each passes the
// legacy, robot and 404 checks before a reader of today's formats gets it.
TEST(ReadProductPage, SavedPages) {
  struct Row {
    const char* file;
    PageVerdict verdict;
    PageFormat format;
    // How many addresses each list must hold. The counts and the first main address stand in for
    // the whole lists, so a changed address further down would not fail here.
    std::size_t main, sku;
    std::string first_main;
    // Only whether a description address was found, not which one.
    bool desc;
  };
  // One page each for the module, component and DCData formats, and one robot check. The format,
  // counts and address of the robot check row are fillers, because the loop leaves that row after
  // its verdict.
  const Row kRows[] = {
      {"modern-2021-en-magnetic-cable-32953067218-rawdump.html", PageVerdict::kProduct,
       PageFormat::kModule, 6, 12,
       "https://ae01.alicdn.com/kf/H3487b779d0c74630ba0db3a523b2631fv/FLOVEME-Magnetic-"
       "Cable-Micro-USB-Type-C-For-iPhone12-Lighting-Cable-1M-3A-Fast-Charging-Wire.jpg",
       true},
      {"component-2023-ja-fragment-runparams-script.txt", PageVerdict::kProduct,
       PageFormat::kComponent, 6, 2,
       "https://ae01.alicdn.com/kf/S49ee5a3354da498995fee0cdd4738a787/"
       "Naturehike-LED-USB.jpg",
       true},
      {"csr-2024-es-gan-charger-1005006180026951-raw-bs4.html", PageVerdict::kProduct,
       PageFormat::kDcData, 6, 0,
       "https://ae01.alicdn.com/kf/S5c459c458fa942889c9b8e7522c6cc65d/GaN-cargador-USB-"
       "tipo-C-de-carga-r-pida-para-tel-fono-adaptador-de-alimentaci-n.jpg",
       false},
      {"block-2025-punish-recaptcha-item-1005008204179129.html", PageVerdict::kBlocked,
       PageFormat::kLegacy, 0, 0, "", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.file);
    // Each row gets the same ordinary item address, which has no robot marker in it. The kBlocked
    // row must therefore be recognised from its content alone.
    const PageReading read = harvest::ReadProductPage(
        SavedPage(row.file), "https://www.aliexpress.com/item/1005006180026951.html");
    ASSERT_EQ(read.verdict, row.verdict);
    if (row.verdict != PageVerdict::kProduct) continue;
    EXPECT_EQ(read.product.format, row.format);
    // Must be an ASSERT: the next line calls front(), which is undefined on an empty vector.
    ASSERT_EQ(read.product.main.addresses.size(), row.main);
    EXPECT_EQ(read.product.main.addresses.front(), row.first_main);
    EXPECT_EQ(read.product.sku.addresses.size(), row.sku);
    EXPECT_EQ(!read.product.desc_url.empty(), row.desc);
  }
}

// The legacy reading finds nothing on today's pages, and calls none of them blocked.
TEST(ReadPage, LegacyReadingOfTheSavedPages) {
  for (const char* file : {"modern-2021-en-magnetic-cable-32953067218-rawdump.html",
                           "component-2023-ja-fragment-runparams-script.txt",
                           "csr-2024-es-gan-charger-1005006180026951-raw-bs4.html",
                           "block-2025-punish-recaptcha-item-1005008204179129.html"}) {
    SCOPED_TRACE(file);
    const PageReading read = harvest::ReadPage(SavedPage(file), Reading::kLegacy);
    // kProduct is the legacy reading's only verdict, even for the robot check page, so it does not
    // mean that a product was found. Here the empty lists and the empty description address are
    // what show that nothing was read.
    EXPECT_EQ(read.verdict, PageVerdict::kProduct);
    EXPECT_EQ(read.product.format, PageFormat::kLegacy);
    EXPECT_TRUE(read.product.main.addresses.empty());
    EXPECT_TRUE(read.product.sku.addresses.empty());
    EXPECT_TRUE(read.product.desc_url.empty());
  }
}

// A small page the module reader accepts: a picture list inside the data object of runParams. The
// rows below append other markers to it, to see which of the two decides.
const char kModule[] =
    "<script>window.runParams = { data: {\"imageModule\":{\"imagePathList\":["
    "\"https://ae01.alicdn.com/kf/H1.jpg\"]}} };</script>";
// runParams is present but empty and the pictures stand in DCData, so the readers tried earlier
// must all pass this page on before the DCData reader gets it.
const char kShell[] =
    "<script>window.runParams = {\n};\nwindow._d_c_.DCData = {\"imagePathList\":["
    "\"https://ae01.alicdn.com/kf/S2.jpg\"]};</script>";

// Checks the order of the decisions: legacy marker, robot check, 404 page, then the readers. Rows
// that hold two markers at once pin down which one wins.
TEST(ReadProductPage, Verdicts) {
  struct Row {
    const char* name;
    std::string page;
    std::string_view final_url;
    PageVerdict verdict;
    // Compared for kProduct rows only, so the other rows leave it at its default.
    PageFormat format = PageFormat::kLegacy;
  };
  // The assignment to window.runParams.imageBigViewURL is the legacy marker. One row joins it with
  // x5secdata and module data and still expects kLegacy, which holds only while the legacy check
  // comes first.
  const std::string legacy =
      R"(<script>window.runParams.imageBigViewURL=["https://h.example/a.jpg"];</script>)";
  // Several markers are set against a near miss. A captcha action blocks beside window._config_
  // but not without it, and the og:title "404 page" gives kNotFound while "404 page cable" stays a
  // product. In the first row the body says nothing, so final_url alone must give kBlocked.
  const Row kRows[] = {
      {"a block page reached by a redirect", "<html><body>Loading</body></html>",
       "https://www.aliexpress.com:443/item/1005008204179129.html/_____tmd_____/"
       "punish?x5secdata=xe1b&x5step=2",
       PageVerdict::kBlocked},
      {"the robot check's config, blanks around the colon",
       "<script>window._config_ = {\n \"action\" : \"captcha\",\n \"url\": "
       "\"/x\"};</script>",
       "", PageVerdict::kBlocked},
      {"the captcha title, any case", "<TITLE>Captcha Interception</TITLE>", "",
       PageVerdict::kBlocked},
      {"x5secdata in a form", R"(<form action="/check"><input name="x5secdata"></form>)",
       "", PageVerdict::kBlocked},
      {"the block wins over product data behind it",
       std::string(kModule) + "<iframe src=\"/_____tmd_____/punish\"></iframe>", "",
       PageVerdict::kBlocked},
      {"an action of captcha without the robot check's config is no block",
       std::string(kModule) + R"({"action":"captcha"})", "", PageVerdict::kProduct,
       PageFormat::kModule},
      {"the word punish alone is no block",
       std::string(kModule) + "<p>No punishment for returns</p>", "",
       PageVerdict::kProduct, PageFormat::kModule},
      {"the 404 page",
       R"(<meta property="og:title" content="404 page"><script>window.runParams = {};</script>)",
       "", PageVerdict::kNotFound},
      {"the 404 page, title in other case and blanks",
       R"(<meta content=" 404 Page " property="og:title"/>)", "", PageVerdict::kNotFound},
      {"another og:title is a product",
       std::string(kModule) + R"(<meta property="og:title" content="404 page cable">)",
       "", PageVerdict::kProduct, PageFormat::kModule},
      {"a legacy marker gives the legacy reader the page, robot markers or not",
       legacy + "<script>x5secdata</script>" + kModule, "", PageVerdict::kProduct,
       PageFormat::kLegacy},
      {"runParams data before the shell",
       std::string(kModule) +
           R"(<script>window._d_c_.DCData = {"imagePathList":["https://h.example/a.jpg"]};</script>)",
       "", PageVerdict::kProduct, PageFormat::kModule},
      {"the shell", kShell, "", PageVerdict::kProduct, PageFormat::kDcData},
      {"a truncated data object, no shell",
       "window.runParams = { data: {\"imageModule\":{\"imagePathList\":[\"https://", "",
       PageVerdict::kUnrecognised},
      {"an empty runParams, no shell", "<script>window.runParams = {\n};</script>", "",
       PageVerdict::kUnrecognised},
      {"a page of no kind", "<html><body>Hello</body></html>", "",
       PageVerdict::kUnrecognised},
      {"an empty body", "", "", PageVerdict::kUnrecognised},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Goes through ReadPage rather than ReadProductPage, so the rows also check that final_url is
    // handed on.
    const PageReading read =
        harvest::ReadPage(row.page, Reading::kCurrent, row.final_url);
    ASSERT_EQ(read.verdict, row.verdict);
    if (row.verdict == PageVerdict::kProduct) {
      EXPECT_EQ(read.product.format, row.format);
    }
  }
}

// A legacy page is read in the current mode exactly as the legacy fetch and reader
// read it: UTF-8 turned into GBK, the description address rewritten to http; what the
// reader names comes back as UTF-8, the engine's texts.
TEST(ReadProductPage, LegacyPageAsTheLegacyReaderReadsIt) {
  // The bytes E4 B8 AD are one character in UTF-8; D6 D0 in the second page is the same character
  // in GBK. Both pages must therefore name the same picture address.
  const std::string page =
      "window.runParams.imageBigViewURL=[\"https://h.example/\xE4\xB8\xAD.jpg\"];\n"
      "window.runParams.detailDesc=\"https://h.example/desc.htm\";";
  const PageReading read = harvest::ReadPage(page, Reading::kCurrent);
  ASSERT_EQ(read.verdict, PageVerdict::kProduct);
  EXPECT_EQ(read.product.format, PageFormat::kLegacy);
  EXPECT_EQ(read.product.main.addresses,
            std::vector<std::string>{"https://h.example/\xE4\xB8\xAD.jpg"});
  // Only the description address changes its scheme; the picture address above keeps its https.
  EXPECT_EQ(read.product.desc_url, "http://h.example/desc.htm");

  // A legacy page served as GBK is no UTF-8; it is read as it stands, as GBK.
  const std::string gbk =
      "window.runParams.imageBigViewURL=[\"https://h.example/\xD6\xD0.jpg\"];";
  // GBK went in and UTF-8 comes out, so a caller of the current reading gets one encoding
  // whichever way the page was served.
  EXPECT_EQ(harvest::ReadPage(gbk, Reading::kCurrent).product.main.addresses,
            std::vector<std::string>{"https://h.example/\xE4\xB8\xAD.jpg"});

  // The legacy reading itself keeps its page's GBK bytes.
  EXPECT_EQ(harvest::ReadPage(gbk, Reading::kLegacy).product.main.addresses,
            std::vector<std::string>{"https://h.example/\xD6\xD0.jpg"});
}

TEST(ReadDescription, TodaysFormatsCompleteAndCutTheLegacyMatches) {
  // Six matches, one for each case: an address without scheme and with a size suffix, an "&amp;"
  // in a query, an empty value, a data: placeholder, a data-src, and a repeat of the first
  // picture. The data-src counts because its name ends in src, followed by the same ="..." text.
  const std::string desc =
      "<p><img src=\"//ae01.alicdn.com/kf/Ha.jpg_Q90.jpg_.webp\" width=\"750\">"
      "<img src=\"https://ae01.alicdn.com/kf/Hb.png?x=1&amp;y=2\">"
      "<img src=\"\"><img src=\"data:image/gif;base64,R0lG\">"
      "<img data-src=\"https://ae01.alicdn.com/kf/Hc.jpg_640x640.jpg\">"
      "<img src=\"//ae01.alicdn.com/kf/Ha.jpg\"></p>";
  // Six matches become four, in page order: the empty value and the data: placeholder drop out.
  // Ha.jpg stands twice, because the suffixed and the plain address come to the same original and
  // repeats are not removed at this step.
  const std::vector<std::string> want = {
      "https://ae01.alicdn.com/kf/Ha.jpg", "https://ae01.alicdn.com/kf/Hb.png?x=1&y=2",
      "https://ae01.alicdn.com/kf/Hc.jpg", "https://ae01.alicdn.com/kf/Ha.jpg"};
  // Today's four formats must give the same list; only kLegacy is treated differently.
  for (PageFormat format : {PageFormat::kModule, PageFormat::kComponent,
                            PageFormat::kUpper, PageFormat::kDcData}) {
    SCOPED_TRACE(harvest::FormatName(format));
    const harvest::PictureList pictures = harvest::ReadDescription(desc, format);
    EXPECT_EQ(pictures.addresses, want);
    EXPECT_FALSE(pictures.error);
  }
  // The legacy reading keeps every match as it stands.
  EXPECT_EQ(harvest::ReadDescription(desc, PageFormat::kLegacy).addresses,
            (std::vector<std::string>{"//ae01.alicdn.com/kf/Ha.jpg_Q90.jpg_.webp",
                                      "https://ae01.alicdn.com/kf/Hb.png?x=1&amp;y=2", "",
                                      "data:image/gif;base64,R0lG",
                                      "https://ae01.alicdn.com/kf/Hc.jpg_640x640.jpg",
                                      "//ae01.alicdn.com/kf/Ha.jpg"}));
}

}  // namespace
