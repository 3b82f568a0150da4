// base/replace_file.h: a file replaced whole or not at all. The new content goes into a
// temporary file beside the target, in the same folder so that the final rename stays
// within one file system, and only a complete file is renamed over the target. A
// process that ends mid-write can leave a temporary file behind, never a cut-off
// target; IsTemporaryName recognises those names, so a later run can remove them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// One replacement in progress. The temporary file is removed by Abandon, by a failed
// Commit and by the destructor unless Commit succeeded. Not thread-safe; one thread
// uses it at a time, and it may move between threads.
class FileReplacement {
 public:
  // Creates a new, empty temporary file beside `target`. Fails with kInvalidArgument
  // for an empty path, kIo when the folder does not exist or may not be written.
  static Result<FileReplacement> Begin(const std::string& target);

  FileReplacement(FileReplacement&&) noexcept;
  FileReplacement& operator=(FileReplacement&&) noexcept;
  ~FileReplacement();

  // Appends `bytes` to the temporary file. kIo on a write error (a full disk).
  Result<void> Write(std::string_view bytes);
  // Closes the temporary file, so that others may read or rewrite it by its path
  // before Commit. Write after Close fails.
  Result<void> Close();
  // Closes the file if open and renames it over the target; an existing target keeps
  // its permission bits. A read-only or non-regular target is not replaced (kIo).
  Result<void> Commit();
  // Removes the temporary file now.
  void Abandon();

  const std::string& target() const;
  const std::string& temporary_path() const;

 private:
  struct State;
  explicit FileReplacement(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Makes `bytes` the whole content of `target` through a FileReplacement. Not flushed to
// the disk: this guards against the process ending, not against losing power.
Result<void> ReplaceFile(const std::string& target, std::string_view bytes);

// The next temporary name for `target` in this process, whose id is `process_id`:
// "<target>.part-<process_id>-<counter>". The process id tells processes apart, the
// counter threads and calls; creating the file exclusively settles what is left (a
// stale file of an ended process). Any thread.
std::string TemporaryName(const std::string& target, unsigned long process_id);

// True when `name` (a file name without folder) is a temporary name that
// FileReplacement makes for some target: "<target name>.part-<digits>-<digits>".
bool IsTemporaryName(std::string_view name);

// The id of the process that made the temporary file `name` (the first run of digits);
// none when `name` is no temporary name or the id does not fit a long.
std::optional<long> TemporaryOwner(std::string_view name);

}  // namespace base
