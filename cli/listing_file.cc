/*
 * Notes which products a run finished, then writes them as one listing file. OnItemEnd stores item
 * ids by job line under the mutex; Write reads each one's product file from the save folder, so it
 * belongs after the last event.
 */
#include "cli/listing_file.h"

#include <utility>
#include <vector>

#include "base/read_file.h"
#include "base/replace_file.h"
#include "harvest/product_facts.h"

namespace cli {
namespace {

// Far above any product.json a page could give.
constexpr std::uint64_t kMaxProductJsonBytes = 16u << 20;

}  // namespace

ListingFile::ListingFile(harvest::ListingFormat format, std::string path,
                         base::SystemPath save_folder, std::string image_base_url)
    : format_(format),
      path_(std::move(path)),
      save_folder_(std::move(save_folder)),
      image_base_url_(std::move(image_base_url)) {}

void ListingFile::OnItemEnd(const harvest::ItemEnded& event) {
  // Skipped products count too, since an earlier run may have left their product file.
  if (event.item_id.empty() || (event.outcome != harvest::ItemOutcome::kHarvested &&
                                event.outcome != harvest::ItemOutcome::kPartial &&
                                event.outcome != harvest::ItemOutcome::kSkipped))
    return;
  const std::lock_guard lock(mutex_);
  item_ids_[event.line] = event.item_id;
}

base::Result<std::size_t> ListingFile::Write() const {
  std::vector<harvest::ListedProduct> products;
  {
    // Held only while collecting; formatting and replacing the file happen after its release.
    const std::lock_guard lock(mutex_);
    for (const auto& [line, item_id] : item_ids_) {
      const base::Result<std::string> json = base::ReadFile(
          (save_folder_ + item_id + "/" + harvest::kProductFileName).native(),
          kMaxProductJsonBytes);
      // A product whose file cannot be read or parsed is left out, so the returned count can be
      // below the number of ids.
      if (!json) continue;
      if (base::Result<harvest::ListedProduct> product = harvest::ParseListedProduct(*json))
        products.push_back(std::move(*product));
    }
  }
  if (base::Result<void> written =
          base::ReplaceFile(path_, harvest::FormatListing(format_, products, image_base_url_));
      !written)
    return std::unexpected(written.error());
  return products.size();
}

}  // namespace cli
