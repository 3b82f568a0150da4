// base/debug_output.h: a channel for developers, the user never sees it. Texts go to
// stderr only when the environment variable VELMAR_DEBUG_OUTPUT is set, and to an
// observer that a test may install.
#pragma once

#include <functional>
#include <string_view>

namespace base {

// Any thread.
void DebugOutput(std::string_view text);

// Replaces the observer (none by default); pass nullptr to remove it. Any thread.
void SetDebugOutputObserver(std::function<void(std::string_view)> observer);

}  // namespace base
