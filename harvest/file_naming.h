// harvest/file_naming.h: the names a product's files get in its folder. The design's
// names ("[A]Main_001.jpg", "[B]SKU_001.jpg", "[C]DESC_001.jpg", "[D]VIDEO_001.mp4")
// are the default; a seller who uploads the folder to a shop may have the SKU pictures
// carry their values' names, or the listing pictures named as the shop's bulk upload
// matches them: Ozon takes "<id>.jpg" as the main picture and "<id>_1.jpg",
// "<id>_2.jpg" ... as the others, Shopee matches the first characters of a file's name
// ("<id>_01.jpg" ...). Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "harvest/run_events.h"

namespace harvest {

enum class NameScheme { kDesign, kOzon, kShopee };

// "design", "ozon", "shopee", and back; none for any other text.
std::string_view NameSchemeName(NameScheme scheme);
std::optional<NameScheme> NameSchemeFromName(std::string_view name);

struct FileNaming {
  NameScheme scheme = NameScheme::kDesign;
  // The design's SKU names end in the value's name: "[B]SKU_001_红色.jpg".
  bool sku_by_value = false;
  bool operator==(const FileNaming&) const = default;
};

// The name of the `number`-th (1-based, its place on the page) picture of `kind`.
// `main_count`: the main pictures planned before the SKU pictures in the shop's order
// (Ozon and Shopee number the main pictures first, then the SKU pictures on behind
// them). `sku_value`: the SKU picture's value (UTF-8), made a file name by
// SafeFileName; an empty or wholly unsafe one adds nothing. The description pictures
// and the video keep the design's names in every scheme: no shop's picture upload
// takes them. `item_id` is the product's folder name.
std::string FileName(const FileNaming& naming, std::string_view item_id, PictureKind kind,
                     int number, int main_count, std::string_view sku_value);

}  // namespace harvest
