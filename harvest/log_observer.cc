/*
 * Turns the events of a harvest run into lines of the run log. The reading given at construction
 * decides the wording: the legacy one takes the GBK texts, leaves out the line tags and logs fewer
 * failures, while the current one tags lines and gives causes. The total that OnRunStart stores is
 * printed in the end line of each harvested product, so that event has to come first. Lines about
 * a product as a whole mostly go through AppendItemLine, those about a picture start with LineTag.
 */
#include "harvest/log_observer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "harvest/failure_cause.h"
#include "harvest/texts.h"
#include "text/code_page.h"

namespace harvest {
namespace {

// "不能读取 SKU 和描述图片：" and its kin.
const std::string& MissingKindsText(const std::vector<PictureKind>& kinds) {
  const Texts& texts = UserTexts();
  const bool sku =
      std::find(kinds.begin(), kinds.end(), PictureKind::kSku) != kinds.end();
  const bool desc =
      std::find(kinds.begin(), kinds.end(), PictureKind::kDesc) != kinds.end();
  // Anything without the SKU kind reads as the description text, even an empty list, so the caller
  // tests for empty first.
  return sku && desc ? texts.unread_sku_desc : sku ? texts.unread_sku : texts.unread_desc;
}

// The blank at the end is part of the prefix: the picture's number is appended directly, as in
// "DownLoading_SKU_ 3".
const char* LogPrefix(PictureKind kind) {
  switch (kind) {
    case PictureKind::kSku: return "DownLoading_SKU_ ";
    case PictureKind::kMain: return "DownLoading_Main_ ";
    case PictureKind::kDesc: return "DownLoading_DESC_ ";
    case PictureKind::kVideo: return "DownLoading_VIDEO_ ";
  }
  return "";
}

// The start line shows the item id's first 30 bytes: GBK bytes in the legacy reading,
// as its log always counted them; UTF-8 ones in today's, never cutting a character.
std::string StartLineItemId(const std::string& item_id, Reading reading) {
  constexpr std::size_t kShown = 30;
  // The conversion comes before the cut, so the 30 bytes are counted in GBK. An id of 20 Chinese
  // characters shows 15 of them here, at two bytes each, but 10 in the current reading, at three
  // bytes each.
  if (reading == Reading::kLegacy) return text::Utf8ToAnsi(item_id).substr(0, kShown);
  return std::string(text::Utf8Prefix(item_id, kShown));
}

}  // namespace

// `log` must not be null: the handlers write through log_ without testing it.
LogObserver::LogObserver(std::shared_ptr<base::RunLog> log, Reading reading,
                         Advice advice)
    : log_(std::move(log)), reading_(reading), advice_(advice) {}

const Texts& LogObserver::LogTexts() const {
  return reading_ == Reading::kLegacy ? GbkTexts() : UserTexts();
}

// Empty in the legacy reading, so callers can put it before any line without asking which reading
// applies.
std::string LogObserver::LineTag(std::size_t line) const {
  if (reading_ == Reading::kLegacy) return "";
  const Texts& texts = UserTexts();
  return texts.line_intro + std::to_string(line) + texts.line_outro;
}

void LogObserver::OnRunStart(const RunStarted& event) { item_total_ = event.total; }

void LogObserver::OnItemRead(const ItemRead& event) {
  const Texts& texts = LogTexts();
  log_->AppendLog(std::string(kAsterisks) + "\r\n" + texts.start_intro + event.sequence +
                  texts.start_middle + StartLineItemId(event.item_id, reading_) +
                  texts.start_outro);
}

// The dry run is tested first, so a picture in one gets a single forecast line and no " is OK!". A
// stored picture gets its OK line and then one line for each remark that applies, up to five in
// all.
void LogObserver::OnPicture(const PictureDone& event) {
  const std::string name = LogPrefix(event.kind) + std::to_string(event.number);
  if (event.dry_run) {
    const Texts& texts = UserTexts();
    // The order decides: a picture already kept is reported as kept even if it also names a copy
    // source, and only one with neither counts as a fetch.
    log_->AppendLog(
        LineTag(event.line) + name +
        (event.kept ? texts.would_keep
         : !event.copy_of.empty()
             ? texts.would_copy_intro + FileNameOf(event.copy_of) + texts.would_copy_outro
             : texts.would_fetch + event.address));
  } else if (event.stored) {
    log_->AppendLog(LineTag(event.line) + name + " is OK!");
    const PictureTexts& texts = LogTexts().pictures;
    if (!event.copy_of.empty()) {
      log_->AppendLog(LineTag(event.line) + name + texts.copied_intro +
                      FileNameOf(event.copy_of) + texts.copied_outro);
    }
    if (event.low_resolution) {
      log_->AppendLog(LineTag(event.line) + name + texts.low_resolution +
                      std::to_string(event.width) + "x" + std::to_string(event.height));
    }
    if (event.over_file_size)
      log_->AppendLog(LineTag(event.line) + name + texts.over_file_size);
    if (event.caption_shortened)
      log_->AppendLog(LineTag(event.line) + name + texts.caption_shortened);
  } else if (event.skipped) {
    // A skipped video is logged in both readings, unlike a failed picture below.
    log_->AppendLog(LineTag(event.line) + name + LogTexts().video_skipped +
                    FailureCause(event.cause_code, event.error));
  } else if (reading_ == Reading::kCurrent) {
    // The legacy reading writes no line for a picture that failed.
    log_->AppendLog(LineTag(event.line) + name + LogTexts().picture_failed +
                    FailureCause(event.cause_code, event.error));
  }
}

// The outcome picks the lines. A harvested or partial product gets its remarks first and its end
// line last; the other outcomes get one line each.
void LogObserver::OnItemEnd(const ItemEnded& event) {
  const Texts& texts = LogTexts();
  switch (event.outcome) {
    case ItemOutcome::kHarvested:
    case ItemOutcome::kPartial:
      if (!event.removed.empty()) {
        AppendItemLine(event, texts.removed_intro + std::to_string(event.removed.size()) +
                                  texts.removed_outro);
      }
      // The kinds' cause comes first in the product's; a format without a kind has no
      // description page to fail beside it.
      if (!event.missing.empty())
        AppendItemLine(event, MissingKindsText(event.missing) +
                                  FailureCause(event.cause_code, event.error));
      if (event.description_failed)
        AppendItemLine(event, texts.description_failed +
                                  FailureCause(event.cause_code, event.error));
      if (reading_ == Reading::kLegacy) {
        log_->AppendLog(std::string(kAsterisks) + "\r\n" + texts.end_intro +
                        event.sequence + texts.end_middle +
                        std::to_string(item_total_.load()));
        return;
      }
      // The sequence number is the product's line, which blank and repeated lines
      // push past the count of products: the count gets its own words.
      log_->AppendLog(std::string(kAsterisks) + "\r\n" + texts.end_intro +
                      event.sequence + texts.end_count_intro +
                      std::to_string(++items_ended_) + texts.end_count_middle +
                      std::to_string(item_total_.load()) + texts.end_count_outro);
      return;
    case ItemOutcome::kInvalid:
    case ItemOutcome::kFailed:
      // In both readings a lack of room is tested before anything else and so hides other causes.
      // The legacy line names neither the product nor a cause.
      if (reading_ == Reading::kLegacy) {
        log_->AppendLog(event.out_of_room ? texts.out_of_room : texts.skip_line);
      } else {
        // A product the stop ended was harvested as far as it went: no failure.
        log_->AppendLog(
            LineTag(event.line) +
            (event.out_of_room ? texts.item_failed + texts.out_of_room
             : event.cause_code.cause == base::Cause::kStopped
                 ? ItemCause(event)
                 : texts.item_failed + FailureCause(event.cause_code, event.error)));
      }
      return;
    case ItemOutcome::kBlocked:
      // The first match wins: a product held back is reported as such whatever else is set, and
      // the advice matters only when neither flag is set.
      return AppendItemLine(event, event.held_back            ? texts.held_back
                                   : event.description_failed ? texts.description_blocked
                                   : advice_ == Advice::kWindow ? texts.blocked_in_window
                                                                : texts.blocked);
    case ItemOutcome::kNotFound:
      return AppendItemLine(event, texts.not_found);
    case ItemOutcome::kUnrecognised:
      // The path is added only when a copy of the page was kept.
      return AppendItemLine(
          event, event.kept_page.empty()
                     ? texts.unrecognised
                     : texts.unrecognised + texts.page_kept + event.kept_page.ToUtf8());
    case ItemOutcome::kSkipped:
      // A same_as of 0 means there is no other product to name, which leaves the plain skip text.
      if (event.same_as != 0) {
        return AppendItemLine(event, texts.same_product_intro +
                                         std::to_string(event.same_as) +
                                         texts.same_product_outro);
      }
      return AppendItemLine(event, texts.skipped);
  }
}

// The three parts are independent and keep this order, so a dry run that was stopped after blocks
// writes all three lines.
void LogObserver::OnRunEnd(const RunEnded& event) {
  const Texts& texts = LogTexts();
  if (event.blocked != 0) {
    log_->AppendLog(texts.blocked_summary_intro + std::to_string(event.blocked) +
                    (advice_ == Advice::kWindow ? texts.blocked_summary_window_outro
                                                : texts.blocked_summary_outro));
  }
  if (event.interrupted) log_->AppendLog(texts.stopped);
  if (event.dry_run) {
    // Skipped products count as looked at: 8 harvested and 2 skipped are reported as 10. The part
    // about copies appears only when there are any.
    log_->AppendLog(
        texts.dry_run_intro + std::to_string(event.harvested + event.skipped) +
        texts.dry_run_middle + std::to_string(event.would_fetch) + texts.dry_run_keep +
        std::to_string(event.would_keep) + texts.dry_run_outro +
        (event.would_copy > 0
             ? texts.dry_run_copy_intro + std::to_string(event.would_copy) +
                   texts.dry_run_copy_outro
             : std::string()));
  }
}

void LogObserver::OnBrowserUnavailable(const BrowserUnavailable& event) {
  const Texts& texts = LogTexts();
  log_->AppendLog(event.not_installed ? texts.browser_missing : texts.browser_unusable);
}

void LogObserver::OnBrowserWindowWait(const BrowserWindowWait& event) {
  // Only the start of the wait is logged; the event that ends it writes nothing.
  if (event.done) return;
  const Texts& texts = LogTexts();
  log_->AppendLog(texts.item_intro + event.sequence + texts.item_outro + texts.browser_window);
}

// Names the product by its sequence text in both readings, whereas LineTag uses the line number
// and is empty in the legacy one.
void LogObserver::AppendItemLine(const ItemEnded& event, const std::string& what) {
  const Texts& texts = LogTexts();
  log_->AppendLog(texts.item_intro + event.sequence + texts.item_outro + what);
}

}  // namespace harvest
