#include "cli/event_stream.h"

#include <nlohmann/json.hpp>

#include <string>

#include "text/code_page.h"

namespace cli {
namespace {

using nlohmann::ordered_json;

// Engine texts are GBK; JSON is UTF-8.
std::string Utf8(const std::string& gbk) { return text::AnsiToUtf8(gbk); }

}  // namespace

EventStream::EventStream(std::ostream& out) : out_(out) {}

template <class Json>
void EventStream::Write(const Json& object) {
  // Whatever bytes a page held, the line stays valid UTF-8 JSON.
  const std::string line =
      object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard lock(mutex_);
  out_ << line << '\n' << std::flush;
}

void EventStream::OnRunStart(const harvest::RunStarted& event) {
  Write(ordered_json{{"event", "run-start"}, {"total", event.total}});
}

void EventStream::OnItemStart(const harvest::ItemStarted& event) {
  Write(ordered_json{{"event", "item-start"},
                     {"line", event.line},
                     {"address", Utf8(event.address)},
                     {"id", Utf8(event.item_id)}});
}

void EventStream::OnPicture(const harvest::PictureDone& event) {
  ordered_json object{{"event", "picture"},
                      {"line", event.line},
                      {"kind", harvest::KindName(event.kind)},
                      {"number", event.number},
                      {"address", Utf8(event.address)},
                      {"file", Utf8(event.file)},
                      {"stored", event.stored}};
  if (event.dry_run)
    object["dry_run"] = true;
  else if (!event.stored)
    object["error"] = Utf8(event.error);
  Write(object);
}

void EventStream::OnItemEnd(const harvest::ItemEnded& event) {
  ordered_json object{{"event", "item-end"},
                      {"line", event.line},
                      {"id", Utf8(event.item_id)},
                      {"outcome", harvest::OutcomeName(event.outcome)}};
  object["format"] =
      event.format ? ordered_json(harvest::FormatName(*event.format)) : ordered_json();
  object["sku"] = event.sku;
  object["main"] = event.main;
  object["desc"] = event.desc;
  object["failed"] = event.failed;
  if (!event.unavailable.empty()) {
    ordered_json kinds = ordered_json::array();
    for (const harvest::PictureKind kind : event.unavailable)
      kinds.push_back(harvest::KindName(kind));
    object["unavailable"] = kinds;
  }
  if (event.kept > 0) object["kept"] = event.kept;
  if (event.outcome == harvest::ItemOutcome::kSkipped)
    object["reason"] = Utf8(event.error);
  else if (event.outcome != harvest::ItemOutcome::kHarvested)
    object["error"] = Utf8(event.error);
  if (!event.browser.empty()) object["browser"] = Utf8(event.browser);
  Write(object);
}

void EventStream::OnRetry(const harvest::RequestRetried& event) {
  Write(ordered_json{{"event", "retry"},
                     {"line", event.line},
                     {"what", event.what},
                     {"address", Utf8(event.address)},
                     {"attempt", event.attempt},
                     {"delay_ms", event.delay_ms},
                     {"cause", Utf8(event.cause)}});
}

void EventStream::OnRunEnd(const harvest::RunEnded& event) {
  ordered_json object{{"event", "run-end"},
                      {"items", event.items},
                      {"harvested", event.harvested},
                      {"pictures", event.pictures},
                      {"failed_pictures", event.failed_pictures}};
  if (event.skipped > 0) object["skipped"] = event.skipped;
  if (event.interrupted) object["interrupted"] = true;
  Write(object);
}

}  // namespace cli
