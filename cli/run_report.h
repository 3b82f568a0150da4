// cli/run_report.h: what velmar-harvest tells a script when the run is over: one English
// line on stderr for every product that was not harvested, a closing summary, and the
// exit code.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "harvest/run_events.h"
#include "harvest/run_tally.h"

namespace cli {

// Exit codes of velmar-harvest.
inline constexpr int kExitHarvested = 0;   // every product harvested
inline constexpr int kExitCannotStart = 1; // the job list or the save folder
inline constexpr int kExitEventsNotWritten = 1;  // --events lacks some event
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitIncomplete = 3;  // some product or picture not harvested
inline constexpr int kExitInterrupted = 130;

class RunReport : public harvest::RunObserver {
 public:
  void OnRunStart(const harvest::RunStarted& event) override;
  void OnBrowserUnavailable(const harvest::BrowserUnavailable& event) override;
  void OnItemStart(const harvest::ItemStarted& event) override;
  void OnItemEnd(const harvest::ItemEnded& event) override;
  void OnRunEnd(const harvest::RunEnded& event) override;

  // Once the run has ended: the lines for products not harvested, in job-list order,
  // one line on what to do when products were blocked by the robot check, then
  // "harvested H of N products, [K skipped as done before, ][D skipped as the same
  // product as an earlier line, ]P pictures stored, F failed, in S s", and the path of
  // the run's CSV when it was written.
  void Write(std::ostream& err) const;
  // kExitHarvested or kExitIncomplete; kExitInterrupted for an interrupted run.
  int ExitCode() const;
  // Products that ended harvested or skipped as done before, for the interruption
  // line: those the run really finished.
  std::size_t ProductsHarvested() const;
  std::size_t Total() const;

 private:
  mutable std::mutex mutex_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::map<std::size_t, std::string> addresses_;  // by line, UTF-8
  std::map<std::size_t, std::string> problems_;   // by line: the stderr text
  std::string browser_problem_;                    // why the run read without the browser
  harvest::RunTally tally_;                        // counted as the events come
  harvest::RunEnded end_;
  std::size_t same_product_ = 0;  // lines skipped for an earlier line of their product
  double seconds_ = 0;
};

}  // namespace cli
