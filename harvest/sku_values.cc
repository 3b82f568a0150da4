/*
 * Walks the nested JSON leniently: a property or value it cannot use is skipped alone, and the
 * rest still reach the page.
 */
#include "harvest/sku_values.h"

#include <nlohmann/json.hpp>
#include <string>

#include "harvest/picture_address.h"

namespace harvest {
namespace {

using nlohmann::json;

// Absent, non-string and empty members all come back empty; the is_string check keeps get from
// throwing.
std::string StringMember(const json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

}  // namespace

void ReadSkuValues(const json& properties, ProductPage& page) {
  if (!properties.is_array()) return;
  for (const json& property : properties) {
    if (!property.is_object()) continue;
    const auto values = property.find("skuPropertyValues");
    if (values == property.end() || !values->is_array()) continue;
    const std::string name = StringMember(property, "skuPropertyName");
    for (const json& value : *values) {
      const std::string path = StringMember(value, "skuPropertyImagePath");
      if (path.empty()) continue;
      std::string address = PictureAddress(path);
      if (!IsWebAddress(address)) continue;
      std::string shown = StringMember(value, "propertyValueDisplayName");
      // Also taken when the display name is not a string; with neither name the picture is still
      // listed, its value empty.
      if (shown.empty()) shown = StringMember(value, "propertyValueName");
      // Both lists grow together, after every skip, so lists of equal length stay matched by
      // index.
      page.sku.addresses.push_back(std::move(address));
      page.sku_values.push_back(SkuValue{.property = name, .value = std::move(shown)});
    }
  }
}

}  // namespace harvest
