// harvest/product_record.h: what the last run stored for one product, kept in a small
// hidden file beside its pictures, so that a later run can tell what is done: the
// product's address, when and how it was harvested (the mode and a fingerprint of the
// caption), each picture it stored (file name, kind, source address, size and digest),
// and how the product ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/system_path.h"
#include "harvest/run_events.h"

namespace harvest {

// The record's file name inside the product's folder.
inline constexpr char kProductRecordName[] = ".velmar-product.json";
// The folder inside the product's folder where pictures go that a later reading of its
// page no longer names.
inline constexpr char kRemovedFolderName[] = "removed";

struct RecordedPicture {
  std::string name;        // the file's name inside the product's folder
  // What the page named it as; none in the records of earlier versions, whose pictures
  // are known by the design's name prefixes (PicturePrefix) alone.
  std::optional<PictureKind> kind;
  std::string address;     // where it came from, as the page named it
  std::uint64_t size = 0;  // bytes of the stored (stamped) file
  std::string sha256;      // lowercase hexadecimal; empty while the product runs
};

struct ProductRecord {
  std::string address;  // the job-list line's address
  std::string time;     // when the product ended, UTC, "2026-12-19T16:13:36Z"
  std::string mode;     // the line's mode digit: "0", "1" or "2"
  std::string caption_fingerprint;
  std::string outcome;  // an OutcomeName
  std::string cause;    // empty for "harvested"
  std::vector<RecordedPicture> pictures;
  // The kinds the mode asks for that the page as read did not name (KindName), for a
  // "partial" product; the next run reads the page again for them.
  std::vector<std::string> missing = {};
};

// A short digest of the caption (UTF-8): a record written with another caption names
// pictures stamped with that one. It digests the caption's GBK form, as the records of
// earlier versions do, so a character GBK lacks does not tell two captions apart.
std::string CaptionFingerprint(std::string_view caption);

// The record as UTF-8 JSON, and back. ParseProductRecord fails
// with kDecode for text that is not such a record.
std::string FormatProductRecord(const ProductRecord& record);
base::Result<ProductRecord> ParseProductRecord(std::string_view json);

// The record in `folder` (ending in "/"). Fails with kIo when there is none, it is no
// regular file (a symbolic link is never followed) or it cannot be read, kDecode when
// it does not parse or is far too large. Never waits on a named pipe.
base::Result<ProductRecord> ReadProductRecord(const base::SystemPath& folder);
// Replaces the record in `folder` whole (never a cut-off record) and hides it; a link,
// a pipe or a device at its place is removed first, never written through. Fails with
// kIo as base::ReplaceFile does (a folder at its place included).
base::Result<void> WriteProductRecord(const base::SystemPath& folder,
                                      const ProductRecord& record);

// True when `folder` holds the picture's file with its recorded size and, when the
// record has one, its digest: a file cut short, zeroed or replaced does not count.
bool PictureIntact(const base::SystemPath& folder, const RecordedPicture& picture);

// The current time as ProductRecord::time writes it.
std::string RecordTimeNow();

}  // namespace harvest
