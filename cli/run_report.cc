/*
 * Gathers a run's events into the closing text and the exit code. The handlers count products,
 * remember each line's address and build a problem text for each product that is not done; the end
 * event then supplies the final totals and stops the clock. Write and ExitCode combine those
 * totals with what was gathered on the way, so they need the end event first. One mutex guards the
 * shared state, in the const readers too.
 */
#include "cli/run_report.h"

#include <cstdio>

#include "harvest/failure_cause.h"

namespace cli {

void RunReport::OnRunStart(const harvest::RunStarted& event) {
  std::lock_guard lock(mutex_);
  tally_.Count(event);
}

void RunReport::OnItemStart(const harvest::ItemStarted& event) {
  std::lock_guard lock(mutex_);
  addresses_[event.line] = event.address;
}

// Needs the address that OnItemStart stored for the same line. If none was stored, the map lookup
// yields an empty string and the text says "(no address)". The problems are keyed by line, so they
// come out in line order whatever order the products end in, and a second problem for a line
// replaces the first.
void RunReport::OnItemEnd(const harvest::ItemEnded& event) {
  std::lock_guard lock(mutex_);
  tally_.Count(event);
  if (event.outcome == harvest::ItemOutcome::kSkipped && event.same_as > 0)
    ++same_product_;
  if (harvest::IsDone(event.outcome)) return;
  const std::string address = addresses_[event.line];
  problems_[event.line] = "line " + std::to_string(event.line) + ": " +
                          std::string(harvest::OutcomeName(event.outcome)) + ": " +
                          (address.empty() ? "(no address)" : address) + ": " +
                          event.error + harvest::CommandLineCause(event.cause_code);
}

void RunReport::OnBrowserUnavailable(const harvest::BrowserUnavailable& event) {
  std::lock_guard lock(mutex_);
  browser_problem_ = "pages read without the browser: " + event.cause;
}

void RunReport::OnRunEnd(const harvest::RunEnded& event) {
  std::lock_guard lock(mutex_);
  end_ = event;
  seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void RunReport::Write(std::ostream& err) const {
  std::lock_guard lock(mutex_);
  if (!browser_problem_.empty()) err << "velmar-harvest: " << browser_problem_ << "\n";
  for (const auto& [line, problem] : problems_) err << "velmar-harvest: " << problem << "\n";
  // Formatting into a buffer leaves the precision setting of the caller's stream alone; 12.34
  // seconds shows as "12.3".
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", seconds_);
  if (end_.blocked > 0) {
    err << "velmar-harvest: " << end_.blocked
        << " products blocked by the marketplace's robot check: open one in a browser, "
           "pass the check, export its cookies and run again with --cookies FILE, or "
           "wait some minutes\n";
  }
  // A dry run has its own summary and returns here, so the stored and failed counts and the
  // record's path below are not printed for it.
  if (end_.dry_run) {
    err << "velmar-harvest: dry run, nothing fetched or written: " << end_.harvested
        << " of " << tally_.total << " products would be harvested, ";
    if (end_.skipped > 0) err << end_.skipped << " skipped, ";
    err << end_.would_fetch << " pictures would be fetched, ";
    if (end_.would_copy > 0) err << end_.would_copy << " copied from a picture fetched, ";
    err << end_.would_keep << " kept as stored before, in " << seconds << " s\n";
    return;
  }
  err << "velmar-harvest: harvested " << end_.harvested << " of " << tally_.total
      << " products, ";
  // A line of a product that an earlier line names is no product done before.
  if (end_.skipped > same_product_)
    err << end_.skipped - same_product_ << " skipped as done before, ";
  // end_.skipped counts these lines too, hence the subtraction above: with 5 skipped and 2 of them
  // repeats, the summary says 3 done before and 2 the same product. When all the skipped lines are
  // repeats, the first part is left out.
  if (same_product_ > 0)
    err << same_product_ << " skipped as the same product as an earlier line, ";
  err << end_.pictures << " pictures stored, " << end_.failed_pictures << " failed, in "
      << seconds << " s\n";
  if (!end_.csv_file.empty())
    err << "velmar-harvest: the run's record: " << end_.csv_file.ToUtf8() << "\n";
}

int RunReport::ExitCode() const {
  std::lock_guard lock(mutex_);
  // Interruption is tested first, so it decides the code even when the totals would add up.
  if (end_.interrupted) return kExitInterrupted;
  // With 10 products, 7 harvested and 3 skipped add up, yet one failed picture or one recorded
  // problem still makes the run incomplete.
  const bool complete = end_.harvested + end_.skipped == tally_.total &&
                        end_.failed_pictures == 0 && problems_.empty();
  return complete ? kExitHarvested : kExitIncomplete;
}

std::size_t RunReport::ProductsHarvested() const {
  std::lock_guard lock(mutex_);
  return tally_.done;
}

std::size_t RunReport::Total() const {
  std::lock_guard lock(mutex_);
  return tally_.total;
}

}  // namespace cli
