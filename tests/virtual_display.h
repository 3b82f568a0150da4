// tests/virtual_display.h: an X server of its own (Xvfb) standing in for the seller's
// desktop, for the tests that open the browser visibly. DISPLAY names it while the
// object lives and is put back after.
#pragma once

#include <optional>
#include <string>

#include "browser/child_process.h"

namespace testing_support {

class VirtualDisplay {
 public:
  // Starts Xvfb at 1280×800 and points DISPLAY at it. `error()` says why not: Xvfb is
  // not installed (`missing()`), or it gave no display.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool missing() const { return missing_; }
  // Empty once the display is up.
  const std::string& error() const { return error_; }

 private:
  std::optional<browser::ChildProcess> server_;
  std::optional<std::string> saved_display_;
  bool missing_ = false;
  std::string error_;
};

}  // namespace testing_support
