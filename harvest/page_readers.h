// harvest/page_readers.h: the readers of today's page formats, each in its own file
// beside the legacy reader. Each takes the page body as received (UTF-8) and gives what
// the page names, or none when the page is not of its format or its data does not
// parse; it never guesses over the rest of the page. Picture addresses come back as
// PictureAddress gives them (plain ASCII, "//" completed, cut to the original), only
// http and https ones, in page order with repeats kept. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "harvest/product_page.h"

namespace harvest {

// window.runParams data with imageModule, skuModule, descriptionModule (2019-2023).
std::optional<ProductPage> ReadModulePage(std::string_view utf8_page);

// window.runParams data with imageComponent, skuComponent, productDescComponent
// (2023-2024).
std::optional<ProductPage> ReadComponentPage(std::string_view utf8_page);

// window.runParams data with HEADER_IMAGE_PC, SKU (skuProperties, or the older
// productSKUPropertyList), DESC.pcDescUrl (2024).
std::optional<ProductPage> ReadUpperPage(std::string_view utf8_page);

// The client-rendered shell (2024-): window._d_c_.DCData's imagePathList, or the page's
// og:image when DCData has no such list or an empty one. The shell names no SKU
// pictures and no description address (names_sku and names_desc are false); the video
// is PageVideo of the page (a browser's rendered document names it). None when
// DCData is missing or does not parse, or when neither gives a picture.
std::optional<ProductPage> ReadDcDataPage(std::string_view utf8_page);

}  // namespace harvest
