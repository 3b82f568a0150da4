// velmar-harvest: one run over the job list, from a terminal or a script, with the same
// engine, log texts and files as the window.
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/app_dir.h"
#include "base/ensure_folder.h"
#include "base/run_log.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/progress_log.h"
#include "harvest/job_list.h"
#include "harvest/run.h"
#include "harvest/settings.h"
#include "harvest/worker_pool.h"
#include "text/code_page.h"

namespace {

// Shares ownership of a log that lives in main's frame; main outlasts the run.
template <class T>
std::shared_ptr<base::RunLog> Borrow(T& log) {
  return std::shared_ptr<base::RunLog>(&log, [](base::RunLog*) {});
}

}  // namespace

int main(int argc, char** argv) {
  harvest::WorkerPool::Instance();
  cli::PrepareConsole();
  base::Result<cli::Arguments> args =
      cli::ParseArguments(cli::CommandLineArguments(argc, argv));
  if (!args) {
    std::cerr << "velmar-harvest: " << args.error().detail << "\n" << cli::kUsage << "\n";
    return 2;
  }
  if (args->help) {
    std::cout
        << cli::kUsage << "\n"
        << "  --list FILE     job list, one product address per line"
           " (default: data/web.txt beside the program)\n"
        << "  --mode MODE     main: main and SKU pictures (default), desc: description"
           " pictures, all: both\n"
        << "  --out DIR       folder that receives one folder per product"
           " (default: images/ beside the program)\n"
        << "  --caption TEXT  caption stamped onto every picture\n";
    return 0;
  }

  harvest::RunRequest request;
  request.job_list_path =
      args->list.empty() ? harvest::JobListPath() : cli::PathArgument(args->list);
  request.mode = args->mode;
  request.save_folder =
      args->out.empty() ? base::AppDir() + "images/" : cli::PathArgument(args->out);
  if (!request.save_folder.ends_with('/')) request.save_folder += '/';
  request.caption = args->has_caption ? args->caption : harvest::CaptionText();
  (void)base::EnsureFolder(request.save_folder);

  base::StreamRunLog stdout_log(std::cout, text::AnsiToUtf8);
  cli::ProgressLog log(stdout_log, cli::StderrIsTerminal() ? &std::cerr : nullptr);
  // Shared with the callback: main may return while set_value is still running on the
  // pool thread, so the promise must not live in main's frame.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> end = ended->get_future();
  base::Result<std::size_t> started =
      harvest::StartRun(request, Borrow(log), [ended] { ended->set_value(); });
  if (!started) {
    // The detail holds a path and the system's description: bytes of the file system
    // and the locale, shown as they are.
    std::cerr << "velmar-harvest: " << started.error().detail << "\n";
    return 1;
  }
  log.SetTotal(*started);
  end.wait();
  log.Finish();
  return 0;
}
