// base/cause.h: why something failed, as a code set where the failure happens. The
// code's identifier and its words (the seller's and the command line's) come from one
// table in harvest/failure_cause.h; nothing reads a cause back from the words of an
// Error's detail.
#pragma once

namespace base {

enum class Cause {
  kOther,              // none of those below; the detail is all there is
  kHttpStatus,         // the server answered with a status that counts as failure
  kNotFound,           // a file, folder or program that is not there
  kNoSuchProduct,      // the marketplace's page for a product that does not exist
  kTimedOut,           // no connection or no answer in time
  kStalled,            // no data for the stall rule's span
  kTooSlow,            // slower than the minimum speed
  kPastDeadline,       // the transfer ran past its deadline
  kConnectionRefused,  // nobody listens there, or the host cannot be reached
  kConnectionReset,    // the connection broke or closed before the answer was whole
  kNoSuchHost,         // the host's name does not resolve
  kTls,                // the TLS handshake or the certificate's check failed
  kRobotCheck,         // the marketplace answered with its robot check
  kHostNotAnswering,   // the host has not answered for so long that it is left alone
  kNoSpace,            // the disk is full
  kReadOnly,           // the file system is read-only
  kPermission,         // the system refuses access
  kFileInTheWay,       // a file stands where a folder should be made
  kNoDrive,            // the disk is not there (unplugged)
  kTooLarge,           // past a bound that protects memory or the product's bytes
  kNotAPicture,        // a download that is a web page, not a picture
  kBrokenPicture,      // a picture that does not decode
  kCutShort,           // data that ends before its end
  kEmpty,              // a download of no bytes
  kUnrecognisedPage,   // a page that no reader can read
  kStopped,            // the run was stopped
  kBadAddress,         // an address this program cannot fetch
  kNoAddress,          // a job-list line without an address
  kNoItemId,           // an address that gives no usable item id
  kNoFont,             // no font can draw the caption
  kOutOfMemory,        // memory ran out
  kDoneBefore,         // not a failure: an earlier run harvested the product whole
  kNeedsBrowser,       // a kind of pictures only a browser reads, and none read the page
  kSiteApiFailed,      // the site API did not answer with the product
  kBrowserFailed,      // the browser could not read the page
  kSameProduct,        // not a failure: an earlier line names the same product
  kMarketplaceBusy,    // the marketplace's page that asks to come back later
  kUndecodable,        // bytes that are no text (a compressed body left as it came)
  kHlsOnly,            // a video offered only as an HLS stream (a .m3u8 playlist)
  kNotAVideo,          // a download that is no MP4 video
  kBrowserOff,         // a kind only a browser reads, and the run was told to use none
  kBrowserUnusable,    // a kind only a browser reads, and the browser cannot start
  // A new code goes above this line, and its row into harvest/failure_cause.cc.
};

// A cause with the HTTP status it names (kHttpStatus only; 0 otherwise).
struct CauseCode {
  constexpr CauseCode() = default;
  constexpr CauseCode(Cause cause, int status = 0) : cause(cause), status(status) {}
  bool operator==(const CauseCode&) const = default;

  Cause cause = Cause::kOther;
  int status = 0;
};

}  // namespace base
