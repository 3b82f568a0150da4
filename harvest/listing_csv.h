// harvest/listing_csv.h: a run's products as a shop platform's product import file.
// Shopify and WooCommerce import a CSV whose rows name each product, its variants and
// its pictures by URL: the platform downloads every picture from a public address. The
// products are read back from the product.json each product's folder holds
// (product_facts.h), so that a product an earlier run harvested is listed too. Pure;
// any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "harvest/run_events.h"

namespace harvest {

enum class ListingFormat { kShopify, kWooCommerce };

// "shopify", "woocommerce", and back; none for any other text.
std::string_view ListingFormatName(ListingFormat format);
std::optional<ListingFormat> ListingFormatFromName(std::string_view name);

struct ListedPicture {
  PictureKind kind = PictureKind::kMain;
  std::string file;    // the name inside the product's folder, UTF-8
  std::string source;  // the marketplace's address it came from
};

// What a listing needs of one product: its stored main and SKU pictures in page order.
struct ListedProduct {
  std::string id;
  std::string title;
  std::vector<VariantFile> variants;
  std::vector<ListedPicture> pictures;
};

// The product of a product.json text. Fails with kDecode for text that is no such
// file (no JSON object, no "id").
base::Result<ListedProduct> ParseListedProduct(std::string_view product_json);

// Where the platform fetches `picture` of product `id`: `image_base_url` (where the
// seller uploads the save folder; a trailing "/" or none) + "/" + the id + "/" + the
// file's name, both percent-encoded as URL path segments; without a base URL, the
// marketplace's own address the picture came from.
std::string ListedPictureUrl(std::string_view image_base_url, const std::string& id,
                             const ListedPicture& picture);

// The import CSV, UTF-8 without a byte-order mark, CR LF line ends, fields quoted where
// needed and otherwise as written (the platforms take them so; it is no sheet for
// people, whose formulas CsvField guards against).
//
// Shopify ("Using CSV files to import and export products"): one row per variant and
// per picture, the first holding the product's Handle (its id), Title, Status draft
// and Published FALSE; Option1 Name and Option1 Value name the SKU property and values
// (values made unique, as Shopify requires: "红色", "红色 (2)"), or "Title" and
// "Default Title" without variants; Variant SKU is "<id>-<n>" and Variant Image its
// picture; Image Src and Image Position list the main pictures, then the SKU pictures
// not listed already. A product whose page named no title is titled by its id.
//
// WooCommerce (its product CSV importer's schema): a "variable" parent row (or a
// "simple" one without variants) with SKU "AE-<id>", Name, Published -1 (a draft),
// Images (the pictures' URLs, comma-separated) and Attribute 1 name and value(s) (the
// values comma-separated, a comma inside one escaped "\,"); then one "variation" row
// per value with its own SKU, Parent, the value and its picture.
std::string FormatListing(ListingFormat format, const std::vector<ListedProduct>& products,
                          std::string_view image_base_url);

}  // namespace harvest
