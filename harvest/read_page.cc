/*
 * Decides what a fetched page is and takes the product's data from it. ReadPage hands the page to
 * the legacy reader as it stands or passes it to ReadProductPage, which looks for the legacy
 * marker, a robot check and a not-found page before it tries the other page readers in turn.
 * ReadDescription handles the separate description page, whose picture addresses are cleaned and
 * filtered unless the format is legacy.
 */
#include "harvest/read_page.h"

#include <string>

#include "harvest/meta_property.h"
#include "harvest/page_readers.h"
#include "harvest/picture_address.h"
#include "text/ascii_case.h"
#include "text/code_page.h"

namespace harvest {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns text.size() when only blanks are left, so callers must check the bound before indexing.
std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// `"action"`, a colon and a value opening with "captcha", blanks allowed between.
bool HasCaptchaAction(std::string_view page) {
  constexpr std::string_view kKey = "\"action\"";
  for (std::size_t at = page.find(kKey); at != std::string_view::npos;
       at = page.find(kKey, at + 1)) {
    std::size_t i = SkipBlanks(page, at + kKey.size());
    // A page may hold other "action" texts, so one without a colon moves the search on instead of
    // ending it.
    if (i >= page.size() || page[i] != ':') continue;
    i = SkipBlanks(page, i + 1);
    // i is at most page.size(), where substr gives an empty view and does not throw.
    if (page.substr(i).starts_with("\"captcha")) return true;
  }
  return false;
}

// Every "&amp;" as "&", byte by byte: the description page's bytes may be UTF-8, which
// text::ReplaceAll would read as GBK and so pass over an "&amp;" behind some characters.
std::string DecodeAmpersands(std::string_view value) {
  constexpr std::string_view kEntity = "&amp;";
  std::string out;
  out.reserve(value.size());
  std::size_t at = 0;
  for (std::size_t found = value.find(kEntity); found != std::string_view::npos;
       found = value.find(kEntity, at)) {
    // The search resumes behind the entity, so text is decoded once only: "&amp;amp;" becomes
    // "&amp;", not "&".
    out.append(value.substr(at, found - at)).push_back('&');
    at = found + kEntity.size();
  }
  out.append(value.substr(at));
  return out;
}

std::string LegacyText(std::string_view utf8_page) {
  std::string text = text::Utf8ToAnsi(utf8_page);
  // When the conversion yields nothing, the legacy reader gets the page's own bytes instead.
  if (text.empty()) text = std::string(utf8_page);
  return text;
}

// What the legacy reader cut from the page's GBK form, as today's reading holds texts.
ProductPage Utf8Page(ProductPage page) {
  for (PictureList* list : {&page.sku, &page.main})
    for (std::string& address : list->addresses) address = text::AnsiToUtf8(address);
  page.desc_url = text::AnsiToUtf8(page.desc_url);
  return page;
}

}  // namespace

bool IsRobotCheck(std::string_view page, std::string_view final_url) {
  if (final_url.find("/_____tmd_____/") != std::string_view::npos) return true;
  if (page.find("_____tmd_____") != std::string_view::npos ||
      page.find("x5secdata") != std::string_view::npos ||
      text::ContainsIgnoringAsciiCase(page, "<title>Captcha Interception</title>")) {
    return true;
  }
  // The config object alone is not enough; the page must also carry a captcha action.
  return page.find("window._config_") != std::string_view::npos && HasCaptchaAction(page);
}

bool IsNotFoundPage(std::string_view page) {
  const std::optional<std::string> title = MetaProperty(page, "og:title");
  if (!title) return false;
  std::string_view value = *title;
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  // The whole trimmed title must match, so a product whose title merely contains these words is
  // not taken for a missing page.
  return text::EqualsIgnoringAsciiCase(value, "404 page");
}

PageReading ReadProductPage(std::string_view utf8_page, std::string_view final_url) {
  // This comes before the robot check, so a page with the legacy marker is read as a product even
  // if it also holds one of that check's texts.
  if (HasLegacyMarker(utf8_page)) {
    return {PageVerdict::kProduct, Utf8Page(ReadLegacyPage(LegacyText(utf8_page)))};
  }
  if (IsRobotCheck(utf8_page, final_url)) return {PageVerdict::kBlocked, {}};
  if (IsNotFoundPage(utf8_page)) return {PageVerdict::kNotFound, {}};
  for (auto* reader :
       {&ReadModulePage, &ReadComponentPage, &ReadUpperPage, &ReadDcDataPage}) {
    // The first reader to return a product wins, so the order of the list decides for a page that
    // several could read.
    if (std::optional<ProductPage> product = reader(utf8_page)) {
      return {PageVerdict::kProduct, std::move(*product)};
    }
  }
  return {PageVerdict::kUnrecognised, {}};
}

PageReading ReadPage(std::string_view page, Reading reading, std::string_view final_url) {
  // The verdict is kProduct whatever the legacy reader found, and final_url plays no part.
  if (reading == Reading::kLegacy) return {PageVerdict::kProduct, ReadLegacyPage(page)};
  return ReadProductPage(page, final_url);
}

PictureList ReadDescription(std::string_view desc_page, PageFormat format) {
  PictureList found = ReadLegacyDescription(desc_page);
  if (format == PageFormat::kLegacy) return found;
  PictureList pictures;
  pictures.error = std::move(found.error);
  for (const std::string& value : found.addresses) {
    std::string address = PictureAddress(DecodeAmpersands(value));
    // An entry that does not come out as a web address is dropped, so the list may be shorter than
    // what was found.
    if (IsWebAddress(address)) pictures.addresses.push_back(std::move(address));
  }
  return pictures;
}

}  // namespace harvest
