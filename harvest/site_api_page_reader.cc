/*
 * Reads a product out of the site API's answer and tells a robot check from other failures. Read
 * does the work for both public functions: it strips the JSONP wrapper, parses, judges "ret"
 * before it looks at data.result, and then fills a ProductPage member by member. Below data.result
 * a missing member is no failure, and the others are still read. The code of a refusal leaves Read
 * through its `code` parameter; JudgeSiteApiAnswer bases its verdict on it, while ReadSiteApiPage
 * drops it.
 */
#include "harvest/site_api_page_reader.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "harvest/picture_address.h"
#include "harvest/sku_values.h"
#include "text/json_reading.h"

namespace harvest {
namespace {

using base::ErrorCode;
using base::Fail;
using nlohmann::json;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$' || c == '.';
}

// The JSON text of a JSON or JSONP answer; empty when it is neither.
std::string_view JsonText(std::string_view answer) {
  std::string_view text = Trim(answer);
  // Returned without a look at its end: a truncated object is left for the parse in Read to turn
  // down.
  if (text.starts_with('{')) return text;
  std::size_t name = 0;
  while (name < text.size() && IsNameChar(text[name])) ++name;
  // A name of length 0 covers the empty text too, so text[0] is not read there. "cb_3(" passes,
  // "1cb(" does not.
  if (name == 0 || (text[0] >= '0' && text[0] <= '9')) return {};
  std::string_view rest = Trim(text.substr(name));
  if (!rest.starts_with('(')) return {};
  rest.remove_prefix(1);
  if (rest.ends_with(';')) rest = Trim(rest.substr(0, rest.size() - 1));
  if (!rest.ends_with(')')) return {};
  rest.remove_suffix(1);
  return Trim(rest);
}

// Takes null and answers null, so that lookups can be nested: Member(Member(&root, "data"), "url")
// is null when either step fails. The pointer leads into the parsed tree and is good only while
// that tree lives.
const json* Member(const json* object, const char* key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto found = object->find(key);
  return found == object->end() ? nullptr : &*found;
}

void AddPicture(const json* value, std::vector<std::string>& list) {
  if (value != nullptr && value->is_string() &&
      !value->get_ref<const std::string&>().empty()) {
    // Completed before it is tested, because an address starting with "//" gets its scheme only
    // here. Order and duplicates are kept.
    const std::string address = PictureAddress(value->get_ref<const std::string&>());
    if (IsWebAddress(address)) list.push_back(address);
  }
}

// True for the codes the site answers once it wants a person to prove itself, or a
// session it no longer trusts; the robot check's page is its kin in the browser.
bool IsValidationCode(std::string_view code) {
  // Compared as prefixes because a message may follow the code ("RGV587_ERROR::SM::...") and the
  // token codes differ in their endings.
  for (const std::string_view prefix :
       {"FAIL_SYS_USER_VALIDATE", "RGV587_ERROR", "FAIL_SYS_TOKEN_"}) {
    if (code.starts_with(prefix)) return true;
  }
  return false;
}

// ReadSiteApiPage, with the answer's "ret" code put in `code` when it is not success.
base::Result<ProductPage> Read(std::string_view answer, std::string& code) {
  const std::string_view text = JsonText(answer);
  if (text.empty())
    return Fail(ErrorCode::kDecode, "the site API's answer is not JSON or JSONP");
  const json root = text::ReadJson(text);
  if (!root.is_object())
    return Fail(ErrorCode::kDecode, "the site API's answer is not a JSON object");
  // An answer whose "ret" is missing, empty or no array goes on to data.result; otherwise the
  // first entry alone decides.
  if (const json* ret = Member(&root, "ret");
      ret != nullptr && ret->is_array() && !ret->empty()) {
    const json& first = ret->front();
    // Whatever else "ret" holds is the page's to shape, and no reason to walk it.
    if (!first.is_string())
      return Fail(ErrorCode::kDecode, "the site API answered a \"ret\" that is not text");
    if (const std::string& ret_code = first.get_ref<const std::string&>();
        !ret_code.starts_with("SUCCESS")) {
      code = ret_code;
      // The check's own answer names the robot check's page in data.url.
      if (const json* url = Member(Member(&root, "data"), "url");
          url != nullptr && url->is_string() &&
          url->get_ref<const std::string&>().find("_____tmd_____") != std::string::npos) {
        // This puts the robot check's marker into `code`, where JudgeSiteApiAnswer finds it even
        // behind a code that IsValidationCode does not know.
        code += " (" + url->get_ref<const std::string&>() + ")";
      }
      return Fail(ErrorCode::kDecode, "the site API answered " + code);
    }
  }
  const json* result = Member(Member(&root, "data"), "result");
  if (result == nullptr || !result->is_object()) {
    return Fail(ErrorCode::kDecode, "the site API's answer has no data.result");
  }
  ProductPage page;
  page.format = PageFormat::kSiteApi;
  if (const json* list = Member(Member(result, "HEADER_IMAGE_PC"), "imagePathList");
      list != nullptr && list->is_array()) {
    for (const json& picture : *list) AddPicture(&picture, page.main.addresses);
  }
  const json* sku = Member(result, "SKU");
  const json* properties = Member(sku, "skuProperties");
  // The older list is used only when skuProperties is absent; one that is present wins, whatever
  // its type.
  if (properties == nullptr) properties = Member(sku, "productSKUPropertyList");
  if (properties != nullptr) ReadSkuValues(*properties, page);
  if (const json* title = Member(Member(result, "PRODUCT_TITLE"), "text");
      title != nullptr && title->is_string()) {
    page.title = title->get<std::string>();
  }
  if (const json* desc = Member(Member(result, "DESC"), "pcDescUrl");
      desc != nullptr && desc->is_string()) {
    const std::string address = CompleteAddress(desc->get_ref<const std::string&>());
    if (IsWebAddress(address)) page.desc_url = address;
  }
  return page;
}

}  // namespace

base::Result<ProductPage> ReadSiteApiPage(std::string_view answer) {
  std::string code;
  return Read(answer, code);
}

SiteApiReading JudgeSiteApiAnswer(std::string_view answer) {
  std::string code;
  base::Result<ProductPage> page = Read(answer, code);
  if (page)
    return {
        .verdict = SiteApiVerdict::kProduct, .product = std::move(*page), .cause = {}};
  // `code` is still empty when the answer failed for another reason than a refusing "ret", so such
  // a failure is never taken for the robot check.
  const bool check =
      IsValidationCode(code) || code.find("_____tmd_____") != std::string::npos;
  return {.verdict = check ? SiteApiVerdict::kRobotCheck : SiteApiVerdict::kFailed,
          .product = {},
          .cause = std::move(page.error().detail)};
}

}  // namespace harvest
