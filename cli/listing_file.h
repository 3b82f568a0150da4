// cli/listing_file.h: --listing: the products a run leaves in the save folder, written
// once the run is over as a shop platform's import CSV (harvest/listing_csv.h).
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "base/result.h"
#include "base/system_path.h"
#include "harvest/listing_csv.h"
#include "harvest/run_events.h"

namespace cli {

// Events come from several pool threads at once; Write comes after the run's end.
class ListingFile : public harvest::RunObserver {
 public:
  // `path` in the file system's form; `save_folder` ends in "/"; `image_base_url`
  // empty: the marketplace's own picture addresses.
  ListingFile(harvest::ListingFormat format, std::string path, base::SystemPath save_folder,
              std::string image_base_url);

  // A product harvested, partial or skipped as done before is listed from the
  // product.json in its folder.
  void OnItemEnd(const harvest::ItemEnded& event) override;

  // Writes the file whole, the products in job-list order (one whose product.json is
  // missing or does not read is left out). Returns how many are listed; fails with kIo
  // as base::ReplaceFile does.
  base::Result<std::size_t> Write() const;

 private:
  const harvest::ListingFormat format_;
  const std::string path_;
  const base::SystemPath save_folder_;
  const std::string image_base_url_;
  mutable std::mutex mutex_;
  std::map<std::size_t, std::string> item_ids_;  // by line
};

}  // namespace cli
