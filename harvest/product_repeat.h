// harvest/product_repeat.h: a product harvested again. Before any request it reads
// what the last run recorded in the product's folder and decides whether the product
// is done; while the product is harvested it tells which planned pictures an earlier
// run already stored, and keeps the product's new record, written after each few
// pictures and when the product ends, so that a run killed midway loses no more than
// its last seconds of work.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/system_path.h"
#include "harvest/product_record.h"
#include "harvest/run_events.h"

namespace harvest {

// What a run does with products an earlier run recorded.
enum class RepeatRule {
  // A product recorded harvested with the same mode and caption whose files are all
  // there with their sizes is skipped; pictures already stored are not fetched again.
  kSkipDone,
  // Everything is harvested again.
  kAgain,
  // Only products without a record, or whose record is not "harvested", run; and they
  // run as under kSkipDone.
  kOnlyFailed,
};

struct RepeatedProduct {
  base::SystemPath folder;  // the product's folder, ending in "/"
  std::string address;      // the line's address
  std::string mode;         // the line's mode digit
  // What the pictures are made with: the caption, and in the current reading its
  // style and the picture settings (PictureRecipe).
  std::string caption;
  RepeatRule rule = RepeatRule::kSkipDone;
};

// One product's record on its way. Used by the product's thread only.
class ProductRepeat {
 public:
  // Reads the folder's record (none, or one that does not read, counts as none).
  // `now` gives the times between intermediate writes; tests pass their own.
  explicit ProductRepeat(RepeatedProduct product,
                         std::function<std::chrono::steady_clock::time_point()> now =
                             std::chrono::steady_clock::now);

  // Why the product needs no request, for the skipped outcome; none when it must run.
  std::optional<std::string> SkipCause() const;

  // True when the earlier run stored the picture of `kind` at `file` (a path in the
  // folder) from `address`, under this mode and caption, and the file is still there
  // with its size: it is then kept in the new record and not fetched. A picture the
  // record names as of another kind is not kept.
  bool Keeps(const base::SystemPath& file, const std::string& address, PictureKind kind);

  // A picture of `kind` this run stored at `file` from `address` (a copy of another
  // file included): measured and added to the record, which is written at once (past a
  // few hundred pictures, when the last write is a few seconds old). `sha256` is its
  // digest and `size` its bytes, taken as it was written; when not given, they are
  // read from the file.
  void Stored(const base::SystemPath& file, const std::string& address, PictureKind kind,
              const std::string& sha256 = {},
              std::optional<std::uint64_t> size = std::nullopt);

  // The pictures of `kinds` that the last record names and this reading of the page does
  // not (`named`: the paths of every picture this run planned or kept, a complete list
  // for those kinds) are moved into the folder's "removed/" folder, which is made for
  // them. A picture's kind is the one the record gives it; a record of an earlier
  // version gives none, and its pictures are known by the design's name prefixes (one
  // named by a shop's scheme then stays). Returns the names of the files moved; one
  // that cannot be moved stays.
  std::vector<std::string> RemoveDropped(const std::vector<std::string>& named,
                                         const std::vector<PictureKind>& kinds);

  // Writes the record with the product's outcome and the kinds it misses. Nothing is
  // written for a product that has stored nothing, kept nothing and had no record
  // before (its folder stays as it was), nor for a skipped one. Takes the digests of
  // the pictures this run stored. Fails as WriteProductRecord does.
  base::Result<void> Finish(ItemOutcome outcome, const std::string& cause,
                            const std::vector<PictureKind>& missing = {});

 private:
  base::Result<void> Write(std::string_view outcome, const std::string& cause);
  std::string NameOf(const base::SystemPath& file) const;

  const RepeatedProduct product_;
  const std::string fingerprint_;
  const std::function<std::chrono::steady_clock::time_point()> now_;
  std::optional<ProductRecord> earlier_;  // the last run's record, when it read
  // The same, whatever mode and caption it was written with.
  std::optional<ProductRecord> last_;
  bool had_record_ = false;               // a record file was there, read or not
  ProductRecord record_;                  // this run's
  std::chrono::steady_clock::time_point last_write_{};
};

}  // namespace harvest
