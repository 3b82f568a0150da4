#include "harvest/stale_temporaries.h"

#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "base/process_alive.h"
#include "base/replace_file.h"
#include "harvest/item_line.h"

namespace harvest {

void RemoveStaleTemporaries(const UrlList& list, const std::string& save_folder) {
  std::set<std::string> item_ids;
  for (const std::string& line : list) {
    const std::vector<std::string> fields = SplitItemLine(line);
    if (fields.size() > 2 && IsSafeItemId(fields[2])) item_ids.insert(fields[2]);
  }
  for (const std::string& item_id : item_ids) {
    std::error_code error;
    std::filesystem::directory_iterator entries(save_folder + item_id, error);
    if (error) continue;
    for (const std::filesystem::directory_entry& entry : entries) {
      // A temporary of a live process may be a picture another run is writing (one
      // that took no lock on the folder, or this process's own).
      const std::optional<long> owner =
          base::TemporaryOwner(entry.path().filename().string());
      if (entry.is_regular_file(error) && owner && !base::ProcessAlive(*owner))
        std::filesystem::remove(entry.path(), error);
    }
  }
}

}  // namespace harvest
