// net/curl_transfer.h: one GET on the calling thread, the way a system internet client
// makes it, shared by FetchRaw and FetchCurrentPage: curl follows the redirects, reads the
// proxy from the environment, verifies TLS against the system's store and keeps the
// cookies it is given or set within the call only; only http and https are spoken, on
// the first request and on every redirect.
#pragma once

#include <string>

#include "base/result.h"
#include "net/curl_easy_setup.h"

namespace net {

// GETs `url` and returns the final response's status. Blanks around `url` are dropped
// and blanks inside it go out as %20. Fails with kUnsupported for a scheme other than
// http or https (also behind a redirect), kInvalidArgument for a Location holding a
// control byte (0x00-0x1F, 0x7F), and kNetwork for everything else that ends the
// transfer early, a sink's stop, options.minimum_speed and options.page_deadline
// included (the whole transfer, redirects and all, is one for those rules); curl itself
// refuses an address with a control byte and drops a cookie holding one. With
// options.loopback_routes set, an address outside them, first or behind a redirect's
// Location, fails with kUnsupported before any lookup or connection for it. With
// options.reuse_connections the call borrows one of the process's kept handles, whose
// connections stay for later calls (a thread's calls in a row get the same one back
// unless another thread's call took it in between) and whose DNS answers are shared
// process-wide; cookies never outlive the call. An exception from the sink ends the
// transfer and is rethrown once curl has let go of the handle.
base::Result<long> Transfer(const std::string& url, const TransferSpec& plan,
                            TransferSink& sink);

}  // namespace net
