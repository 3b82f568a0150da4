/*
 * Sorts what came for a description page into one verdict and turns a verdict into an error that
 * names the cause. The checks run in a fixed order and the first that fits decides; what none of
 * them claims is taken for a description. The two public functions share no state, so a caller can
 * judge first and ask for the cause later.
 */
#include "harvest/description_check.h"

#include "harvest/read_page.h"
#include "text/ascii_case.h"

namespace harvest {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The marketplace's overload pages, in English and in Chinese ("系统繁忙", "被挤爆啦").
bool IsBusyPage(std::string_view body) {
  // A page that names a source for a picture or script is not taken for a busy page, so a seller's
  // own text with "server is busy" beside its pictures stays a description.
  if (body.find("src=") != std::string_view::npos ||
      body.find("SRC=") != std::string_view::npos)
    return false;
  // The English phrases are matched in any case; the Chinese ones are compared as UTF-8 bytes.
  return text::ContainsIgnoringAsciiCase(body, "system is busy") ||
         text::ContainsIgnoringAsciiCase(body, "server is busy") ||
         body.find("\xE7\xB3\xBB\xE7\xBB\x9F\xE7\xB9\x81\xE5\xBF\x99") !=
             std::string_view::npos ||
         body.find("\xE8\xA2\xAB\xE6\x8C\xA4\xE7\x88\x86") != std::string_view::npos;
}

}  // namespace

DescriptionVerdict JudgeDescriptionPage(std::string_view body,
                                        std::string_view final_url) {
  // Comes first because the final address alone can settle it: an empty body that ended at the
  // robot check's address is reported as the robot check, not as empty.
  if (IsRobotCheck(body, final_url)) return DescriptionVerdict::kRobotCheck;
  // The two leading bytes mark gzip data even when no NUL follows in the body.
  if (body.starts_with("\x1F\x8B") || body.find('\0') != std::string_view::npos)
    return DescriptionVerdict::kUndecodable;
  // Starts as true, so a body of no bytes counts as blank like one of spaces and line ends.
  bool blank = true;
  for (const char c : body) blank = blank && IsBlank(c);
  if (blank) return DescriptionVerdict::kEmpty;
  if (IsBusyPage(body)) return DescriptionVerdict::kBusy;
  return DescriptionVerdict::kPage;
}

// Each verdict gets the code kDecode; the cause and the detail tell them apart.
base::Error DescriptionVerdictCause(DescriptionVerdict verdict) {
  using base::Cause;
  const auto error = [](const char* detail, Cause cause) {
    return base::Error{base::ErrorCode::kDecode, detail, cause};
  };
  switch (verdict) {
    case DescriptionVerdict::kPage:
      return error("", Cause::kOther);
    case DescriptionVerdict::kRobotCheck:
      return error("the marketplace answered the description page with its robot check",
                   Cause::kRobotCheck);
    case DescriptionVerdict::kEmpty:
      return error("the description page came empty", Cause::kEmpty);
    case DescriptionVerdict::kBusy:
      return error("the description page says the marketplace is busy",
                   Cause::kMarketplaceBusy);
    case DescriptionVerdict::kUndecodable:
      return error("the description page does not decode (compressed or binary bytes)",
                   Cause::kUndecodable);
  }
  // Reached only by a value that is none of the enumerators. With no default in the switch, a
  // compiler can warn when a new verdict has no case.
  return error("", Cause::kOther);
}

}  // namespace harvest
