// cli/request_log.h: -v, one line per request on stderr as the run makes it: each
// product and description page and each attempt again, the page in the browser and the
// site API calls it made, each picture host's warm-up, each retry and why, each picture
// and how it ended (a copy of another named as such, no request); and --dry-run's
// list of the pictures a run would store, on stdout.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <utility>

#include "base/run_log.h"
#include "harvest/run_events.h"

namespace cli {

class RequestLog : public harvest::RunObserver {
 public:
  // Lines go to `out` (UTF-8), which must outlive this object.
  explicit RequestLog(std::ostream& out) : out_(out) {}

  void OnRequest(const harvest::RequestMade& event) override;
  void OnRetry(const harvest::RequestRetried& event) override;
  void OnPicture(const harvest::PictureDone& event) override;

 private:
  void Line(const std::string& text);

  std::ostream& out_;
  std::mutex mutex_;
};

// --dry-run: "line N: <kind> <number>: would fetch <address> -> <file>" per picture a
// run would fetch, "would keep <address>" for those an earlier run stored, "would copy
// <file> -> <file>" for those it would copy from the same picture it fetches. Each is
// one text of `out`, the writer the run log goes through when it shares the stream:
// a line of its own written beside the log's would be cut by the log's lines, which
// pool threads write at the same time.
class DryRunList : public harvest::RunObserver {
 public:
  explicit DryRunList(std::shared_ptr<base::RunLog> out) : out_(std::move(out)) {}
  void OnPicture(const harvest::PictureDone& event) override;

 private:
  std::shared_ptr<base::RunLog> out_;
};

}  // namespace cli
