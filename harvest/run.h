// harvest/run.h: a run, the harvest of every line of the job list as it stood when the
// user pressed Run. The caller's thread only loads the list and posts one job; the
// pool prepares the lines and harvests the products in parallel.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "base/run_log.h"
#include "harvest/job_list.h"

namespace harvest {

// What a run works with, fixed when it starts. Owned by the run token.
struct RunState {
  UrlList url_list;            // the job list as loaded; prepared once, then only read
  std::size_t item_total = 0;  // the number of lines right after loading
  int mode = 0;                // 0 main pictures, 1 description pictures, 2 all
  std::string save_folder;     // ends in "/"; item folders are made inside it
  std::string caption;         // GBK, stamped onto every picture
  std::shared_ptr<base::RunLog> log;
};

// The run token: holds the run's state for exactly as long as the run's job lives.
// Its end writes "Object Free" to the debug output and then calls `on_end`.
class See {
 public:
  See(RunState state, std::function<void()> on_end);
  ~See();
  See(const See&) = delete;
  See& operator=(const See&) = delete;

  RunState& state() { return state_; }

 private:
  RunState state_;
  std::function<void()> on_end_;
};

// The run's job: prepares the lines, then harvests every line, up to one product per
// processor at a time, and returns when the last one is done. On a pool thread.
void PrepareAndDispatch(RunState& run);

struct RunRequest {
  std::string job_list_path;  // normally JobListPath()
  int mode = 0;               // 0 main pictures, 1 description pictures, 2 all
  std::string save_folder;    // ends in "/"
  std::string caption;        // GBK; normally CaptionText()
};

// The Run command's engine half, on the caller's thread: loads the job list (its failure
// is returned, the log left alone and nothing started), clears the log, appends the
// preparing line and posts the run's job to the process-wide pool. Returns at once,
// with the run's item total.
// `on_end`, when given, runs on a pool thread once the run has ended; a run cut off by
// the end of the process never calls it.
base::Result<std::size_t> StartRun(const RunRequest& request,
                                   std::shared_ptr<base::RunLog> log,
                                   std::function<void()> on_end = {});

}  // namespace harvest
