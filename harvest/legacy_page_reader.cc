// The classic product page: three sections cut by fixed markers and scanned with
// fixed patterns. Kept exactly, so that pages of that era read as they always did.
#include <string>

#include "harvest/product_page.h"
#include "text/ascii_case.h"
#include "text/matcher.h"
#include "text/normalize_lines.h"
#include "text/replace_all.h"
#include "text/text_between.h"

namespace harvest {
namespace {

constexpr char kSkuStart[] = R"(<ul id="j-sku-list-3")";
constexpr char kMainStart[] = "window.runParams.imageBigViewURL=";
constexpr char kDescStart[] = R"(window.runParams.detailDesc=")";

// Group 1 of every match of `pattern` in the normalised `subject`, in order.
PictureList Scan(const std::string& subject, const char* pattern) {
  PictureList list;
  text::Matcher matcher;
  matcher.SetSubject(text::NormalizeLines(subject));
  matcher.SetPattern(pattern);
  for (;;) {
    base::Result<bool> found = matcher.NextMatch();
    if (!found) {
      list.error = found.error();
      return list;
    }
    if (!*found) return list;
    list.addresses.push_back(matcher.Group(1));
  }
}

}  // namespace

ProductPage ReadLegacyPage(std::string_view page) {
  const std::string page_text = text::NormalizeLines(page);
  ProductPage read;
  read.format = PageFormat::kLegacy;
  read.sku = Scan(text::TextBetween(page_text, kSkuStart, "</ul>"),
                  R"re(<img src="(.*?)_50x50.jpg)re");
  read.main = Scan(text::TextBetween(page_text, kMainStart, "]"), R"re("(.*?)")re");
  read.desc_url =
      text::ReplaceAll(text::TextBetween(page_text, kDescStart, "\""), "https", "http");
  return read;
}

bool HasLegacyMarker(std::string_view page) {
  for (const char* marker : {kSkuStart, kMainStart, kDescStart}) {
    if (text::ContainsIgnoringAsciiCase(page, marker)) return true;
  }
  return false;
}

PictureList ReadLegacyDescription(std::string_view desc_page) {
  return Scan(std::string(desc_page), R"re(src="(.*?)")re");
}

}  // namespace harvest
