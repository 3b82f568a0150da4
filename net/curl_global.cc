#include "net/curl_global.h"

#include <curl/curl.h>

namespace net {

void EnsureCurlReady() {
  // curl_global_init is not safe to run twice or concurrently; a function-local static
  // runs it exactly once however many threads arrive. It is never undone: handles on
  // other threads may outlive main().
  [[maybe_unused]] static const CURLcode kInitialised = curl_global_init(CURL_GLOBAL_ALL);
}

}  // namespace net
