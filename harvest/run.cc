#include "harvest/run.h"

#include <utility>

#include "base/debug_output.h"
#include "base/processor_count.h"
#include "harvest/harvest_item.h"
#include "harvest/parallel_for.h"
#include "harvest/prepare_items.h"
#include "harvest/texts.h"
#include "harvest/worker_pool.h"

namespace harvest {

See::See(RunState state, std::function<void()> on_end)
    : state_(std::move(state)), on_end_(std::move(on_end)) {}

See::~See() {
  base::DebugOutput("Object Free");
  if (on_end_) on_end_();
}

void PrepareAndDispatch(RunState& run) {
  PrepareItems(run.url_list, run.save_folder, run.mode);
  ParallelFor(
      WorkerPool::Instance(), 0, static_cast<std::ptrdiff_t>(run.url_list.size()) - 1,
      [&run](std::ptrdiff_t index) { HarvestItem(run, static_cast<std::size_t>(index)); },
      base::ProcessorCount());
}

base::Result<std::size_t> StartRun(const RunRequest& request,
                                   std::shared_ptr<base::RunLog> log,
                                   std::function<void()> on_end) {
  base::Result<UrlList> list = LoadJobList(request.job_list_path);
  if (!list) return std::unexpected(list.error());
  log->ClearLog();
  log->AppendLog(GbkTexts().preparing);

  RunState state;
  state.item_total = list->size();
  state.url_list = std::move(*list);
  state.mode = request.mode;
  state.save_folder = request.save_folder;
  state.caption = request.caption;
  state.log = std::move(log);
  const std::size_t item_total = state.item_total;
  auto token = std::make_shared<See>(std::move(state), std::move(on_end));
  See* run = token.get();
  // The pool holds the token until the job has ended, so the state outlives the job.
  WorkerPool::Instance().PostJob([run] { PrepareAndDispatch(run->state()); },
                                 std::move(token));
  return item_total;
}

}  // namespace harvest
