/*
 * Starts an Xvfb child, polls its socket for the display number and points this process's DISPLAY
 * at it. Each failing step records a message and returns before the environment is touched. The
 * destructor reads that same message to decide whether DISPLAY has to be put back.
 */
#include "tests/virtual_display.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <thread>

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
  // Xvfb writes its display number, then a newline, once it takes clients.
  std::string number;
  // At most 100 reads with 50 ms after each fruitless one, about five seconds; the number may come
  // in pieces, so only the newline ends it.
  for (int i = 0; i < 100 && number.find('\n') == std::string::npos; ++i) {
    char buffer[16];
    const ssize_t n = recv(server_->socket(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      number.append(buffer, static_cast<std::size_t>(n));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb gave no display";
    return;
  }
  // Copied, because setenv may invalidate what getenv returned.
  if (const char* before = std::getenv("DISPLAY")) saved_display_ = before;
  // "42\n" becomes ":42".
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
