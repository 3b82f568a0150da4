/*
 * Hands each event to the observers one after another, in the order given to the constructor and
 * on the thread that reported it. Picture and item-end events are counted in the tally before they
 * are passed on, and the run's end event is replaced by the one the tally makes. The totals are
 * therefore whole only when OnRunEnd is called after the last of those events.
 */
#include "harvest/event_fan_out.h"

#include <utility>

namespace harvest {

// The list is not changed after this, so the loops below read it without the lock.
EventFanOut::EventFanOut(std::vector<std::shared_ptr<RunObserver>> observers)
    : observers_(std::move(observers)) {}

void EventFanOut::OnRunStart(const RunStarted& event) {
  for (auto& observer : observers_) observer->OnRunStart(event);
}

void EventFanOut::OnItemStart(const ItemStarted& event) {
  for (auto& observer : observers_) observer->OnItemStart(event);
}

void EventFanOut::OnPageWait(const PageWait& event) {
  for (auto& observer : observers_) observer->OnPageWait(event);
}

void EventFanOut::OnBrowserUnavailable(const BrowserUnavailable& event) {
  for (auto& observer : observers_) observer->OnBrowserUnavailable(event);
}

void EventFanOut::OnBrowserWindowWait(const BrowserWindowWait& event) {
  for (auto& observer : observers_) observer->OnBrowserWindowWait(event);
}

void EventFanOut::OnRetry(const RequestRetried& event) {
  for (auto& observer : observers_) observer->OnRetry(event);
}

void EventFanOut::OnRequest(const RequestMade& event) {
  for (auto& observer : observers_) observer->OnRequest(event);
}

void EventFanOut::OnItemRead(const ItemRead& event) {
  for (auto& observer : observers_) observer->OnItemRead(event);
}

void EventFanOut::OnPicture(const PictureDone& event) {
  {
    // The lock covers the count alone and is released before the observers are called. A slow
    // observer then does not hold up other threads' counts, and one that reports an event back
    // does not block on a mutex its own thread holds.
    std::lock_guard lock(mutex_);
    tally_.Count(event);
  }
  for (auto& observer : observers_) observer->OnPicture(event);
}

void EventFanOut::OnItemEnd(const ItemEnded& event) {
  {
    std::lock_guard lock(mutex_);
    tally_.Count(event);
  }
  for (auto& observer : observers_) observer->OnItemEnd(event);
}

void EventFanOut::OnRunEnd(const RunEnded& event) {
  RunEnded totals;
  {
    std::lock_guard lock(mutex_);
    // Copied out under the lock, so the observers get a fixed set of totals.
    totals = tally_.EndOf(event);
  }
  for (auto& observer : observers_) observer->OnRunEnd(totals);
}

}  // namespace harvest
