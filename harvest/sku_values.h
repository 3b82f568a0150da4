// harvest/sku_values.h: the SKU pictures of a product and the values they show, as
// the runParams formats and the site API write them: a list of properties, each with
// its "skuPropertyName" and its "skuPropertyValues", of which those that have a
// picture carry "skuPropertyImagePath" beside the value's names. Pure; any thread.
#pragma once

#include "harvest/product_page.h"
#include "text/json_reading.h"

namespace harvest {

// Appends to page.sku and page.sku_values, in page order, every value of `properties`
// (a JSON array; anything else adds nothing) that has a picture: the address as
// PictureAddress gives it (only http and https ones), and the value named by its
// "propertyValueDisplayName" (the seller's wording), else its "propertyValueName". A
// picture shared by several values is listed once per value.
void ReadSkuValues(const nlohmann::json& properties, ProductPage& page);

}  // namespace harvest
