#include "base/replace_file.h"

#include <atomic>

// The parts of a file replacement that are the same on every system; the
// replacement itself is in replace_file_<system>.cc.
namespace base {

Result<void> ReplaceFile(const std::string& target, std::string_view bytes) {
  Result<FileReplacement> file = FileReplacement::Begin(target);
  if (!file) return std::unexpected(file.error());
  if (Result<void> written = file->Write(bytes); !written) return written;
  return file->Commit();
}

std::string TemporaryName(const std::string& target, unsigned long process_id) {
  static std::atomic<unsigned long> counter{0};
  return target + ".part-" + std::to_string(process_id) + "-" +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
}

bool IsTemporaryName(std::string_view name) {
  // "<target>.part-<pid>-<counter>": two runs of digits parted by "-" at the very end.
  const std::size_t part = name.rfind(".part-");
  if (part == std::string_view::npos || part == 0) return false;
  std::string_view tail = name.substr(part + 6);
  const std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos) return false;
  auto digits = [](std::string_view run) {
    if (run.empty()) return false;
    for (const char c : run)
      if (c < '0' || c > '9') return false;
    return true;
  };
  return digits(tail.substr(0, dash)) && digits(tail.substr(dash + 1));
}

std::optional<long> TemporaryOwner(std::string_view name) {
  if (!IsTemporaryName(name)) return std::nullopt;
  const std::string_view digits = name.substr(name.rfind(".part-") + 6);
  long pid = 0;
  for (const char c : digits.substr(0, digits.find('-'))) {
    if (pid > 99'999'999) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace base
