#include "harvest/pictures_in_flight.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace harvest {
namespace {

// How often a product that waits for its pictures looks at the run's stop.
constexpr std::chrono::milliseconds kStopCheck{50};

struct Event {
  std::size_t index;
  bool downloaded;  // true: the download ended; false: the stamping ended
  base::Result<void> outcome;
  // A failed download's answer's Retry-After, when it named one.
  std::optional<std::chrono::seconds> retry_after = std::nullopt;
};

// What the transfer loop and the stamp queue tell the product's thread.
class Mailbox {
 public:
  void Push(Event event) {
    // Notified under the lock: once the product has taken the last event it may end
    // and destroy the mailbox, which must by then be untouched by the sender.
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    arrived_.notify_one();
  }
  std::optional<Event> Wait() {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, kStopCheck, [this] { return !events_.empty(); }))
      return std::nullopt;
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Event> events_;
};

}  // namespace

struct PicturesInFlight::Impl {
  Impl(const PictureFlight& flight, StagePicture stage, ReportPicture report)
      : flight_(flight), stage_(std::move(stage)), report_(std::move(report)) {}

  // Nothing may still point at this object when it ends, also when a staging, a report
  // or an allocation throws: the downloads are abandoned and every event awaited.
  ~Impl() {
    if (outstanding_ == 0) return;
    stopped_ = true;
    StopDownloads();
    while (outstanding_ > 0)
      if (std::optional<Event> event = mailbox_.Wait()) Take(std::move(*event));
  }

  void Add(const std::vector<std::string>& addresses,
           std::optional<net::TransferDeadline> deadline, FinishTurn turn) {
    Append(addresses, deadline, turn);
    StartWhatFits();
  }

  void AddCopy(std::size_t source) {
    Append({addresses_.at(source)}, std::nullopt, FinishTurn::kAsDownloaded);
    copy_of_.back() = source;
    StartWhatFits();
  }

  void Append(const std::vector<std::string>& addresses,
              std::optional<net::TransferDeadline> deadline, FinishTurn turn) {
    addresses_.insert(addresses_.end(), addresses.begin(), addresses.end());
    deadlines_.resize(addresses_.size(), deadline);
    turns_.resize(addresses_.size(), turn);
    waiting_turn_.resize(addresses_.size(), false);
    staged_.resize(addresses_.size());
    outcomes_.resize(addresses_.size());
    ids_.resize(addresses_.size());
    downloading_.resize(addresses_.size(), false);
    attempts_.resize(addresses_.size(), 1);
    retry_due_.resize(addresses_.size());
    last_error_.resize(addresses_.size());
    copy_of_.resize(addresses_.size());
  }

  // Sees the run's stop before every start.
  bool Stopping() {
    if (!stopped_ && flight_.stop && flight_.stop->load()) {
      stopped_ = true;
      StopDownloads();
    }
    return stopped_;
  }

  void StartWhatFits() {
    RestartDueRetries();
    while (!Stopping() && !halted_at_ && downloads_ < std::max(1, flight_.connections) &&
           next_start_ < addresses_.size())
      Start(next_start_++);
  }

  bool Finish() {
    for (;;) {
      StartWhatFits();
      // A halt lets what started before it end and be reported; a stop reports
      // nothing more.
      while (!stopped_ && next_report_ < (halted_at_ ? *halted_at_ : outcomes_.size())) {
        // A copy is made once its source has been reported, in its own turn.
        if (!outcomes_[next_report_] && copy_of_[next_report_]) {
          Copy(next_report_);
          continue;
        }
        if (!outcomes_[next_report_]) break;
        report_(next_report_, *outcomes_[next_report_]);
        ++next_report_;
      }
      // One finished on this thread has its outcome now, to be reported first.
      if (FinishInTurn()) continue;
      if (outstanding_ == 0 &&
          (stopped_ || halted_at_ || next_start_ == addresses_.size()))
        return next_report_ == addresses_.size();
      if (std::optional<Event> event = mailbox_.Wait()) Take(std::move(*event));
    }
  }

  void Copy(std::size_t index) {
    const base::Result<void>& source = *outcomes_[*copy_of_[index]];
    outcomes_[index] = source ? flight_.copy(index, *copy_of_[index]) : source;
    if (!halted_at_ && flight_.halt && flight_.halt->load()) halted_at_ = index;
  }

  void Start(std::size_t index) {
    if (copy_of_[index]) return;  // made in its turn to be reported
    base::Result<std::unique_ptr<StagedPicture>> made = stage_(index);
    if (flight_.halt && flight_.halt->load()) {
      halted_at_ = index;
      return;  // what `made` holds goes unstarted
    }
    if (!made) {
      outcomes_[index] = std::unexpected(made.error());
      return;
    }
    staged_[index] = std::move(*made);
    ++outstanding_;
    Launch(index);
  }

  // The download of a staged picture, the first or a retry.
  void Launch(std::size_t index) {
    if (flight_.hosts != nullptr) {
      if (flight_.hosts->Down(addresses_[index])) {
        staged_[index].reset();
        --outstanding_;
        outcomes_[index] = std::unexpected(HostBreaker::DownError(addresses_[index]));
        return;
      }
    }
    net::DownloadOrder order;
    order.url = addresses_[index];
    order.path = staged_[index]->download_path();
    order.body = staged_[index]->download_body();
    order.options = flight_.transfer;
    if (deadlines_[index]) order.options.picture_deadline = *deadlines_[index];
    // Both run on the same loop thread, the wait first; the event carries it over.
    auto asked = std::make_shared<std::optional<std::chrono::seconds>>();
    order.on_retry_after = [asked](std::chrono::seconds wait) { *asked = wait; };
    ++downloads_;
    downloading_[index] = true;
    ids_[index] = flight_.loop->Download(
        std::move(order), [mailbox = &mailbox_, index, asked](base::Result<void> done) {
          mailbox->Push({index, true, std::move(done), *asked});
        });
  }

  // Finishes the downloaded pictures whose earlier ones have all been reported; drops
  // those that will never be reported, behind a halt. True when one was finished here,
  // on the product's thread.
  bool FinishInTurn() {
    bool finished_here = false;
    for (std::size_t index = 0; waiting_turns_ > 0 && index < waiting_turn_.size();
         ++index) {
      if (!waiting_turn_[index]) continue;
      if (halted_at_ && index > *halted_at_) {
        DropWaitingTurn(index);
      } else if (next_report_ == index) {
        waiting_turn_[index] = false;
        --waiting_turns_;
        Stamp(index);
        finished_here |= flight_.stamps == nullptr;
      }
    }
    return finished_here;
  }

  void DropWaitingTurn(std::size_t index) {
    waiting_turn_[index] = false;
    --waiting_turns_;
    staged_[index].reset();
    --outstanding_;
    outcomes_[index] = base::Fail(base::ErrorCode::kIo, "the product ended before it",
                                  base::Cause::kStopped);
  }

  // Retries waiting for their time end with the failure that made them wait; pictures
  // waiting for their turn to be finished are dropped.
  void StopDownloads() {
    for (std::size_t index = 0; waiting_turns_ > 0 && index < waiting_turn_.size();
         ++index)
      if (waiting_turn_[index]) DropWaitingTurn(index);
    for (std::size_t index = 0; index < ids_.size(); ++index)
      if (downloading_[index]) flight_.loop->Cancel(ids_[index]);
    for (std::size_t index = 0; waiting_retries_ > 0 && index < retry_due_.size();
         ++index) {
      if (!retry_due_[index]) continue;
      retry_due_[index].reset();
      --waiting_retries_;
      staged_[index].reset();
      --outstanding_;
      outcomes_[index] = std::unexpected(last_error_[index]);
    }
  }

  // True when the failed download will be made again; it stays outstanding meanwhile.
  bool ScheduleRetry(std::size_t index, const base::Error& error,
                     std::optional<std::chrono::seconds> retry_after) {
    RequestFailure failure = FailureOf(error);
    failure.retry_after = retry_after;
    const std::optional<std::chrono::milliseconds> delay =
        RetryDelay(flight_.retry, attempts_[index], failure);
    if (!delay) return false;
    ++attempts_[index];
    retry_due_[index] = RetryNow(flight_.retry) + *delay;
    last_error_[index] = error;
    ++waiting_retries_;
    if (flight_.on_retry) flight_.on_retry(index, attempts_[index], *delay, error);
    return true;
  }

  void RestartDueRetries() {
    if (waiting_retries_ == 0 || Stopping()) return;
    const auto now = RetryNow(flight_.retry);
    for (std::size_t index = 0; waiting_retries_ > 0 && index < retry_due_.size() &&
                                downloads_ < std::max(1, flight_.connections);
         ++index) {
      if (!retry_due_[index] || *retry_due_[index] > now) continue;
      retry_due_[index].reset();
      --waiting_retries_;
      Launch(index);
    }
  }

  void Take(Event event) {
    const std::size_t index = event.index;
    if (event.downloaded) {
      downloading_[index] = false;
      --downloads_;
      if (flight_.hosts != nullptr && !stopped_)
        flight_.hosts->Record(addresses_[index], event.outcome);
      if (event.outcome && !stopped_) {
        if (turns_[index] == FinishTurn::kAfterEarlier && next_report_ < index) {
          waiting_turn_[index] = true;
          ++waiting_turns_;
          return;
        }
        Stamp(index);
        return;
      }
      const bool host_down =
          flight_.hosts != nullptr && flight_.hosts->Down(addresses_[index]);
      if (!event.outcome && !stopped_ && !host_down &&
          ScheduleRetry(index, event.outcome.error(), event.retry_after))
        return;
    }
    staged_[index].reset();
    --outstanding_;
    outcomes_[index] = std::move(event.outcome);
  }

  void Stamp(std::size_t index) {
    if (!flight_.stamps) {
      // No queue to hand it to: finished here, on the product's thread.
      base::Result<void> finished = staged_[index]->Finish();
      staged_[index].reset();
      --outstanding_;
      outcomes_[index] = std::move(finished);
      return;
    }
    try {
      // This product's own address tells its stampings from other products' while it
      // lives, which is as long as they run.
      flight_.stamps->Post(
          [mailbox = &mailbox_, index, picture = staged_[index].get()] {
            base::Result<void> finished;
            try {
              finished = picture->Finish();
            } catch (...) {
              finished = base::Fail(base::ErrorCode::kIo, "stamping the picture failed");
            }
            mailbox->Push({index, false, std::move(finished)});
          },
          reinterpret_cast<std::uintptr_t>(this));
    } catch (...) {
      // Not queued, so no event will come for it.
      staged_[index].reset();
      --outstanding_;
      outcomes_[index] = base::Fail(base::ErrorCode::kIo, "cannot queue the stamping",
                                    base::Cause::kOutOfMemory);
    }
  }

  const PictureFlight flight_;
  const StagePicture stage_;
  const ReportPicture report_;
  std::vector<std::string> addresses_;
  std::vector<std::optional<net::TransferDeadline>> deadlines_;
  std::vector<FinishTurn> turns_;
  // Downloaded, waiting for the earlier pictures to be reported (kAfterEarlier).
  std::vector<bool> waiting_turn_;
  int waiting_turns_ = 0;
  std::vector<std::unique_ptr<StagedPicture>> staged_;
  std::vector<std::optional<base::Result<void>>> outcomes_;
  std::vector<net::TransferLoop::Id> ids_;
  std::vector<bool> downloading_;
  std::vector<int> attempts_;  // the attempt under way or next, 1-based
  // When a failed download starts again; set while it waits.
  std::vector<std::optional<std::chrono::steady_clock::time_point>> retry_due_;
  std::vector<base::Error> last_error_;
  std::vector<std::optional<std::size_t>> copy_of_;  // the source of a copy
  int waiting_retries_ = 0;
  std::size_t next_start_ = 0;
  std::size_t next_report_ = 0;
  int downloads_ = 0;
  int outstanding_ = 0;  // downloads and stampings started and not yet taken back
  bool stopped_ = false;
  // The picture whose staging halted the product; it and those after it never start.
  std::optional<std::size_t> halted_at_;
  Mailbox mailbox_;
};

PicturesInFlight::PicturesInFlight(const PictureFlight& flight, StagePicture stage,
                                   ReportPicture report)
    : impl_(std::make_unique<Impl>(flight, std::move(stage), std::move(report))) {}

PicturesInFlight::~PicturesInFlight() = default;

void PicturesInFlight::Add(const std::vector<std::string>& addresses,
                           std::optional<net::TransferDeadline> deadline,
                           FinishTurn turn) {
  impl_->Add(addresses, deadline, turn);
}

void PicturesInFlight::AddCopy(std::size_t source) { impl_->AddCopy(source); }

bool PicturesInFlight::Finish() { return impl_->Finish(); }

}  // namespace harvest
