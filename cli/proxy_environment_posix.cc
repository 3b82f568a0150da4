/*
 * Writes one URL into five proxy variables, replacing values the environment already held.
 */
#include <stdlib.h>

#include "cli/proxy_environment.h"

namespace cli {

void UseProxy(const std::string& url) {
  for (const char* name :
       {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
    ::setenv(name, url.c_str(), 1);
}

}  // namespace cli
