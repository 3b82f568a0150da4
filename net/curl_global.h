// net/curl_global.h: libcurl's process-wide setup, done once before the first handle.
#pragma once

namespace net {

// Initialises libcurl on the first call; later calls return at once. Any thread.
void EnsureCurlReady();

}  // namespace net
