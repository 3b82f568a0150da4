/*
 * Reads product.json texts into ListedProduct values and lays lists of them out as one CSV text
 * per shop platform. ParseListedProduct lets through only the pictures that a listing may use, and
 * FormatListing then hands the products to the builder of the chosen platform. Both builders take
 * titles, variant values, picture order and picture addresses from the same helpers, so the two
 * formats agree on them, and both send each line through Row, which does the quoting. A variant
 * and its picture are joined by file name alone.
 */
#include "harvest/listing_csv.h"

#include <nlohmann/json.hpp>
#include <set>

#include "text/json_reading.h"

namespace harvest {
namespace {

using nlohmann::json;

// A missing key and a value of another type, such as a number or null, both read as empty, so
// callers need to test for empty only.
std::string Text(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// Works byte by byte, so a character outside ASCII becomes one escape per UTF-8 byte, and "[B]"
// becomes "%5BB%5D". A "/" is escaped as well, which keeps the text a single path segment.
std::string PathSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // Without the unsigned byte, a value above 0x7F would be negative where char is signed, and
    // the shift below would index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

// RFC 4180 quoting alone: the platforms import the values as written, so a leading
// "-" or "=" stays (WooCommerce's Published -1), unlike CsvField's cells for people.
std::string ImportField(const std::string& field) {
  // An empty field passes here too and is written as nothing, not as a pair of quotes.
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Cells are placed by position only and their count is not checked: a caller must pass as many
// fields as its header row has, 16 for Shopify and 12 for WooCommerce.
std::string Row(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i)
    row += (i ? "," : "") + ImportField(fields[i]);
  return row + "\r\n";
}

// The variants' values, made unique in their order: the platforms refuse a product
// whose two variants have one value.
std::vector<std::string> UniqueValues(const std::vector<VariantFile>& variants) {
  std::vector<std::string> values;
  std::set<std::string> seen;
  for (const VariantFile& variant : variants) {
    // An empty value is listed as "-", so two variants without a value become "-" and "- (2)".
    std::string value = variant.value.empty() ? "-" : variant.value;
    // The insert both tests a value and claims it. Each retry starts from the variant's own value,
    // so suffixes do not pile up, and a suffix already taken is passed over: "L", "L (2)", "L"
    // gives "L", "L (2)", "L (3)".
    for (int n = 2; !seen.insert(value).second; ++n)
      value = (variant.value.empty() ? "-" : variant.value) + " (" + std::to_string(n) + ")";
    values.push_back(std::move(value));
  }
  // Holds one value per variant at the same index; both builders rely on that when they read
  // values[i].
  return values;
}

// The product's pictures in listing order: the main ones, then the SKU ones.
std::vector<const ListedPicture*> Ordered(const ListedProduct& product) {
  // The pointers lead into product.pictures, so they are valid only while the product lives and
  // that vector is unchanged.
  std::vector<const ListedPicture*> ordered;
  for (const PictureKind kind : {PictureKind::kMain, PictureKind::kSku})
    for (const ListedPicture& picture : product.pictures)
      if (picture.kind == kind) ordered.push_back(&picture);
  return ordered;
}

// Both platforms refuse a product without a name; a page that named none (the legacy
// pages) gives its id.
std::string Title(const ListedProduct& product) {
  return product.title.empty() ? product.id : product.title;
}

// Gives an empty cell when the variant has no file or when no listed SKU picture bears its name.
std::string VariantImage(std::string_view base, const ListedProduct& product,
                         const VariantFile& variant) {
  for (const ListedPicture& picture : product.pictures)
    if (picture.kind == PictureKind::kSku && picture.file == variant.file && !variant.file.empty())
      return ListedPictureUrl(base, product.id, picture);
  return {};
}

// Variants and pictures are two independent lists laid side by side: row i holds variant i and
// picture i, whether or not they belong together. Three variants and five pictures make five rows,
// the last two with empty option cells. The Handle, repeated on each row, ties them to one
// product.
std::string Shopify(const std::vector<ListedProduct>& products, std::string_view base) {
  std::string csv = Row({"Handle", "Title", "Body (HTML)", "Vendor", "Type", "Tags",
                         "Published", "Option1 Name", "Option1 Value", "Variant SKU",
                         "Variant Price", "Variant Image", "Image Src", "Image Position",
                         "Image Alt Text", "Status"});
  for (const ListedProduct& product : products) {
    const std::string title = Title(product);
    const std::vector<std::string> values = UniqueValues(product.variants);
    std::vector<std::string> images;
    for (const ListedPicture* picture : Ordered(product)) {
      std::string url = ListedPictureUrl(base, product.id, *picture);
      bool listed = false;
      // Different files can have one address when there is no base URL, since the address is then
      // the picture's source. Only the first is kept, and Image Position counts what remains.
      for (const std::string& image : images) listed |= image == url;
      if (!listed) images.push_back(std::move(url));
    }
    // The 1 gives a product with neither variants nor pictures its single row.
    const std::size_t rows = std::max<std::size_t>(
        {std::size_t{1}, product.variants.size(), images.size()});
    for (std::size_t i = 0; i < rows; ++i) {
      const bool first = i == 0;
      std::string option_name, option_value, sku, variant_image;
      // Without variants only the first row gets an option and an SKU; later rows fail both tests
      // and carry a picture alone.
      if (product.variants.empty() && first) {
        option_name = "Title";
        option_value = "Default Title";
        sku = product.id;
      } else if (i < product.variants.size()) {
        // The name is taken from the first variant and written once; the property of later
        // variants is not read.
        option_name = first ? product.variants.front().property : "";
        if (first && option_name.empty()) option_name = "Option";
        option_value = values[i];
        sku = product.id + "-" + std::to_string(i + 1);
        variant_image = VariantImage(base, product, product.variants[i]);
      }
      const bool image = i < images.size();
      csv += Row({product.id, first ? title : "", "", "", "", "", first ? "FALSE" : "",
                  option_name, option_value, sku, "", variant_image,
                  image ? images[i] : "", image ? std::to_string(i + 1) : "",
                  image && first ? title : "", first ? "draft" : ""});
    }
  }
  return csv;
}

std::string WooCommerce(const std::vector<ListedProduct>& products, std::string_view base) {
  std::string csv = Row({"Type", "SKU", "Name", "Published", "Description", "Regular price",
                         "Images", "Parent", "Attribute 1 name", "Attribute 1 value(s)",
                         "Attribute 1 visible", "Attribute 1 global"});
  for (const ListedProduct& product : products) {
    // The variation rows repeat this SKU in their Parent column, which is how they are tied to the
    // row written first.
    const std::string parent = "AE-" + product.id;
    const std::string title = Title(product);
    const std::vector<std::string> values = UniqueValues(product.variants);
    std::string images, all_values;
    for (const ListedPicture* picture : Ordered(product))
      images += (images.empty() ? "" : ", ") + ListedPictureUrl(base, product.id, *picture);
    for (const std::string& value : values) {
      std::string escaped;
      // The escape belongs to the list inside the cell, and Row's quoting is added around it. The
      // variation rows hold one value each and so use it unescaped.
      for (const char c : value) escaped += c == ',' ? std::string("\\,") : std::string(1, c);
      all_values += (all_values.empty() ? "" : ", ") + escaped;
    }
    const bool variable = !product.variants.empty();
    // `variable` must be tested first, because front() on an empty vector is undefined.
    const std::string property =
        variable && !product.variants.front().property.empty() ? product.variants.front().property
                                                               : "Option";
    csv += Row({variable ? "variable" : "simple", parent, title, "-1", "", "", images, "",
                variable ? property : "", variable ? all_values : "", variable ? "1" : "",
                variable ? "0" : ""});
    for (std::size_t i = 0; i < product.variants.size(); ++i) {
      csv += Row({"variation", parent + "-" + std::to_string(i + 1),
                  title + " - " + values[i], "-1", "", "",
                  VariantImage(base, product, product.variants[i]), parent, property,
                  values[i], "", "0"});
    }
  }
  return csv;
}

}  // namespace

std::string_view ListingFormatName(ListingFormat format) {
  return format == ListingFormat::kShopify ? "shopify" : "woocommerce";
}

// The match is exact and case-sensitive: "Shopify" gives none.
std::optional<ListingFormat> ListingFormatFromName(std::string_view name) {
  if (name == "shopify") return ListingFormat::kShopify;
  if (name == "woocommerce") return ListingFormat::kWooCommerce;
  return std::nullopt;
}

base::Result<ListedProduct> ParseListedProduct(std::string_view product_json) {
  const json root = text::ReadJson(product_json);
  // An "id" that is a number fails too, since Text reads it as empty.
  if (!root.is_object() || Text(root, "id").empty())
    return base::Fail(base::ErrorCode::kDecode, "not a product.json of this program");
  ListedProduct product{.id = Text(root, "id"), .title = Text(root, "title"), .variants = {},
                        .pictures = {}};
  // Absent or non-array "variants" leave the product without variants, which is no error; "files"
  // below is treated alike.
  if (const auto variants = root.find("variants");
      variants != root.end() && variants->is_array()) {
    for (const json& variant : *variants) {
      if (!variant.is_object()) continue;
      product.variants.push_back({.property = Text(variant, "property"),
                                  .value = Text(variant, "value"),
                                  .picture = Text(variant, "picture"),
                                  .file = Text(variant, "file")});
    }
  }
  if (const auto files = root.find("files"); files != root.end() && files->is_array()) {
    for (const json& file : *files) {
      // An entry without "stored" counts as not stored.
      if (!file.is_object() || !file.value("stored", false)) continue;
      const std::string kind = Text(file, "kind");
      if (kind != KindName(PictureKind::kMain) && kind != KindName(PictureKind::kSku))
        continue;
      product.pictures.push_back(
          {.kind = kind == KindName(PictureKind::kMain) ? PictureKind::kMain : PictureKind::kSku,
           .file = Text(file, "file"),
           .source = Text(file, "source")});
    }
  }
  return product;
}

std::string ListedPictureUrl(std::string_view image_base_url, const std::string& id,
                             const ListedPicture& picture) {
  // The source is returned as it was read, with no escaping.
  if (image_base_url.empty()) return picture.source;
  while (image_base_url.ends_with('/')) image_base_url.remove_suffix(1);
  return std::string(image_base_url) + "/" + PathSegment(id) + "/" + PathSegment(picture.file);
}

std::string FormatListing(ListingFormat format, const std::vector<ListedProduct>& products,
                          std::string_view image_base_url) {
  return format == ListingFormat::kShopify ? Shopify(products, image_base_url)
                                           : WooCommerce(products, image_base_url);
}

}  // namespace harvest
