#include "harvest/failure_cause.h"

#include <charconv>
#include <cstring>

#include "harvest/texts.h"
#include "harvest/unread_kinds.h"
#include "text/ascii_case.h"

namespace harvest {
namespace {

bool Holds(std::string_view detail, std::string_view part) {
  return text::ContainsIgnoringAsciiCase(detail, part);
}

// The status of "status <code>..." details, or 0.
int HttpStatus(std::string_view detail) {
  const std::size_t at = detail.find("status ");
  if (at == std::string_view::npos) return 0;
  int status = 0;
  const char* start = detail.data() + at + 7;
  const auto [end, error] = std::from_chars(start, detail.data() + detail.size(), status);
  return error == std::errc() && end - start == 3 ? status : 0;
}

// The words of an UnreadKindsCause detail; the reason runs to the next "; ".
std::string UnreadKindsWords(std::string_view detail, std::size_t marker) {
  const CauseTexts& causes = GbkTexts().causes;
  const std::string_view kinds = detail.substr(0, marker);
  std::string_view reason = detail.substr(marker + std::strlen(kUnreadKindsMarker));
  reason = reason.substr(0, reason.find("; "));
  const bool sku = kinds.find("sku") != std::string_view::npos;
  const bool desc = kinds.find("desc") != std::string_view::npos;
  std::string words = sku && desc ? causes.unread_sku_desc
                      : sku       ? causes.unread_sku
                                  : causes.unread_desc;
  if (reason == kNeedsBrowser) return words + causes.needs_browser;
  constexpr std::string_view kApi = "the site API answered ";
  if (reason.starts_with(kApi) && HttpStatus(reason) == 0)
    return words + causes.api_failed + std::string(reason.substr(kApi.size()));
  if (Holds(reason, "site API")) return words + causes.api_failed + FailureCause(reason);
  return words + causes.browser_failed + FailureCause(reason);
}

}  // namespace

std::string FailureCause(std::string_view detail) {
  const CauseTexts& causes = GbkTexts().causes;
  if (const std::size_t marker = detail.find(kUnreadKindsMarker);
      marker != std::string_view::npos) {
    return UnreadKindsWords(detail, marker);
  }
  // Before the address rules: these causes end with the page's address.
  if (Holds(detail, "description page came empty")) return causes.description_empty;
  if (Holds(detail, "description page says the marketplace is busy"))
    return causes.description_busy;
  if (Holds(detail, "description page does not decode"))
    return causes.description_undecodable;
  if (const int status = HttpStatus(detail); status != 0) {
    const std::string code = causes.http_status + std::to_string(status);
    if (status == 404 || status == 410) return code + causes.http_not_found;
    if (status == 403 || status == 401) return code + causes.http_refused;
    if (status == 429) return code + causes.http_too_many;
    if (status >= 500) return code + causes.http_server;
    return code;
  }
  if (detail == "interrupted" || Holds(detail, "abandoned")) return causes.stopped;
  if (Holds(detail, "MiB free") || Holds(detail, "No space left"))
    return causes.disk_full;
  if (Holds(detail, "timed out") || Holds(detail, "timeout") ||
      Holds(detail, "too slow") || Holds(detail, "stalled") ||
      Holds(detail, "minimum speed")) {
    return causes.time_out;
  }
  if (Holds(detail, "resolve")) return causes.no_such_host;
  if (Holds(detail, "connect") || Holds(detail, "refused") || Holds(detail, "closed") ||
      Holds(detail, "receiving data") || Holds(detail, "reset")) {
    return causes.connection;
  }
  if (Holds(detail, "holds no address")) return causes.no_address;
  if (Holds(detail, "item id")) return causes.no_item_id;
  if (Holds(detail, "HTML page")) return causes.not_a_picture;
  if (Holds(detail, "empty data") || Holds(detail, "empty file")) return causes.empty;
  if (Holds(detail, "truncated") || Holds(detail, "premature") ||
      Holds(detail, "cut short"))
    return causes.cut_short;
  if (Holds(detail, "memory")) return causes.memory;
  if (Holds(detail, "pixels")) return causes.too_large;
  if (Holds(detail, "not an http") || Holds(detail, "https")) return causes.bad_address;
  if (Holds(detail, "font")) return causes.no_font;
  return causes.other + std::string(detail);
}

}  // namespace harvest
