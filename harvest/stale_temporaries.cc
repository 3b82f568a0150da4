#include "harvest/stale_temporaries.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/process_alive.h"
#include "base/replace_file.h"

namespace harvest {
namespace {

// A temporary whose process still runs may still be written and renamed.
bool IsStaleTemporary(const std::string& name) {
  const std::optional<unsigned long> process = base::TemporaryNameProcess(name);
  return process && !base::ProcessAlive(*process);
}

}  // namespace

void RemoveStaleTemporaries(const base::SystemPath& save_folder) {
  namespace fs = std::filesystem;
  // Error codes throughout, the loops' steps included: a folder that vanishes or cannot
  // be read midway must not end the run's job.
  std::error_code error;
  for (fs::directory_iterator product(save_folder.fs(), error), end;
       !error && product != end; product.increment(error)) {
    std::error_code kind;
    if (product->is_symlink(kind) || !product->is_directory(kind)) continue;
    std::error_code inner;
    for (fs::directory_iterator entry(product->path(), inner); !inner && entry != end;
         entry.increment(inner)) {
      std::error_code gone;
      // Not filename().string(): on Windows that is the name in the ANSI code page,
      // which not every name fits.
      if (entry->is_regular_file(gone) &&
          IsStaleTemporary(base::SystemPath::FromFs(entry->path().filename()).native()))
        fs::remove(entry->path(), gone);
    }
  }
}

}  // namespace harvest
