#include <stdlib.h>

#include "cli/proxy_environment.h"

namespace cli {

// The C runtime's environment, which libcurl reads through getenv; the variables'
// names are not told apart by case here.
void UseProxy(const std::string& url) {
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy"})
    _putenv_s(name, url.c_str());
}

}  // namespace cli
