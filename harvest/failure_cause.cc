/*
 * Puts a failure's cause code into words for its readers: a short id, a sentence in the seller's
 * language and one in English. The words for a code stand in one table row, and the functions add
 * what the row cannot hold, such as the HTTP status, the detail of an unsorted failure or the
 * counts of a stopped item. FailureCause and ItemCause serve the seller's texts, while
 * CommandLineCause joins the id and the English words. A new code needs its own row here, or it is
 * reported as "other".
 */
#include "harvest/failure_cause.h"

#include "harvest/texts.h"

namespace harvest {
namespace {

using base::Cause;

// One cause in its three wordings.
struct CauseRow {
  Cause cause;
  // Different in each row, even where rows share the seller's sentence, so the id still tells a
  // stalled transfer from a slow one.
  const char* id;
  // Names a field of CauseTexts instead of holding the text, because the table is constant while
  // the texts come from UserTexts() at run time. Rows may name the same field: the four causes
  // about time all point at time_out.
  std::string CauseTexts::*seller;
  const char* english;
};

// Every code once, in the enum's order.
constexpr CauseRow kCauses[] = {
    {Cause::kOther, "other", &CauseTexts::other, "failed"},
    {Cause::kHttpStatus, "http", &CauseTexts::http_status, "the server answered HTTP"},
    {Cause::kNotFound, "not-found", &CauseTexts::not_found, "no such file or folder"},
    {Cause::kNoSuchProduct, "no-such-product", &CauseTexts::no_such_product,
     "the marketplace has no such product"},
    {Cause::kTimedOut, "timed-out", &CauseTexts::time_out, "timed out"},
    {Cause::kStalled, "stalled", &CauseTexts::time_out, "the transfer stalled"},
    {Cause::kTooSlow, "too-slow", &CauseTexts::time_out, "the transfer was too slow"},
    {Cause::kPastDeadline, "past-deadline", &CauseTexts::time_out,
     "the transfer ran past its deadline"},
    {Cause::kConnectionRefused, "connection-refused", &CauseTexts::connection,
     "cannot connect"},
    {Cause::kConnectionReset, "connection-reset", &CauseTexts::connection,
     "the connection broke"},
    {Cause::kNoSuchHost, "no-such-host", &CauseTexts::no_such_host,
     "the host's name does not resolve"},
    {Cause::kTls, "tls", &CauseTexts::tls, "the secure connection failed"},
    {Cause::kRobotCheck, "robot-check", &CauseTexts::robot_check,
     "the marketplace answered with its robot check"},
    {Cause::kHostNotAnswering, "host-not-answering", &CauseTexts::host_not_answering,
     "the host has stopped answering"},
    {Cause::kNoSpace, "no-space", &CauseTexts::disk_full, "no space left on the disk"},
    {Cause::kReadOnly, "read-only", &CauseTexts::read_only, "the disk is read-only"},
    {Cause::kPermission, "permission", &CauseTexts::permission, "permission denied"},
    {Cause::kFileInTheWay, "file-in-the-way", &CauseTexts::file_in_the_way,
     "a file stands where a folder should be"},
    {Cause::kNoDrive, "no-drive", &CauseTexts::no_drive, "the disk is not there"},
    {Cause::kTooLarge, "too-large", &CauseTexts::too_large, "too large"},
    {Cause::kNotAPicture, "not-a-picture", &CauseTexts::not_a_picture,
     "a web page, not a picture"},
    {Cause::kBrokenPicture, "broken-picture", &CauseTexts::broken_picture,
     "the picture cannot be read"},
    {Cause::kCutShort, "cut-short", &CauseTexts::cut_short, "the data was cut short"},
    {Cause::kEmpty, "empty", &CauseTexts::empty, "nothing was downloaded"},
    {Cause::kUnrecognisedPage, "unrecognised-page", &CauseTexts::unrecognised_page,
     "no reader knows this page's format"},
    {Cause::kStopped, "stopped", &CauseTexts::stopped, "the run was stopped"},
    {Cause::kBadAddress, "bad-address", &CauseTexts::bad_address,
     "the address cannot be fetched"},
    {Cause::kNoAddress, "no-address", &CauseTexts::no_address, "the line has no address"},
    {Cause::kNoItemId, "no-item-id", &CauseTexts::no_item_id,
     "the address gives no item id"},
    {Cause::kNoFont, "no-font", &CauseTexts::no_font, "no font can draw the caption"},
    {Cause::kOutOfMemory, "out-of-memory", &CauseTexts::memory, "out of memory"},
    {Cause::kDoneBefore, "done-before", &CauseTexts::done_before,
     "harvested whole by an earlier run"},
    {Cause::kNeedsBrowser, "needs-browser", &CauseTexts::needs_browser,
     "only a browser reads these pictures, and none read the page"},
    {Cause::kSiteApiFailed, "api-failed", &CauseTexts::api_failed,
     "the site API did not answer with the product"},
    {Cause::kBrowserFailed, "browser-failed", &CauseTexts::browser_failed,
     "the browser could not read the page"},
    {Cause::kSameProduct, "same-product", &CauseTexts::same_product,
     "an earlier line names the same product"},
    {Cause::kMarketplaceBusy, "marketplace-busy", &CauseTexts::marketplace_busy,
     "the marketplace is busy"},
    {Cause::kUndecodable, "undecodable", &CauseTexts::undecodable,
     "the content does not decode"},
    {Cause::kHlsOnly, "hls-only", &CauseTexts::hls_only,
     "the video is an HLS stream only"},
    {Cause::kNotAVideo, "not-a-video", &CauseTexts::not_a_video, "not an MP4 video"},
    {Cause::kBrowserOff, "browser-off", &CauseTexts::browser_off,
     "only a browser reads these pictures, and this run was told not to use one: run "
     "again without --browser never"},
    {Cause::kBrowserUnusable, "browser-unusable", &CauseTexts::browser_unusable,
     "the browser did not start or kept breaking: check that it opens by itself"},
};

// A linear search by code, so a row's position does not affect which one is found.
const CauseRow& RowOf(Cause cause) {
  for (const CauseRow& row : kCauses)
    if (row.cause == cause) return row;
  // For a code without a row. The first row has to stay kOther for this to hold.
  return kCauses[0];
}

}  // namespace

// For example, kHttpStatus with status 404 gives "http-404", and with status 0, where no number is
// known, the plain "http" of the table.
std::string CauseId(base::CauseCode code) {
  if (code.cause == Cause::kHttpStatus && code.status != 0)
    return "http-" + std::to_string(code.status);
  return RowOf(code.cause).id;
}

std::string FailureCause(base::CauseCode code, std::string_view detail) {
  const CauseTexts& causes = UserTexts().causes;
  // The only cause that shows `detail`: its text is just an opening, and the detail says what
  // happened. For the other causes the detail is dropped in favour of the table's sentence.
  if (code.cause == Cause::kOther) return causes.other + std::string(detail);
  // Applies the row's member pointer to the current texts.
  if (code.cause != Cause::kHttpStatus) return causes.*RowOf(code.cause).seller;
  const int status = code.status;
  const std::string words = causes.http_status + std::to_string(status);
  // The number is shown in each case, and the known groups get an explanation after it: 410 is
  // worded like 404, and 503 falls under the server's own failures. A status outside the groups,
  // such as 418, ends with the number alone.
  if (status == 404 || status == 410) return words + causes.http_not_found;
  if (status == 403 || status == 401) return words + causes.http_refused;
  if (status == 429) return words + causes.http_too_many;
  if (status >= 500) return words + causes.http_server;
  return words;
}

// An item's cause is its failure's sentence, except after a stop, when the seller is told how much
// was saved before it.
std::string ItemCause(const ItemEnded& end) {
  if (end.cause_code.cause != Cause::kStopped)
    return FailureCause(end.cause_code, end.error);
  const Texts& texts = UserTexts();
  // Videos are left out of this sum because the sentence counts them apart: 3 sku, 2 main and 0
  // desc pictures with 1 video read as 5 pictures and 1 video.
  const int pictures = end.sku + end.main + end.desc;
  // Nothing at all was kept, so a sentence without numbers is used.
  if (pictures + end.video == 0) return texts.item_stopped_none;
  const std::string words = texts.item_stopped_intro + std::to_string(pictures);
  // Without a video the sentence closes after the pictures, so it does not mention a count of 0
  // videos.
  if (end.video == 0) return words + texts.item_stopped_outro;
  return words + texts.item_stopped_videos_intro + std::to_string(end.video) +
         texts.item_stopped_videos_outro;
}

// The table's words for an HTTP status end where the number belongs: status 404 gives "the server
// answered HTTP 404".
std::string CauseInEnglish(base::CauseCode code) {
  std::string words = RowOf(code.cause).english;
  if (code.cause == Cause::kHttpStatus) words += " " + std::to_string(code.status);
  return words;
}

// Begins with a blank so that it can follow a message directly: status 404 gives " [http-404: the
// server answered HTTP 404]".
std::string CommandLineCause(base::CauseCode code) {
  // An unsorted failure adds nothing here, as "[other: failed]" would tell the reader no more than
  // the message before it.
  if (code.cause == Cause::kOther) return "";
  return " [" + CauseId(code) + ": " + CauseInEnglish(code) + "]";
}

}  // namespace harvest
