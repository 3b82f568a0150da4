/*
 * Turns the run's events into lines of text. Requests, retries and picture outcomes pass through
 * one locked writer to a stream, while the pictures of a dry run go to the run log as one text
 * each. The two picture handlers test dry_run in opposite ways, so a picture event gives a line in
 * just one of them.
 */
#include "cli/request_log.h"

#include <string>

#include "harvest/failure_cause.h"

namespace cli {

void RequestLog::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  out_ << "velmar-harvest: " << text << "\n" << std::flush;
}

// A line number of 0 drops the "line N: " prefix. The attempt is named from the second on, so
// attempt 2 ends in " (attempt 2)" and attempt 1 adds nothing.
void RequestLog::OnRequest(const harvest::RequestMade& event) {
  Line((event.line > 0 ? "line " + std::to_string(event.line) + ": " : std::string()) +
       event.what + " " + event.address +
       (event.attempt > 1 ? " (attempt " + std::to_string(event.attempt) + ")" : ""));
}

void RequestLog::OnRetry(const harvest::RequestRetried& event) {
  Line("line " + std::to_string(event.line) + ": " + event.what + " " + event.address +
       " failed (" + event.cause + harvest::CommandLineCause(event.cause_code) +
       "); attempt " + std::to_string(event.attempt) + " in " +
       std::to_string(event.delay_ms) + " ms");
}

void RequestLog::OnPicture(const harvest::PictureDone& event) {
  if (event.dry_run) return;
  Line("line " + std::to_string(event.line) + ": picture " + event.address + ": " +
       (event.stored
            ? "stored as " + event.file.ToUtf8()
            : "failed: " + event.error + harvest::CommandLineCause(event.cause_code)) +
       (event.copy_of.empty()
            ? ""
            : " (a copy of " + event.copy_of.ToUtf8() + ", no request of its own)"));
}

// kept is tested before copy_of, so a picture that has both is listed as kept.
void DryRunList::OnPicture(const harvest::PictureDone& event) {
  if (!event.dry_run) return;
  out_->AppendLog("line " + std::to_string(event.line) + ": " +
                  std::string(harvest::KindName(event.kind)) + " " +
                  std::to_string(event.number) + ": " +
                  (event.kept              ? "would keep " + event.address
                   : event.copy_of.empty() ? "would fetch " + event.address
                                           : "would copy " + event.copy_of.ToUtf8()) +
                  " -> " + event.file.ToUtf8());
}

}  // namespace cli
