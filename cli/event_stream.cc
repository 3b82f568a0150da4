#include "cli/event_stream.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harvest/failure_cause.h"

namespace cli {
namespace {

using nlohmann::ordered_json;

constexpr std::size_t kSlice = 64 * 1024;

ordered_json KindNames(const std::vector<harvest::PictureKind>& kinds) {
  ordered_json names = ordered_json::array();
  for (const harvest::PictureKind kind : kinds) names.push_back(harvest::KindName(kind));
  return names;
}

}  // namespace

EventStream::EventStream(std::unique_ptr<EventFile> out, std::size_t buffer_bytes)
    : out_(std::move(out)),
      buffer_bytes_(buffer_bytes),
      writer_([this] { WriteQueued(); }) {}

EventStream::~EventStream() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    if (!writer_done_) FailLocked("the run ended before every event was written");
  }
  changed_.notify_all();
  out_->Abort();
  writer_.join();
}

void EventStream::FailLocked(std::string cause) {
  if (failure_.empty()) failure_ = std::move(cause);
  queued_.clear();
}

template <class Json>
void EventStream::Write(const Json& object) {
  // Whatever bytes a page held, the line stays valid UTF-8 JSON.
  std::string line =
      object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  {
    std::lock_guard lock(mutex_);
    if (!failure_.empty() || closing_) return;
    if (queued_.size() + line.size() > buffer_bytes_) {
      // Waiting here would hand the reader's stall on to the harvest.
      return FailLocked("the events' reader fell more than " +
                        std::to_string(buffer_bytes_) + " bytes behind");
    }
    queued_ += line;
  }
  changed_.notify_all();
}

void EventStream::WriteQueued() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock,
                  [&] { return !queued_.empty() || closing_ || !failure_.empty(); });
    if (!failure_.empty() || queued_.empty()) break;
    const std::string lines = std::exchange(queued_, std::string());
    // In slices, so that Finish sees a slow reader still taking something.
    for (std::size_t at = 0; at < lines.size() && failure_.empty(); at += kSlice) {
      lock.unlock();
      const base::Result<void> written =
          out_->Write(std::string_view(lines).substr(at, kSlice));
      lock.lock();
      if (written) {
        written_ += std::min(kSlice, lines.size() - at);
      } else {
        FailLocked(written.error().detail);
      }
      changed_.notify_all();
    }
  }
  writer_done_ = true;
  changed_.notify_all();
}

base::Result<void> EventStream::Finish(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  closing_ = true;
  changed_.notify_all();
  std::uint64_t seen = written_;
  while (!writer_done_) {
    const bool moved = changed_.wait_for(
        lock, patience, [&] { return writer_done_ || written_ != seen; });
    if (!moved) {
      FailLocked("the events' reader took nothing for " +
                 std::to_string(patience.count()) + " ms at the end of the run");
      break;
    }
    seen = written_;
  }
  // A write the reader holds ends now rather than when this object goes.
  if (!writer_done_) out_->Abort();
  if (failure_.empty()) return {};
  return base::Fail(base::ErrorCode::kIo, failure_);
}

void EventStream::OnRunStart(const harvest::RunStarted& event) {
  Write(ordered_json{{"event", "run-start"}, {"total", event.total}});
}

void EventStream::OnItemStart(const harvest::ItemStarted& event) {
  Write(ordered_json{{"event", "item-start"},
                     {"line", event.line},
                     {"address", event.address},
                     {"id", event.item_id}});
}

void EventStream::OnPicture(const harvest::PictureDone& event) {
  ordered_json object{{"event", "picture"},
                      {"line", event.line},
                      {"kind", harvest::KindName(event.kind)},
                      {"number", event.number},
                      {"address", event.address},
                      {"file", event.file.ToUtf8()},
                      {"stored", event.stored}};
  if (!event.copy_of.empty()) object["copy_of"] = event.copy_of.ToUtf8();
  if (event.dry_run) {
    object["dry_run"] = true;
    object["would"] = event.kept ? "keep" : !event.copy_of.empty() ? "copy" : "fetch";
  } else if (!event.stored) {
    if (event.skipped) object["skipped"] = true;
    object["error"] = event.error;
    object["code"] = harvest::CauseId(event.cause_code);
  } else {
    object["way"] = harvest::WayName(event.way);
  }
  Write(object);
}

void EventStream::OnItemEnd(const harvest::ItemEnded& event) {
  ordered_json object{{"event", "item-end"},
                      {"line", event.line},
                      {"id", event.item_id},
                      {"outcome", harvest::OutcomeName(event.outcome)}};
  object["format"] =
      event.format ? ordered_json(harvest::FormatName(*event.format)) : ordered_json();
  object["sku"] = event.sku;
  object["main"] = event.main;
  object["desc"] = event.desc;
  object["video"] = event.video;
  object["failed"] = event.failed;
  object["failed_video"] = event.failed_video;
  if (!event.unavailable.empty()) object["unavailable"] = KindNames(event.unavailable);
  if (!event.missing.empty()) object["missing"] = KindNames(event.missing);
  if (event.kept > 0) object["kept"] = event.kept;
  if (!event.removed.empty()) object["removed"] = event.removed.size();
  if (event.outcome == harvest::ItemOutcome::kSkipped)
    object["reason"] = event.error;
  else if (event.outcome != harvest::ItemOutcome::kHarvested)
    object["error"] = event.error;
  if (event.outcome != harvest::ItemOutcome::kHarvested)
    object["code"] = harvest::CauseId(event.cause_code);
  if (!event.browser.empty()) object["browser"] = event.browser;
  Write(object);
}

void EventStream::OnRetry(const harvest::RequestRetried& event) {
  Write(ordered_json{{"event", "retry"},
                     {"line", event.line},
                     {"what", event.what},
                     {"address", event.address},
                     {"attempt", event.attempt},
                     {"delay_ms", event.delay_ms},
                     {"cause", event.cause},
                     {"code", harvest::CauseId(event.cause_code)}});
}

void EventStream::OnRunEnd(const harvest::RunEnded& event) {
  ordered_json object{{"event", "run-end"},
                      {"items", event.items},
                      {"harvested", event.harvested},
                      {"pictures", event.pictures},
                      {"failed_pictures", event.failed_pictures},
                      {"videos", event.videos},
                      {"failed_videos", event.failed_videos}};
  if (event.skipped > 0) object["skipped"] = event.skipped;
  if (event.interrupted) object["interrupted"] = true;
  if (event.dry_run) {
    object["dry_run"] = true;
    object["would_fetch"] = event.would_fetch;
    object["would_keep"] = event.would_keep;
    object["would_copy"] = event.would_copy;
  }
  Write(object);
}

}  // namespace cli
