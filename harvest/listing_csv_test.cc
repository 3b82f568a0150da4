/*
 * Checks both CSV formats against complete expected texts, and checks that a product.json written
 * by FormatProductJson parses back into a listing. The format tests build ListedProduct values by
 * hand, so they do not depend on the parser. Because whole files are compared, a change to a
 * column, its order, the quoting or a line end shows up here.
 */
#include "harvest/listing_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harvest/product_facts.h"

namespace {

using harvest::ListedPicture;
using harvest::ListedProduct;
using harvest::ListingFormat;
using harvest::PictureKind;

// Two values share one picture; a third has none stored.
ListedProduct Lamp() {
  // The SKU pictures stand before the main one on purpose, so the expected rows show the main
  // picture being moved to the front. The comma and quotes in the title call for CSV quoting, and
  // the brackets in the file names for URL escapes.
  return ListedProduct{
      .id = "1005",
      .title = "灯, \"LED\"",
      .variants = {{"颜色", "红色", "https://ae01.example/kf/R.jpg", "[B]SKU_001.jpg"},
                   {"颜色", "红色", "https://ae01.example/kf/R.jpg", "[B]SKU_002.jpg"},
                   {"颜色", "Blue, navy", "https://ae01.example/kf/B.jpg", ""}},
      .pictures = {{PictureKind::kSku, "[B]SKU_001.jpg", "https://ae01.example/kf/R.jpg"},
                   {PictureKind::kSku, "[B]SKU_002.jpg", "https://ae01.example/kf/R.jpg"},
                   {PictureKind::kMain, "[A]Main_001.jpg", "https://ae01.example/kf/M.jpg"}}};
}

TEST(Listing, ShopifyWithABaseUrl) {
  // The base URL ends in "/", yet the addresses have a single slash there. Row 1 pairs the first
  // variant's own picture with the main picture as Image Src, and row 3 has an empty Variant Image
  // beside a filled Image Src, as the two columns are filled independently.
  EXPECT_EQ(
      harvest::FormatListing(ListingFormat::kShopify, {Lamp()}, "https://cdn.example/shop/"),
      "Handle,Title,Body (HTML),Vendor,Type,Tags,Published,Option1 Name,Option1 Value,"
      "Variant SKU,Variant Price,Variant Image,Image Src,Image Position,Image Alt Text,"
      "Status\r\n"
      "1005,\"灯, \"\"LED\"\"\",,,,,FALSE,颜色,红色,1005-1,,"
      "https://cdn.example/shop/1005/%5BB%5DSKU_001.jpg,"
      "https://cdn.example/shop/1005/%5BA%5DMain_001.jpg,1,\"灯, \"\"LED\"\"\",draft\r\n"
      "1005,,,,,,,,红色 (2),1005-2,,https://cdn.example/shop/1005/%5BB%5DSKU_002.jpg,"
      "https://cdn.example/shop/1005/%5BB%5DSKU_001.jpg,2,,\r\n"
      "1005,,,,,,,,\"Blue, navy\",1005-3,,,"
      "https://cdn.example/shop/1005/%5BB%5DSKU_002.jpg,3,,\r\n");
}

// Without a title the id names the product, which both platforms require.
TEST(Listing, ShopifyWithoutVariantsTitleOrBaseUrl) {
  ListedProduct cup{.id = "7", .title = "", .variants = {}, .pictures = {}};
  // Two pictures and no variants make two rows, the second holding only the Handle, the picture
  // and its position.
  cup.pictures = {{PictureKind::kMain, "7.jpg", "https://ae01.example/kf/C1.jpg"},
                  {PictureKind::kMain, "7_1.jpg", "https://ae01.example/kf/C2.jpg"}};
  EXPECT_EQ(
      harvest::FormatListing(ListingFormat::kShopify, {cup}, ""),
      "Handle,Title,Body (HTML),Vendor,Type,Tags,Published,Option1 Name,Option1 Value,"
      "Variant SKU,Variant Price,Variant Image,Image Src,Image Position,Image Alt Text,"
      "Status\r\n"
      "7,7,,,,,FALSE,Title,Default Title,7,,,https://ae01.example/kf/C1.jpg,1,7,"
      "draft\r\n"
      "7,,,,,,,,,,,,https://ae01.example/kf/C2.jpg,2,,\r\n");
}

TEST(Listing, WooCommerce) {
  // This base URL has no trailing slash and gives addresses of the same form. "Blue, navy" has its
  // comma escaped in the parent's value list but not in its own variation row.
  EXPECT_EQ(
      harvest::FormatListing(ListingFormat::kWooCommerce, {Lamp()}, "https://cdn.example"),
      "Type,SKU,Name,Published,Description,Regular price,Images,Parent,Attribute 1 name,"
      "Attribute 1 value(s),Attribute 1 visible,Attribute 1 global\r\n"
      "variable,AE-1005,\"灯, \"\"LED\"\"\",-1,,,"
      "\"https://cdn.example/1005/%5BA%5DMain_001.jpg, "
      "https://cdn.example/1005/%5BB%5DSKU_001.jpg, "
      "https://cdn.example/1005/%5BB%5DSKU_002.jpg\",,颜色,"
      "\"红色, 红色 (2), Blue\\, navy\",1,0\r\n"
      "variation,AE-1005-1,\"灯, \"\"LED\"\" - 红色\",-1,,,"
      "https://cdn.example/1005/%5BB%5DSKU_001.jpg,AE-1005,颜色,红色,,0\r\n"
      "variation,AE-1005-2,\"灯, \"\"LED\"\" - 红色 (2)\",-1,,,"
      "https://cdn.example/1005/%5BB%5DSKU_002.jpg,AE-1005,颜色,红色 (2),,0\r\n"
      "variation,AE-1005-3,\"灯, \"\"LED\"\" - Blue, navy\",-1,,,,AE-1005,颜色,"
      "\"Blue, navy\",,0\r\n");
}

// What the harvest writes reads back: only stored main and SKU pictures are listed.
TEST(Listing, ReadsBackAProductJson) {
  harvest::ProductFacts facts;
  facts.item_id = "9";
  facts.title = "T";
  facts.variants = {{"Size", "L", "https://a/l.jpg", "[B]SKU_001.jpg"}};
  harvest::PictureDone sku, main, failed, desc;
  sku.kind = PictureKind::kSku;
  sku.address = "https://a/l.jpg";
  sku.file = base::SystemPath::FromUtf8("/s/9/[B]SKU_001.jpg");
  sku.stored = true;
  // Each copy takes over what was set before it, so the order of these assignments matters:
  // `main`, and through it `failed` and `desc`, start out as stored.
  main = sku;
  main.kind = PictureKind::kMain;
  main.file = base::SystemPath::FromUtf8("/s/9/9.jpg");
  failed = main;
  failed.stored = false;
  // Copied from `main` and not from `failed`, so that it is stored and only its kind can keep it
  // out of the listing.
  desc = main;
  desc.kind = PictureKind::kDesc;
  facts.files = {sku, main, failed, desc};
  const base::Result<ListedProduct> read =
      harvest::ParseListedProduct(harvest::FormatProductJson(facts));
  ASSERT_TRUE(read.has_value()) << read.error().detail;
  EXPECT_EQ(read->id, "9");
  EXPECT_EQ(read->variants, facts.variants);
  // Of the four files, the failed and the description picture are gone. The parser keeps the order
  // of the file, SKU before main here; main pictures are put first only when a listing is
  // formatted.
  ASSERT_EQ(read->pictures.size(), 2u);
  // The facts held a full path, while the listing needs the bare name that goes into the address.
  EXPECT_EQ(read->pictures[1].file, "9.jpg");
  EXPECT_EQ(read->pictures[1].kind, PictureKind::kMain);
  // The first text is JSON but no object; the second is an object without an id.
  EXPECT_FALSE(harvest::ParseListedProduct("[]").has_value());
  EXPECT_FALSE(harvest::ParseListedProduct("{\"title\":\"x\"}").has_value());
}

}  // namespace
