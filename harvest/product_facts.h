// harvest/product_facts.h: what a seller needs to list a product, kept beside its files
// in the product's folder: variants.csv (each SKU value with the file of its picture)
// and product.json (the title, the product id, the address, the variants, every
// picture and the video in page order with their sources). Both are UTF-8 and are
// written whole or not at all, as the product's record is.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "base/system_path.h"
#include "harvest/run_events.h"

namespace harvest {

inline constexpr char kVariantsFileName[] = "variants.csv";
inline constexpr char kProductFileName[] = "product.json";

struct ProductFacts {
  std::string item_id;  // as the line gives it
  std::string address;  // the line's address
  std::string title;    // UTF-8
  std::vector<VariantFile> variants;
  // The pictures and the video planned, in page order; those not stored are listed
  // with stored false, those an earlier run stored with stored true.
  std::vector<PictureDone> files;
  std::string video_url;
};

// A byte-order mark, then "file,property,value,picture" and one row per variant (CSV
// fields as CsvField writes them), CR LF line ends.
std::string FormatVariantsCsv(const ProductFacts& facts);

// {"id", "address", "title", "variants": [{"property", "value", "file", "picture"}],
//  "files": [{"kind", "number", "file", "source", "stored"}], "video"}: file names
// inside the folder, "video" null when the page names none.
std::string FormatProductJson(const ProductFacts& facts);

// Replaces both files in `folder` (ending in "/"). Fails with kIo as base::ReplaceFile
// does; the first failure stops.
base::Result<void> WriteProductFacts(const base::SystemPath& folder,
                                     const ProductFacts& facts);

}  // namespace harvest
