// tools/fake_marketplace.h: a stand-in for today's marketplace on 127.0.0.1, for the
// tests and benchmarks of reading pages through a browser. Its product pages are
// client-rendered shells as the real site serves them: the page names its main
// pictures in DCData, and its own script asks a same-origin stand-in for the site API
// after load, then fills the page from the answer. A plain client sees the shell; a
// browser also sees the API's answer. Pictures are small JPEGs made at start-up;
// description pages name theirs with <img src>.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"

namespace tools {

enum class FakeKind {
  kShell,         // the API answers (JSONP through a script element) with SKU pictures
                  // and a description address
  kShellJson,     // the same, but the script fetches plain JSON
  kTokenRetry,    // the first call fails for want of the site's token cookie, which
                  // the failure sets; the script calls again and gets the answer
  kApiFails,      // the API answers 200 with the site's failure code and no result
  kApiHttpError,  // the API answers 503
  kApiValidates,  // the API answers 200 with the site's demand for the robot check
  kRobotCheck,    // the page address redirects to the robot check, which never calls the
                  // API
  kNoApiCall,     // a shell whose script never calls the API
  kShellToCheck,  // a shell to a plain client, whose script sends the browser's tab on to
                  // the robot check instead of calling the API
};

struct FakeProduct {
  std::string item_id;    // 16 digits
  std::string page_path;  // "/item/<item_id>.html"
  FakeKind kind = FakeKind::kShell;
  // What the API answer names (sku, main, desc) and the shell names (main).
  int sku = 0, main = 0, desc = 0;
};

struct FakeMarketplaceOptions {
  // Every answer of the site API waits this long (a slow site; the memory benchmark
  // holds tabs open with it).
  int api_delay_ms = 0;
  // Every answer of the site API waits until ReleaseApi() or Stop(): a gate that holds
  // reads in mid-page for as long as a test needs, however slow the machine.
  bool api_held = false;
  int picture_size = 200;
};

// Start, Stop and the destructor belong to one thread; the rest may be called from any
// thread once Start has returned.
class FakeMarketplace {
 public:
  explicit FakeMarketplace(FakeMarketplaceOptions options = {});
  ~FakeMarketplace();
  FakeMarketplace(const FakeMarketplace&) = delete;
  FakeMarketplace& operator=(const FakeMarketplace&) = delete;

  // Listens on 127.0.0.1 (0 picks a free port). Fails with kNetwork.
  base::Result<void> Start(int port = 0);
  void Stop();
  int port() const;

  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;
  const std::vector<FakeProduct>& products() const;
  const FakeProduct& product(FakeKind kind) const;
  // Requests that reached the site API stand-in, and any path at all, so far.
  int api_calls() const;
  int requests() const;
  // The most API requests that were being answered at one time.
  int api_peak() const;
  // Blocks until `count` requests have reached the site API stand-in. False only when
  // that has not happened within minutes: a bound that catches a hang, never a
  // measure of speed.
  bool WaitForApiCalls(int count) const;
  // Opens the gate of api_held: the held answers go, and later ones are not held.
  void ReleaseApi();
  // The Cookie header of the last page request; empty when it had none.
  std::string page_cookies() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tools
