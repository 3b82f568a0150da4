/*
 * Passes debug text to stderr, when an environment variable asks for it, and to one replaceable
 * observer guarded by a mutex.
 */
#include "base/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace base {
namespace {

// Built at first use, so other static initialisers may already call in.
std::mutex& ObserverMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(std::string_view)>& Observer() {
  static std::function<void(std::string_view)> observer;
  return observer;
}

}  // namespace

void DebugOutput(std::string_view text) {
  // Looked up once: setting the variable after the first call changes nothing.
  static const bool to_stderr = std::getenv("VELMAR_DEBUG_OUTPUT") != nullptr;
  if (to_stderr)
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  // Held while the observer runs, so its calls come one at a time; an observer must not call back
  // into this file, as the mutex is not recursive.
  std::lock_guard lock(ObserverMutex());
  if (Observer()) Observer()(text);
}

void SetDebugOutputObserver(std::function<void(std::string_view)> observer) {
  std::lock_guard lock(ObserverMutex());
  // An empty function switches observing off.
  Observer() = std::move(observer);
}

}  // namespace base
