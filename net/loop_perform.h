// net/loop_perform.h: the page client's way onto a transfer loop. A page transfer that
// net/curl_transfer.cc has set up runs in the loop's multi handle, so that it uses the
// connections, DNS answers and TLS sessions of the loop's other transfers (a product
// page then costs no new handshake after the first to its host), while its own
// callbacks, limits and cookies stay as that file set them.
#pragma once

namespace net {

class TransferLoop;

// Runs the transfer of `easy` (a CURL* made by the caller for this transfer alone, with
// no share set) on `loop` and returns its CURLcode once it has ended and the loop has
// let go of the handle. The handle's callbacks run on the loop's first thread
// meanwhile, and the calling thread waits; they must be quick. The loop looks at the
// transfer's progress callback often enough for a cancel within about 50 ms. Never call
// it on one of the loop's own threads (from a DownloadDone).
int PerformOnLoop(TransferLoop& loop, void* easy);

}  // namespace net
