/*
 * Builds a picture's or video's file name from its kind, its number and the naming scheme.
 * FileName sends the design scheme, and the kinds a shop does not take, to DesignName; main and
 * SKU pictures of the other schemes share one running number. Nothing is stored between calls, so
 * names stay distinct only if a product's calls all pass the same main_count.
 */
#include "harvest/file_naming.h"

#include <cstdio>

#include "harvest/safe_file_name.h"

namespace harvest {
namespace {

// The precision in the format sets a minimum of digits, not a maximum: "%.3d" turns 7 into "007"
// and leaves 1000 whole.
std::string Numbered(const char* format, int number) {
  char digits[32];
  std::snprintf(digits, sizeof digits, format, number);
  return digits;
}

std::string DesignName(const FileNaming& naming, PictureKind kind, int number,
                       std::string_view sku_value) {
  const char* prefix = kind == PictureKind::kSku    ? "[B]SKU_"
                       : kind == PictureKind::kMain ? "[A]Main_"
                       : kind == PictureKind::kDesc ? "[C]DESC_"
                                                    : "[D]VIDEO_";
  std::string name = prefix + Numbered("%.3d", number);
  if (naming.sku_by_value && kind == PictureKind::kSku) {
    if (const std::string value = SafeFileName(sku_value); !value.empty())
      name += "_" + value;
  }
  return name + (kind == PictureKind::kVideo ? ".mp4" : ".jpg");
}

}  // namespace

std::string_view NameSchemeName(NameScheme scheme) {
  switch (scheme) {
    case NameScheme::kDesign: return "design";
    case NameScheme::kOzon: return "ozon";
    case NameScheme::kShopee: return "shopee";
  }
  return "design";
}

std::optional<NameScheme> NameSchemeFromName(std::string_view name) {
  // Searching through NameSchemeName keeps both directions in step, but a new scheme must be added
  // to this list to be found.
  for (NameScheme scheme : {NameScheme::kDesign, NameScheme::kOzon, NameScheme::kShopee})
    if (name == NameSchemeName(scheme)) return scheme;
  return std::nullopt;
}

std::string FileName(const FileNaming& naming, std::string_view item_id, PictureKind kind,
                     int number, int main_count, std::string_view sku_value) {
  if (naming.scheme == NameScheme::kDesign ||
      (kind != PictureKind::kMain && kind != PictureKind::kSku))
    return DesignName(naming, kind, number, sku_value);
  // The place in the shop's order: the main pictures, then the SKU pictures.
  const int place = kind == PictureKind::kMain ? number : main_count + number;
  const std::string id(item_id);
  // Ozon's suffix runs one behind the place: with 5 main pictures, SKU picture 1 has place 6 and
  // becomes "<id>_5.jpg".
  if (naming.scheme == NameScheme::kOzon)
    return place == 1 ? id + ".jpg" : id + "_" + std::to_string(place - 1) + ".jpg";
  return id + "_" + Numbered("%.2d", place) + ".jpg";
}

}  // namespace harvest
