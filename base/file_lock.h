// base/file_lock.h: an exclusive lock on a file between processes, and between runs of
// one process: held while its FileLock lives, and let go by the system when the
// process ends in any way, so a killed run never leaves a folder locked. The file
// itself stays; only the lock on it counts.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace base {

class FileLock {
 public:
  // Opens `path`, making it when missing (hidden on Windows), and locks it without
  // waiting. Fails with kBusy when another FileLock, in this process or another, holds
  // it, and kIo when the file cannot be opened, is a symbolic link (never followed) or
  // no regular file, or the file system takes no locks; the detail then names `path`
  // and the cause.
  static Result<FileLock> TryLock(const std::string& path);

  FileLock(FileLock&&) noexcept;
  FileLock& operator=(FileLock&&) noexcept;
  ~FileLock();

 private:
  struct State;
  explicit FileLock(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace base
