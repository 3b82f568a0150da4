/*
 * Matches commands with their answers and sorts events into queues, while one reader thread does
 * all the reading. Call registers an id, writes its message and sleeps on changed_; ReadLoop hands
 * each message to Dispatch, which fills in the waiting answer or appends to an open session's
 * queue, where NextEvent picks it up. mutex_ guards the answers, the sessions and the cause of a
 * break; write_mutex_ keeps messages whole on the pipe and is taken first where both are held. A
 * break is final and wakes every waiter.
 */
#include "browser/devtools_connection.h"

#include <nlohmann/json.hpp>

#include "text/json_reading.h"

namespace browser {

using base::ErrorCode;
using base::Fail;
using nlohmann::json;

// reader_ is declared last in the class, so the pipe, mutexes and maps that ReadLoop uses exist
// before the thread starts.
DevtoolsConnection::DevtoolsConnection(std::unique_ptr<DevtoolsPipe> pipe)
    : pipe_(std::move(pipe)), reader_([this] { ReadLoop(); }) {}

DevtoolsConnection::~DevtoolsConnection() {
  // The reader may be blocked in ReadMessage; without the interrupt, join could wait forever.
  pipe_->Interrupt();
  reader_.join();
}

base::Result<std::string> DevtoolsConnection::Call(std::string_view method,
                                                   std::string_view params,
                                                   std::string_view session,
                                                   std::chrono::milliseconds timeout) {
  json message;
  std::int64_t id;
  {
    std::lock_guard lock(mutex_);
    if (!broken_cause_.empty()) return Fail(ErrorCode::kNetwork, broken_cause_);
    id = next_id_++;
    // Registered before the write, because the answer may arrive before this thread starts to
    // wait, and Dispatch drops ids it does not find.
    answers_[id];
  }
  message["id"] = id;
  message["method"] = method;
  message["params"] = text::ReadJson(params.empty() ? std::string_view("{}") : params);
  if (message["params"].is_discarded()) {
    std::lock_guard lock(mutex_);
    answers_.erase(id);
    return Fail(ErrorCode::kInvalidArgument, std::string(method) + ": parameters not JSON");
  }
  if (!session.empty()) message["sessionId"] = session;
  // dump escapes a NUL inside a string, so the byte added below is the only one in the message.
  // With `replace`, invalid UTF-8 is substituted where the default handler would throw.
  std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
  text.push_back('\0');
  {
    // mutex_ stays free during the write, so the reader can go on dispatching while the pipe
    // blocks.
    std::lock_guard lock(write_mutex_);
    if (base::Result<void> sent = pipe_->Write(text); !sent) {
      Break(sent.error().detail);
      std::lock_guard lock(mutex_);
      answers_.erase(id);
      return Fail(ErrorCode::kNetwork, broken_cause_);
    }
  }
  std::unique_lock lock(mutex_);
  const bool answered = changed_.wait_for(lock, timeout, [&] {
    return answers_[id].done || !broken_cause_.empty();
  });
  Answer answer = std::move(answers_[id]);
  answers_.erase(id);
  // Tested before the break, so an answer that came in still counts even if the pipe closed right
  // after it.
  if (answer.done) {
    if (answer.error) {
      return Fail(ErrorCode::kInvalidArgument, std::string(method) + ": " + *answer.error);
    }
    return std::move(answer.result);
  }
  if (!answered) {
    // Break locks mutex_ itself, and a std::mutex cannot be locked twice by one thread. If another
    // break came first, its cause is the one returned.
    lock.unlock();
    Break("the browser did not answer " + std::string(method) + " within " +
          std::to_string(timeout.count()) + " ms");
    lock.lock();
  }
  return Fail(ErrorCode::kNetwork, broken_cause_);
}

void DevtoolsConnection::OpenSession(const std::string& session) {
  std::lock_guard lock(mutex_);
  sessions_[session];
}

void DevtoolsConnection::CloseSession(const std::string& session) {
  std::lock_guard lock(mutex_);
  sessions_.erase(session);
}

std::optional<DevtoolsEvent> DevtoolsConnection::NextEvent(
    const std::string& session, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto found = sessions_.find(session);
    // Looked up again after each wait, since the session may have been closed meanwhile. After a
    // break, events still queued are not handed out.
    if (found == sessions_.end() || !broken_cause_.empty()) return std::nullopt;
    if (!found->second.empty()) {
      DevtoolsEvent event = std::move(found->second.front());
      found->second.pop_front();
      return event;
    }
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // An event may have arrived just as the deadline passed; then the loop goes round once more
      // to return it.
      found = sessions_.find(session);
      if (found == sessions_.end() || found->second.empty()) return std::nullopt;
    }
  }
}

bool DevtoolsConnection::broken() const {
  std::lock_guard lock(mutex_);
  return !broken_cause_.empty();
}

std::string DevtoolsConnection::broken_cause() const {
  std::lock_guard lock(mutex_);
  return broken_cause_;
}

// Not under write_mutex_: a write stuck on a browser that stopped reading must not hold
// up the end of the run.
void DevtoolsConnection::CloseWriting() { pipe_->CloseWriting(); }

void DevtoolsConnection::Break(std::string cause) {
  std::lock_guard lock(mutex_);
  // The first cause is kept, so later failures that merely follow from it do not hide it.
  if (broken_cause_.empty()) broken_cause_ = std::move(cause);
  changed_.notify_all();
}

void DevtoolsConnection::ReadLoop() {
  for (;;) {
    base::Result<std::string> message = pipe_->ReadMessage();
    if (!message) {
      Break(message.error().detail);
      return;
    }
    Dispatch(*message);
  }
}

void DevtoolsConnection::Dispatch(std::string_view text) {
  // What the browser sends carries what pages hand it (evaluated results, response
  // heads), so it is read with the same bound as a page.
  const json message = text::ReadJson(text);
  if (!message.is_object()) return;
  const auto id = message.find("id");
  // An integer id marks an answer; other messages need a method to count as events.
  if (id != message.end() && id->is_number_integer()) {
    std::lock_guard lock(mutex_);
    auto answer = answers_.find(id->get<std::int64_t>());
    if (answer == answers_.end()) return;  // its caller gave up waiting
    answer->second.done = true;
    if (const auto error = message.find("error"); error != message.end()) {
      answer->second.error = error->value("message", std::string("unknown error"));
    } else if (const auto result = message.find("result"); result != message.end()) {
      answer->second.result = result->dump(-1, ' ', false, json::error_handler_t::replace);
    } else {
      answer->second.result = "{}";
    }
    changed_.notify_all();
    return;
  }
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) return;
  std::string session;
  if (const auto id_field = message.find("sessionId");
      id_field != message.end() && id_field->is_string()) {
    session = id_field->get<std::string>();
  }
  std::lock_guard lock(mutex_);
  auto queue = sessions_.find(session);
  if (queue == sessions_.end()) return;
  const auto params = message.find("params");
  queue->second.push_back(
      {method->get<std::string>(),
       params == message.end() ? "{}"
                               : params->dump(-1, ' ', false, json::error_handler_t::replace)});
  // Call and NextEvent wait on the same condition variable, so notify_one could wake the wrong
  // thread and leave the right one asleep.
  changed_.notify_all();
}

}  // namespace browser
