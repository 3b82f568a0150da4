// harvest/log_observer.h: the run log as an observer of the run's events. It writes the
// log's fixed lines: the start line when both pages of a product have been read, one
// "is OK!" line per stored picture, the end line, and, in the legacy reading, the skip
// line for a product that failed. The current reading opens each picture line with the
// product's job-list line number, so that the lines of products harvested together can
// be told apart, and gives a line with its cause to every picture and product that was
// not stored. The outcomes only the current reading has (blocked, not found,
// unrecognised) get a line each that tells the seller what to do, a run with blocked
// products closes with one line that counts them, and a stopped run with one that says
// so. Today's reading's lines are UTF-8. The legacy reading's are GBK, byte for byte as
// they always were: this observer is where its log turns GBK, and only a log made for
// the legacy reading (base/run_log.h) is given them.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "base/run_log.h"
#include "harvest/harvest_target.h"
#include "harvest/run_events.h"
#include "harvest/texts.h"

namespace harvest {

// Whose commands the robot check's advice names.
enum class Advice { kCommandLine, kWindow };

class LogObserver : public RunObserver {
 public:
  LogObserver(std::shared_ptr<base::RunLog> log, Reading reading,
              Advice advice = Advice::kCommandLine);

  void OnRunStart(const RunStarted& event) override;
  void OnItemRead(const ItemRead& event) override;
  void OnPicture(const PictureDone& event) override;
  void OnItemEnd(const ItemEnded& event) override;
  void OnRunEnd(const RunEnded& event) override;
  void OnBrowserUnavailable(const BrowserUnavailable& event) override;
  void OnBrowserWindowWait(const BrowserWindowWait& event) override;

 private:
  void AppendItemLine(const ItemEnded& event, const std::string& what);

  std::string LineTag(std::size_t line) const;
  const Texts& LogTexts() const;

  std::shared_ptr<base::RunLog> log_;
  const Reading reading_;
  const Advice advice_;
  std::atomic<std::size_t> item_total_{0};
  std::atomic<std::size_t> items_ended_{0};  // of the current reading
};

}  // namespace harvest
