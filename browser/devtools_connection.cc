#include "browser/devtools_connection.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/system_error.h"
#include "text/json_reading.h"

namespace browser {

using base::ErrorCode;
using base::Fail;
using nlohmann::json;

DevtoolsConnection::DevtoolsConnection(int socket)
    : socket_(socket), reader_([this] { ReadLoop(); }) {}

DevtoolsConnection::~DevtoolsConnection() {
  // shutdown wakes the reader from its read; close alone would not.
  ::shutdown(socket_, SHUT_RDWR);
  reader_.join();
  ::close(socket_);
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
  std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
  text.push_back('\0');
  {
    std::lock_guard lock(write_mutex_);
    std::size_t sent = 0;
    while (sent < text.size()) {
      // MSG_NOSIGNAL: a browser that has died must give an error here, not SIGPIPE.
      const ssize_t n = ::send(socket_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Break(base::SystemError("writing to the browser failed", errno).detail);
        std::lock_guard lock(mutex_);
        answers_.erase(id);
        return Fail(ErrorCode::kNetwork, broken_cause_);
      }
      sent += static_cast<std::size_t>(n);
    }
  }
  std::unique_lock lock(mutex_);
  const bool answered = changed_.wait_for(lock, timeout, [&] {
    return answers_[id].done || !broken_cause_.empty();
  });
  Answer answer = std::move(answers_[id]);
  answers_.erase(id);
  if (answer.done) {
    if (answer.error) {
      return Fail(ErrorCode::kInvalidArgument, std::string(method) + ": " + *answer.error);
    }
    return std::move(answer.result);
  }
  if (!answered) {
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
    if (found == sessions_.end() || !broken_cause_.empty()) return std::nullopt;
    if (!found->second.empty()) {
      DevtoolsEvent event = std::move(found->second.front());
      found->second.pop_front();
      return event;
    }
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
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

void DevtoolsConnection::CloseWriting() { ::shutdown(socket_, SHUT_WR); }

void DevtoolsConnection::Break(std::string cause) {
  std::lock_guard lock(mutex_);
  if (broken_cause_.empty()) broken_cause_ = std::move(cause);
  changed_.notify_all();
}

void DevtoolsConnection::ReadLoop() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(socket_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A socket whose other end died with data unread reports a reset, not an end.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) {
      Break("the browser closed its pipe (it ended or crashed)");
      return;
    }
    if (n < 0) {
      Break(base::SystemError("reading from the browser failed", errno).detail);
      return;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\0', start)) != std::string::npos;
         start = end + 1) {
      Dispatch(std::string_view(pending).substr(start, end - start));
    }
    pending.erase(0, start);
  }
}

void DevtoolsConnection::Dispatch(std::string_view text) {
  // What the browser sends carries what pages hand it (evaluated results, response
  // heads), so it is read with the same bound as a page.
  const json message = text::ReadJson(text);
  if (!message.is_object()) return;
  const auto id = message.find("id");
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
  changed_.notify_all();
}

}  // namespace browser
