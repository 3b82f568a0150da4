// browser/devtools_connection.h: the DevTools protocol spoken over a browser's debugging
// pipe: JSON messages, each ended by a NUL byte. Commands go out with an id and wait for
// the answer with that id; events are kept per session (the browser's own session has
// the empty id) for the threads that opened them. Parameters and results travel as JSON
// text, so that only the .cc files that build or read them parse JSON.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"
#include "browser/devtools_pipe.h"

namespace browser {

struct DevtoolsEvent {
  std::string method;
  std::string params;  // JSON object text
};

// Any thread may call any member; one reader thread of its own reads the pipe.
class DevtoolsConnection {
 public:
  // Takes `pipe` and starts reading it.
  explicit DevtoolsConnection(std::unique_ptr<DevtoolsPipe> pipe);
  // Interrupts the pipe, waits for the reader thread, and closes the pipe.
  ~DevtoolsConnection();
  DevtoolsConnection(const DevtoolsConnection&) = delete;
  DevtoolsConnection& operator=(const DevtoolsConnection&) = delete;

  // Sends `method` with `params` (a JSON object's text) to `session` ("" for the
  // browser) and returns the answer's "result" object as JSON text. Fails with
  // kNetwork when the pipe is closed or breaks, or when no answer comes within
  // `timeout` (the connection then counts as broken: a browser that does not answer a
  // command has hung); with kInvalidArgument when the browser answers with an error,
  // its message in the detail.
  base::Result<std::string> Call(std::string_view method, std::string_view params,
                                 std::string_view session,
                                 std::chrono::milliseconds timeout);

  // Events of `session` are kept from OpenSession until CloseSession; events of other
  // sessions are dropped.
  void OpenSession(const std::string& session);
  void CloseSession(const std::string& session);
  // The session's next event, waiting until `deadline`; none when the deadline passes
  // or the connection is broken.
  std::optional<DevtoolsEvent> NextEvent(const std::string& session,
                                         std::chrono::steady_clock::time_point deadline);

  // True once the pipe has closed or broken, or a command went unanswered.
  bool broken() const;
  // Why, for the events of the run; empty while it is not broken.
  std::string broken_cause() const;
  // Ends the writing side: a browser reads that as the order to quit.
  void CloseWriting();

 private:
  void ReadLoop();
  void Dispatch(std::string_view message);
  void Break(std::string cause);

  const std::unique_ptr<DevtoolsPipe> pipe_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::mutex write_mutex_;
  std::int64_t next_id_ = 1;
  struct Answer {
    bool done = false;
    std::string result;
    std::optional<std::string> error;
  };
  std::map<std::int64_t, Answer> answers_;
  std::map<std::string, std::deque<DevtoolsEvent>> sessions_;
  std::string broken_cause_;
  std::thread reader_;
};

}  // namespace browser
