#include "tests/virtual_display.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>

#include "base/find_program.h"

namespace testing_support {

VirtualDisplay::VirtualDisplay() {
  browser::ChildLaunch display;
  display.program = base::FindProgram("Xvfb", "/usr/bin:/bin");
  if (display.program.empty()) {
    missing_ = true;
    error_ = "Xvfb is not installed";
    return;
  }
  // -ac: the browser runs as another user when the tests run as root.
  display.args = {"-displayfd", "4", "-ac", "-nolisten", "tcp", "-screen", "0", "1280x800x24"};
  display.env = {"PATH=/usr/bin:/bin"};
  base::Result<browser::ChildProcess> started = browser::ChildProcess::Start(display);
  if (!started) {
    error_ = "Xvfb did not start: " + started.error().detail;
    return;
  }
  server_.emplace(std::move(*started));
  // Xvfb writes its display number, then a newline, once it takes clients, or ends and
  // closes the pipe. That can take long on a busy machine, so the wait is for one of
  // those two events only; a hung Xvfb is ended by the test's own time-out.
  std::string number;
  while (number.find('\n') == std::string::npos) {
    pollfd readable{server_->socket(), POLLIN, 0};
    if (poll(&readable, 1, -1) < 0 && errno != EINTR) break;
    char buffer[16];
    const ssize_t n = recv(server_->socket(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (n > 0) number.append(buffer, static_cast<std::size_t>(n));
  }
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb gave no display";
    return;
  }
  if (const char* before = std::getenv("DISPLAY")) saved_display_ = before;
  setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
  // After a failed wait server_ is set although DISPLAY never changed.
  if (!server_ || !error_.empty()) return;
  if (saved_display_) {
    setenv("DISPLAY", saved_display_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace testing_support
