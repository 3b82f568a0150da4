// cli/proxy_environment.h: --proxy, as the proxy variables that every transfer and the
// browser already read, so that the option reaches them all the same way.
#pragma once

#include <string>

namespace cli {

// Sets http_proxy, https_proxy and all_proxy (and their upper-case forms) to `url`,
// over what the environment held; no_proxy stays. Call from main before the run.
void UseProxy(const std::string& url);

}  // namespace cli
