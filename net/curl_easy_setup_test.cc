/*
 * Checks the table that turns a curl result code into the engine's cause. Each row gives CurlCause
 * a code and whether the head was still being read, and the answer is compared with the cause the
 * row expects. No handle is made and nothing is sent, so the test needs neither a network nor a
 * server.
 */
#include "net/curl_easy_setup.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace net {
namespace {

using base::Cause;

TEST(CurlCause, EachCurlFailureHasItsCause) {
  struct Row {
    const char* name;
    CURLcode code;
    // Decides the answer for one code here: CURLE_OUT_OF_MEMORY gives kTooLarge when this is true
    // and kOutOfMemory when it is false, so both rows are needed.
    bool in_head;
    Cause want;
  };
  // The last three rows hold codes without a cause of their own; they must come out as kOther, not
  // as a near match such as kConnectionReset.
  const Row kRows[] = {
      {"a name that does not resolve", CURLE_COULDNT_RESOLVE_HOST, true,
       Cause::kNoSuchHost},
      {"a proxy's name that does not resolve", CURLE_COULDNT_RESOLVE_PROXY, true,
       Cause::kNoSuchHost},
      {"refused or unreachable", CURLE_COULDNT_CONNECT, true, Cause::kConnectionRefused},
      {"curl's own time-out", CURLE_OPERATION_TIMEDOUT, true, Cause::kTimedOut},
      {"reset while reading", CURLE_RECV_ERROR, false, Cause::kConnectionReset},
      {"reset while writing", CURLE_SEND_ERROR, true, Cause::kConnectionReset},
      {"closed before any answer", CURLE_GOT_NOTHING, true, Cause::kConnectionReset},
      {"an HTTP/2 stream reset", CURLE_HTTP2_STREAM, false, Cause::kConnectionReset},
      {"the HTTP/2 framing", CURLE_HTTP2, false, Cause::kConnectionReset},
      {"a body short of its length", CURLE_PARTIAL_FILE, false, Cause::kCutShort},
      {"the handshake", CURLE_SSL_CONNECT_ERROR, true, Cause::kTls},
      {"a certificate that does not verify", CURLE_PEER_FAILED_VERIFICATION, true,
       Cause::kTls},
      {"no trust store", CURLE_SSL_CACERT_BADFILE, true, Cause::kTls},
      {"a pinned key that does not match", CURLE_SSL_PINNEDPUBKEYNOTMATCH, true,
       Cause::kTls},
      {"a scheme not spoken", CURLE_UNSUPPORTED_PROTOCOL, true, Cause::kBadAddress},
      {"a malformed address", CURLE_URL_MALFORMAT, true, Cause::kBadAddress},
      {"announced past the bound", CURLE_FILESIZE_EXCEEDED, true, Cause::kTooLarge},
      {"the caller's stop", CURLE_ABORTED_BY_CALLBACK, false, Cause::kStopped},
      {"a header line past curl's bound", CURLE_OUT_OF_MEMORY, true, Cause::kTooLarge},
      {"out of memory in the body", CURLE_OUT_OF_MEMORY, false, Cause::kOutOfMemory},
      {"too many redirects", CURLE_TOO_MANY_REDIRECTS, true, Cause::kOther},
      {"a reply curl cannot read", CURLE_WEIRD_SERVER_REPLY, true, Cause::kOther},
      {"a content coding that does not undo", CURLE_BAD_CONTENT_ENCODING, false,
       Cause::kOther},
  };
  for (const Row& row : kRows) {
    // Every row fails at the same source line, so the name tells which one it was.
    SCOPED_TRACE(row.name);
    // EXPECT, not ASSERT, lets the loop go on, so one run shows all wrong rows.
    EXPECT_EQ(CurlCause(row.code, row.in_head), base::CauseCode(row.want));
  }
}

}  // namespace
}  // namespace net
