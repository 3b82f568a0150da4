// velmar-window-bench: a whole harvest of a generated demo store (40 products of 18
// photo-like 800 x 800 pictures, by default, served by velmar-demo-store in a child
// process) run from the window, Run clicked and the
// pane, the progress panel and the event loop all live on the offscreen platform,
// against the same harvest as the command line runs it (its log written to a stream
// as velmar-harvest writes stdout, no window). Rounds alternate the two, so that load
// on the machine falls on both alike; the report gives each one's best and median and
// the window's median over the command line's, which should stay at most 1.05.
//   build/<dir>/app/velmar-window-bench [--products N] [--repeat N]
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "base/debug_output.h"
#include "base/run_log.h"
#include "harvest/run.h"
#include "harvest/settings.h"
#include "harvest/worker_pool.h"
#include "browser/child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The command line's log: every line written out as it comes, under a lock.
class StreamLog : public base::RunLog {
 public:
  void AppendLog(std::string_view text) override {
    std::lock_guard lock(mutex_);
    out_ << text << '\n';
  }
  void ClearLog() override {}

 private:
  std::mutex mutex_;
  std::ostringstream out_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long CountFiles(const fs::path& folder) {
  long files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files += entry.is_regular_file();
  return files;
}

app::Desktop QuietDesktop() {
  return {.open = [](const QUrl&, const app::Desktop::Opened&) {},
          .choose_folder = [](QWidget*, const QString&) { return QString(); },
          .ask = [](QWidget*, const QString&, const QString&) { return true; },
          .show_error = [](QWidget*, const QString&, const QString&) {},
          .exit_process = [](int) {}};
}

// One run from the window: Run clicked, the event loop running (and sleeping while
// nothing comes, as a window's does) until the run's end.
double WindowRun(const fs::path& root, const std::string& job_list) {
  const std::string app_dir = (root / "window").string() + "/";
  fs::create_directories(app_dir + "data");
  std::ofstream(app_dir + "data/web.txt", std::ios::binary) << job_list;
  QEventLoop loop;
  base::SetDebugOutputObserver([&loop](std::string_view text) {
    if (text == "Object Free")
      QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  double seconds = 0;
  {
    app::MainWindow window(QuietDesktop(), app_dir,
                           QString::fromStdString((root / "velmar.conf").string()));
    window.show();
    window.findChild<QRadioButton*>("rg1_item2")->click();
    window.findChild<QPushButton*>("btn1")->setEnabled(true);
    const Clock::time_point start = Clock::now();
    window.findChild<QPushButton*>("btn1")->click();
    loop.exec();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    QCoreApplication::processEvents();
  }
  base::SetDebugOutputObserver(nullptr);
  return seconds;
}

// The same run as velmar-harvest makes it.
double CommandLineRun(const fs::path& root, const std::string& job_list) {
  const fs::path list = root / "web.txt";
  std::ofstream(list, std::ios::binary) << job_list;
  harvest::RunRequest request;
  request.job_list_path = base::SystemPath::FromNative(list.string());
  request.target = harvest::HarvestTarget::kAll;
  request.save_folder = base::SystemPath::FromNative((root / "cli").string() + "/");
  request.caption = harvest::CaptionText();
  request.browser_use = harvest::BrowserUse::kAuto;
  std::promise<void> ended;
  const Clock::time_point start = Clock::now();
  if (!harvest::StartRun(request, std::make_shared<StreamLog>(),
                         [&ended] { ended.set_value(); })) {
    return -1;
  }
  ended.get_future().wait();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int products = 40, repeat = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--products")
      products = std::atoi(argv[i + 1]);
    else if (name == "--repeat")
      repeat = std::atoi(argv[i + 1]);
  }
  // The store serves from its own process, started before any thread of this one.
  const fs::path list = fs::temp_directory_path() /
                        ("velmar_window_bench_" + std::to_string(::getpid()) + ".txt");
  fs::remove(list);
  browser::ChildLaunch launch;
  launch.program = VELMAR_DEMO_STORE_BIN;
  launch.args = {"--products", std::to_string(products), "--job-list", list.string()};
  launch.env = {"PATH=/usr/bin:/bin"};
  base::Result<browser::ChildProcess> store = browser::ChildProcess::Start(launch);
  if (!store) {
    std::fprintf(stderr, "velmar-window-bench: %s\n", store.error().detail.c_str());
    return 1;
  }
  std::string job_list;
  for (int i = 0; i < 600 && job_list.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(list, std::ios::binary);
    job_list.assign(std::istreambuf_iterator<char>(in), {});
    if (!job_list.ends_with("\r\n")) job_list.clear();
  }
  if (job_list.empty()) {
    std::fprintf(stderr, "velmar-window-bench: the store wrote no job list\n");
    return 1;
  }
  fs::remove(list);
  const long expected = 18L * products;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  harvest::WorkerPool::Instance();
  std::vector<double> window, cli;
  for (int round = 1; round <= repeat; ++round) {
    const fs::path root =
        fs::temp_directory_path() / ("velmar_window_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    cli.push_back(CommandLineRun(root, job_list));
    const long cli_files = CountFiles(root / "cli");
    window.push_back(WindowRun(root, job_list));
    const long window_files = CountFiles(root / "window" / "images");
    std::printf(
        "  round %d: command line %.3f s (%ld files), window %.3f s (%ld files), "
        "of %ld pictures\n",
        round, cli.back(), cli_files, window.back(), window_files, expected);
    fs::remove_all(root);
  }
  std::printf(
      "%d products: command line best %.3f s, median %.3f s; window best %.3f s, "
      "median %.3f s; window / command line (medians) %.3f\n",
      products, *std::min_element(cli.begin(), cli.end()), Median(cli),
      *std::min_element(window.begin(), window.end()), Median(window),
      Median(window) / Median(cli));
  return 0;
}
