/*
 * Serves a made-up shop over HTTP from memory: product pages in several formats, their description
 * pages, pictures and a video. The constructor turns either the bundled table or a generated
 * catalogue into product sources and picture recipes, then encodes the pictures, which the sources
 * refer to by index. Start binds the port and, in a callback that knows its number, renders the
 * pages and fills a map from path to body; the request handler looks paths up in it. The map holds
 * plain pointers into the pages, the pictures and the video, so these must stay put while the
 * server runs.
 */
#include "tools/demo_store.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/processor_count.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "text/replace_all.h"
#include "tools/loopback_server.h"

namespace tools {
namespace {

// Edge in pixels of the square SKU thumbnails; it has to agree with the "_50x50.jpg" suffix they
// are served under.
constexpr int kThumbnailSize = 50;
constexpr int kPictureQuality = 90;
// A generated catalogue cycles through this many distinct pictures: encoding is the
// slow part of start-up, and a harvest downloads and stamps every address anyway.
constexpr int kMaxGeneratedDistinct = 64;

// What EncodeAll needs for one square picture. A recipe's position in its vector becomes the index
// of the encoded bytes, so recipes are appended and not reordered or removed.
struct PictureRecipe {
  int size;
  unsigned seed;
};

// One picture address a page names.
struct PictureLink {
  std::string path;    // as served, e.g. "/img/<item>/main-1.jpg"
  int picture = -1;    // index of its bytes; -1: the address answers 404
  int thumbnail = -1;  // SKU entries: the bytes served at path + "_50x50.jpg"
  std::string label;   // SKU entries: the option's name (UTF-8)
};

// What a product page is made of; its text is rendered once the port is known.
struct ProductSource {
  DemoProduct product;
  std::string title;  // UTF-8
  std::string price;
  std::string blurb;  // UTF-8
  // In page order, repeats and missing pictures included; PictureBytes walks the three lists in
  // this same order.
  std::vector<PictureLink> sku, main, desc;
  bool upper_case_sku_marker = false;
  std::string desc_link;  // the description address's path as the page writes it
  // Differs from desc_link where that contains "https": a harvest that rewrites the whole address
  // asks for the rewritten path.
  std::string desc_path;  // the path it is served at
  bool https_desc = false;
};

// One row of the table below. The defaults let a row name just what sets it apart; designated
// initializers must follow the order of declaration here.
struct BundledProduct {
  const char* format = "legacy";  // as DemoProduct::format
  // A row must set this, the title, the price and the blurb, if only to "": a pointer left out
  // becomes null, and MakeBundled assigns it to a std::string.
  const char* item_id;
  const char* number;
  const char* title;
  const char* price;
  const char* blurb;
  int sku = 0, main = 0, desc = 0;
  bool has_sku_list = true;
  bool upper_case_sku_marker = false;
  bool has_desc_url = true;
  bool https_desc = false;
  bool page_fails = false;
  bool blocked = false;
  int missing_main = 0;            // the 1-based main picture whose address answers 404
  bool repeat_first_main = false;  // the last main address names the first picture again
};

// One of each case a harvest meets: SKU lists in either case of the marker, a page
// without SKU list, one without description address, a description address written
// with https (in its path too), a picture that answers 404, an address named twice, an
// item id longer than the 30 bytes the start line shows, and a page that answers 404;
// then a page in each of today's formats and, last, the robot check.
constexpr BundledProduct kBundled[] = {
    {.item_id = "1005003961207331",
     .number = "32981",
     .title = "2024夏季新款碎花连衣裙 女士中长款雪纺裙",
     .price = "US $12.99",
     .blurb = "轻薄雪纺面料，透气不闷热；三色可选，S-XXL 码。",
     .sku = 3,
     .main = 4,
     .desc = 3,
     .repeat_first_main = true},
    {.item_id = "1005004128853416",
     .number = "32982",
     .title = "复古陶瓷马克杯 350毫升 带木盖和勺子",
     .price = "US $6.49",
     .blurb = "高温烧制陶瓷，可用微波炉和洗碗机。",
     .sku = 2,
     .main = 3,
     .desc = 2,
     .upper_case_sku_marker = true,
     .missing_main = 2},
    {.item_id = "1005002764410928",
     .number = "32983",
     .title = "男士纯棉短袖T恤 宽松圆领 多色",
     .price = "US $8.20",
     .blurb = "100% 精梳棉，柔软亲肤，不起球。",
     .sku = 4,
     .main = 3,
     .has_desc_url = false},
    {.item_id = "1005005530017742",
     .number = "32984",
     .title = "无线蓝牙耳机 主动降噪 超长续航",
     .price = "US $23.90",
     .blurb = "蓝牙 5.3，单次续航 8 小时，附充电仓。",
     .main = 4,
     .desc = 2,
     .has_sku_list = false,
     .https_desc = true},
    {.item_id = "Handmade-Bamboo-Tea-Set-Ceramic-Cups",
     .number = "32985",
     .title = "手工竹制茶具套装 陶瓷茶杯六只",
     .price = "US $35.00",
     .blurb = "天然竹制托盘，配一壶六杯，礼盒包装。",
     .sku = 2,
     .main = 2,
     .desc = 3},
    {.item_id = "1005001234000000",
     .number = "32986",
     .title = "该商品已下架",
     .price = "",
     .blurb = "",
     .has_sku_list = false,
     .has_desc_url = false,
     .page_fails = true},
    {.format = "module",
     .item_id = "1005009000000101",
     .number = "",
     .title = "加厚珊瑚绒毛毯 双人 200x230cm",
     .price = "US $19.80",
     .blurb = "法兰绒面料，不掉毛不起球，可机洗。",
     .sku = 3,
     .main = 4,
     .desc = 2},
    {.format = "component",
     .item_id = "1005009000000102",
     .number = "",
     .title = "户外露营灯 USB充电 LED帐篷灯",
     .price = "US $11.25",
     .blurb = "三档亮度，续航 12 小时，IPX4 防水。",
     .sku = 2,
     .main = 3,
     .desc = 3},
    {.format = "dcdata",
     .item_id = "1005009000000103",
     .number = "",
     .title = "65W 氮化镓充电器 USB-C 快充",
     .price = "US $14.60",
     .blurb = "",
     .main = 4,
     .has_sku_list = false,
     .has_desc_url = false},
    {.format = "site-api",
     .item_id = "1005009000000104",
     .number = "",
     .title = "便携式榨汁杯 无线充电 350毫升",
     .price = "US $17.30",
     .blurb = "六叶刀头，一次充电可榨 15 杯，杯身可水洗。",
     .sku = 3,
     .main = 4,
     .desc = 2},
    {.format = "robot-check",
     .item_id = "1005009000000199",
     .number = "",
     .title = "",
     .price = "",
     .blurb = "",
     .has_sku_list = false,
     .has_desc_url = false,
     .blocked = true},
};

constexpr const char* kSkuLabels[] = {"红色", "蓝色", "黑色", "白色", "绿色", "灰色"};

// Both the page's video address and the key in `served` come from here, so the two cannot drift
// apart.
std::string VideoPath(const DemoProduct& product) {
  return "/video/" + product.item_id + ".mp4";
}

// The smallest file that opens as an MP4 does (its ftyp box), with 64 KiB of media data
// behind it, the same bytes on every run.
std::string DemoVideo() {
  // The length is given because the literal holds NUL bytes, which would otherwise end it. 0x14 is
  // 20, the box's own size: 4 size bytes, "ftyp", "isom", 4 zero bytes, "isom". The literal is
  // split after \x14 because the "f" of "ftyp" would be read as another hex digit.
  std::string video("\0\0\0\x14" "ftypisom\0\0\0\0isom", 20);
  constexpr std::uint32_t kData = 64 * 1024;
  // A box's size counts its own 8-byte header: 65536 + 8 = 65544, or 0x00010008.
  const std::uint32_t box = kData + 8;
  // Box sizes are big-endian, so the highest byte goes first: 00 01 00 08.
  for (int shift = 24; shift >= 0; shift -= 8) video += static_cast<char>(box >> shift);
  video += "mdat";
  // The cast keeps the low byte: 0, 7, 14 and so on, wrapping after 252 to 3.
  for (std::uint32_t i = 0; i < kData; ++i) video += static_cast<char>(i * 7);
  return video;
}

// Pads the number to three digits: "[A]Main_" and 2 give "[A]Main_002.jpg". A longer number keeps
// its digits.
std::string FileName(const char* prefix, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%.3d.jpg", number);
  return prefix + std::string(name);
}

// Encodes the recipes on several threads and returns the bytes in recipe order, whichever thread
// finishes first; the picture indices in the sources depend on that order.
std::vector<std::string> EncodeAll(const std::vector<PictureRecipe>& recipes) {
  // Sized up front, so the threads write to separate elements of a vector that does not move, and
  // need no lock.
  std::vector<std::string> bytes(recipes.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The atomic increment hands an index to one thread alone. Each thread ends on taking an index
    // past the end, so the counter finishes above the size.
    for (std::size_t i; (i = next++) < recipes.size();) {
      const PictureRecipe& recipe = recipes[i];
      base::Result<std::string> jpeg = imaging::EncodeJpeg(
          imaging::SyntheticPhoto(recipe.size, recipe.size, recipe.seed),
          kPictureQuality);
      // Only an empty raster fails, and sizes are at least 1: an empty body would do.
      if (jpeg) bytes[i] = std::move(*jpeg);
    }
  };
  // No more threads than pictures: 5 recipes on 8 processors use 5. The inner 1 keeps the count
  // sensible for an empty list.
  const std::size_t threads = std::min<std::size_t>(
      base::ProcessorCount(), std::max<std::size_t>(1, recipes.size()));
  std::vector<std::thread> pool;
  // Counts from 1 because the calling thread does a share itself in the call below.
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // The workers hold references to this function's locals, so they must be done before it returns.
  for (std::thread& thread : pool) thread.join();
  return bytes;
}

}  // namespace

// The constructor fills the sources, products and pictures; Start adds the port and the rendered
// pages. Handle reads this from the server's threads without a lock, so what it reads must not
// change while the server runs.
struct DemoStore::Impl {
  StoreOptions options;
  std::vector<DemoProduct> products;
  std::vector<ProductSource> sources;
  // Indexed by PictureLink::picture and ::thumbnail; `served` points at the elements, so the
  // vector must not grow or shrink after Render.
  std::vector<std::string> pictures;
  std::string video = DemoVideo();

  // Owns nothing: `body` points into `pages`, `pictures` or at `video`.
  struct Served {
    const std::string* body;
    const char* content_type;
  };
  std::vector<std::string> pages;  // rendered by Start; `served` points into them
  // Keyed by the path without its query, so "/video/x.mp4?from=chrome" finds the entry
  // "/video/x.mp4".
  std::unordered_map<std::string, Served> served;
  // The site API's answers, by product id, for the shells whose script asks it.
  std::unordered_map<std::string, std::string> api_answers;

  // Null while stopped; Start takes a non-null pointer to mean that the store is running.
  std::unique_ptr<LoopbackServer> server;
  int port = 0;
  std::string picture_base;  // empty: the store's own address
  std::string page_authority;  // "host:port" the pages name; empty: the store's own

  void MakeBundled(std::vector<PictureRecipe>& recipes);
  void MakeGenerated(std::vector<PictureRecipe>& recipes);
  std::string Authority() const {
    return page_authority.empty() ? "127.0.0.1:" + std::to_string(port) : page_authority;
  }
  std::string Base() const { return "http://" + Authority(); }
  std::string PictureBase() const { return picture_base.empty() ? Base() : picture_base; }
  std::string RenderPage(const ProductSource& source) const;
  std::string RenderLegacyPage(const ProductSource& source) const;
  std::string RenderRunParamsPage(const ProductSource& source) const;
  std::string RenderShellPage(const ProductSource& source) const;
  std::string RenderApiAnswer(const ProductSource& source) const;
  std::string RenderRobotCheck(const ProductSource& source) const;
  std::string Head(const ProductSource& source) const;
  std::string RenderDescription(const ProductSource& source) const;
  void Render();
  void Handle(const httplib::Request& request, httplib::Response& response) const;
};

// Makes one source per table row and appends the recipes of its pictures. Links store positions in
// `recipes`, which must therefore be the very vector later handed to EncodeAll.
void DemoStore::Impl::MakeBundled(std::vector<PictureRecipe>& recipes) {
  // A size of 0 or less becomes 1, which upholds EncodeAll's assumption that no raster is empty.
  const int size = std::max(1, options.picture_size);
  unsigned product_index = 0;
  for (const BundledProduct& row : kBundled) {
    // Counts from 1 and spaces the seeds 100 apart, so the first product's pictures start at seed
    // 101 and the second's at 201.
    ++product_index;
    ProductSource source;
    source.product.item_id = row.item_id;
    source.product.format = row.format;
    const bool legacy = source.product.format == "legacy";
    // Gives "/item/1005003961207331/32981.html" for a legacy row and "/item/1005009000000101.html"
    // for the other formats, which have no number.
    source.product.page_path =
        legacy ? "/item/" + std::string(row.item_id) + "/" + row.number + ".html"
               : "/item/" + std::string(row.item_id) + ".html";
    source.product.blocked = row.blocked;
    source.product.has_sku_list = row.has_sku_list;
    source.product.has_desc_url = row.has_desc_url;
    source.product.page_fails = row.page_fails;
    source.title = row.title;
    source.price = row.price;
    source.blurb = row.blurb;
    source.upper_case_sku_marker = row.upper_case_sku_marker;
    source.https_desc = row.https_desc;
    const std::string folder = "/img/" + std::string(row.item_id) + "/";
    unsigned ordinal = 0;
    // The index is taken before the push, so it names the recipe about to be added. `ordinal` runs
    // on across the three kinds: the first product's SKU pictures get seeds 101 to 103 and its
    // main pictures go on from 104.
    auto add = [&](std::vector<PictureLink>& links, const char* kind, int n) {
      PictureLink link;
      link.path = folder + kind + "-" + std::to_string(n) + ".jpg";
      link.picture = static_cast<int>(recipes.size());
      recipes.push_back({size, product_index * 100 + ++ordinal});
      links.push_back(std::move(link));
    };
    for (int n = 1; n <= row.sku; ++n) {
      add(source.sku, "sku", n);
      // Today's pages name the SKU pictures themselves, behind a thumbnail suffix.
      if (legacy) {
        // `add` has already advanced `ordinal`, so the first product's first option has seed 101
        // for its picture and 151 for its thumbnail. The 50 keeps the two ranges apart while a
        // product has fewer than 50 pictures.
        source.sku.back().thumbnail = static_cast<int>(recipes.size());
        recipes.push_back({kThumbnailSize, product_index * 100 + 50 + ordinal});
      }
      source.sku.back().label = kSkuLabels[(n - 1) % std::size(kSkuLabels)];
    }
    for (int n = 1; n <= row.main; ++n) {
      // Copies the whole link, path and index alike, and adds no recipe: the first product's
      // fourth main address is again ".../main-1.jpg".
      if (row.repeat_first_main && n == row.main) {
        source.main.push_back(source.main.front());
      } else {
        add(source.main, "main", n);
      }
      // The default 0 matches no n, as n starts at 1. The recipe stays in the list, so later
      // indices hold; without an index Render gives the path no entry and it answers 404. For n =
      // 2 the file reported missing is "[A]Main_002.jpg".
      if (n == row.missing_main) {
        source.main.back().picture = -1;
        source.product.missing_file = FileName("[A]Main_", n);
      }
    }
    for (int n = 1; n <= row.desc; ++n) add(source.desc, "desc", n);
    source.product.sku = row.sku;
    source.product.has_video = source.product.format == "module" ||
                               source.product.format == "component";
    // Counts addresses, not distinct or available pictures: the first product has 4 although the
    // last repeats the first, and the second has 3 although one answers 404.
    source.product.main = row.main;
    // Without a description address its pictures cannot be reached from the page, so they do not
    // count.
    source.product.desc = row.has_desc_url ? row.desc : 0;
    // The harvest turns every "https" of the address into "http", the path's too.
    source.desc_link = row.https_desc
                           ? "/desc/https/" + std::string(row.item_id) + ".html"
                           : "/desc/" + std::string(row.item_id) + ".html";
    // "/desc/https/1005005530017742.html" is served at "/desc/http/1005005530017742.html"; a link
    // without "https" stays as it is.
    source.desc_path = text::ReplaceAll(source.desc_link, "https", "http");
    sources.push_back(std::move(source));
  }
}

// Makes `options.products` products that share a small pool of pictures. Paths are unique to a
// product, so a harvest still downloads every address although few pictures are encoded.
void DemoStore::Impl::MakeGenerated(std::vector<PictureRecipe>& recipes) {
  const int size = std::max(1, options.picture_size);
  const int per_product = std::max(0, options.pictures_per_product);
  // At least 1 even for products without pictures, since the picture index below is taken modulo
  // this.
  const int distinct = std::clamp(per_product, 1, kMaxGeneratedDistinct);
  for (int i = 0; i < distinct; ++i)
    recipes.push_back({size, 9000u + static_cast<unsigned>(i)});
  // One thumbnail serves the SKU entries of the whole catalogue.
  const int thumbnail = static_cast<int>(recipes.size());
  recipes.push_back({kThumbnailSize, 8999u});

  const int sku = per_product / 3;
  const int main = per_product / 3;
  // The description takes what the division leaves over: 10 pictures split into 3 SKU, 3 main and
  // 4 description pictures.
  const int desc = per_product - sku - main;
  for (int p = 0; p < options.products; ++p) {
    char item_id[32];
    // Eight fixed digits and the product's number padded to eight: the first product is
    // "1005009000000001".
    std::snprintf(item_id, sizeof item_id, "10050090%08d", p + 1);
    ProductSource source;
    source.product.item_id = item_id;
    source.product.page_path =
        "/item/" + std::string(item_id) + "/" + std::to_string(40001 + p) + ".html";
    source.product.sku = sku;
    source.product.main = main;
    source.product.desc = desc;
    source.title = "演示商品 " + std::to_string(p + 1);
    source.price = "US $9.99";
    source.blurb = "自动生成的演示商品。";
    int ordinal = 0;
    auto add = [&](std::vector<PictureLink>& links, const char* kind, int count) {
      for (int n = 1; n <= count; ++n) {
        PictureLink link;
        link.path = "/img/" + std::string(item_id) + "/" + kind + "-" +
                    std::to_string(n) + ".jpg";
        // Each product starts one picture further into the pool. With 10 distinct pictures,
        // product 0 uses 0, 1, ... 9 and product 1 uses 1, 2, ... 9, 0.
        link.picture = (p + ordinal++) % distinct;
        links.push_back(std::move(link));
      }
    };
    add(source.sku, "sku", sku);
    for (std::size_t n = 0; n < source.sku.size(); ++n) {
      source.sku[n].thumbnail = thumbnail;
      source.sku[n].label = kSkuLabels[n % std::size(kSkuLabels)];
    }
    add(source.main, "main", main);
    add(source.desc, "desc", desc);
    // The link holds no "https", so the written and the served path are the same.
    source.desc_link = source.desc_path = "/desc/" + std::string(item_id) + ".html";
    sources.push_back(std::move(source));
  }
}

// The choice rests on the format's name; a name not listed here gets the legacy page.
std::string DemoStore::Impl::RenderPage(const ProductSource& source) const {
  const std::string& format = source.product.format;
  if (format == "module" || format == "component") return RenderRunParamsPage(source);
  if (format == "dcdata" || format == "site-api") return RenderShellPage(source);
  if (format == "robot-check") return RenderRobotCheck(source);
  return RenderLegacyPage(source);
}

// Shared by the runParams and shell pages; the legacy page writes its own head. The title goes in
// unescaped, so titles must hold no quotes or markup.
std::string DemoStore::Impl::Head(const ProductSource& source) const {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>" +
      source.title + " - 速卖通演示店</title>\n<meta property=\"og:title\" content=\"" +
      source.title + "\">\n";
  // front() needs at least one picture; a product without main pictures gets no og:image.
  if (!source.main.empty()) {
    head += "<meta content=\"" + Base() + source.main.front().path +
            "_640x640.jpg\" property=\"og:image\"/>\n";
  }
  return head + "</head>\n";
}

// The runParams formats: the page's data as JSON inside a script, the SKU pictures
// named behind their 640 x 640 thumbnail suffix (the store serves only the originals,
// so a harvest that does not cut the suffix fails), the main list beside its thumbnail
// list.
std::string DemoStore::Impl::RenderRunParamsPage(const ProductSource& source) const {
  using nlohmann::ordered_json;
  // The two formats carry the same data and differ in the key names, plus one flag line at the end
  // of the script.
  const bool modules = source.product.format == "module";
  ordered_json images = ordered_json::array(), thumbnails = ordered_json::array();
  for (const PictureLink& link : source.main) {
    // Main pictures have no thumbnail index, so the store answers 404 for these addresses, and a
    // harvest that reads this list instead of the full-size one shows up.
    thumbnails.push_back(PictureBase() + link.path + "_50x50.jpg");
    images.push_back(PictureBase() + link.path);
  }
  ordered_json values = ordered_json::array();
  for (const PictureLink& link : source.sku) {
    values.push_back(
        {{"propertyValueDisplayName", link.label},
         {"skuPropertyImagePath", PictureBase() + link.path + "_640x640.jpg"}});
  }
  // One option more than the product's SKU picture count, without the picture key: a reader must
  // not expect that key in every entry.
  values.push_back({{"propertyValueDisplayName", "不带图片的选项"}});
  ordered_json data;
  // The title holds braces and quotes, and dump() escapes the quotes. Whoever looks for the end of
  // the JSON has to tell the contents of strings from structure.
  data[modules ? "titleModule" : "titleComponent"] = {
      {"subject", source.title + " {新品} \"包邮\""}};
  data[modules ? "imageModule" : "imageComponent"] = {{"summImagePathList", thumbnails},
                                                       {"imagePathList", images}};
  // array() fixes this as a list holding one property; given bare braces, the library chooses
  // between array and object by the contents.
  data[modules ? "skuModule" : "skuComponent"] = {
      {"productSKUPropertyList",
       ordered_json::array({{{"skuPropertyName", "颜色"}, {"skuPropertyValues", values}}})}};
  if (source.product.has_desc_url) {
    // The query plays no part in finding the page: `served` is keyed by the path, which is
    // desc_path.
    data[modules ? "descriptionModule" : "productDescComponent"] = {
        {"descriptionUrl", Base() + source.desc_link + "?productId=" +
                               source.product.item_id + "&key=demo.zip&token=demo"}};
  }
  std::string page = Head(source) + "<body>\n<div class=\"product-name\"><h1>" +
                     source.title + "</h1></div>\n";
  // As a rendered page's player: the MP4, and its h265 variant before it.
  if (source.product.has_video) {
    // Both sources below share this path and differ in the query, so the store answers both with
    // the same bytes.
    const std::string video = Base() + VideoPath(source.product) + "?from=chrome";
    page += "<div class=\"video--wrap\"><video playsinline=\"\"><source src=\"" + video +
            "&amp;definition=h265\" type=\"video/mp4\"><source src=\"" + video +
            "\" type=\"video/mp4\"></video></div>\n";
  }
  // dump() without an indent writes the data on one line. The brace in 'demo{' has no partner, so
  // counting braces over the whole script without minding strings does not come out even.
  page += std::string("<script>\n window.runParams = {\n") +
                     "    data: " + data.dump() + ",\n    csrfToken: 'demo{',\n" +
                     "    abVersion: ''\n};\n";
  if (!modules) page += "window.runParams.is23 = true;\n";
  return page + "</script>\n</body>\n</html>\n";
}

// The client-rendered shell: an empty runParams, the main pictures in DCData, no SKU
// list and no description address.
std::string DemoStore::Impl::RenderShellPage(const ProductSource& source) const {
  nlohmann::ordered_json images = nlohmann::ordered_json::array();
  for (const PictureLink& link : source.main) images.push_back(PictureBase() + link.path);
  const nlohmann::ordered_json dc_data = {
      {"extParams", {{"site", "glo"}, {"crawler", false}}},
      {"i18nMap", {{"VIEW_MORE", "查看更多"}}},
      {"imagePathList", images}};
  std::string page =
      Head(source) +
      "<body>\n<div id=\"root\"></div>\n<script>\n window.runParams = {\n };\n"
      " window._d_c_ = window._d_c_ || {};\n window._d_c_.isCSR = true;\n"
      " window._d_c_.DCData = " +
      dc_data.dump() + ";\n</script>\n";
  if (source.product.format == "site-api") {
    // As the marketplace's own script: after load it asks the site API, then draws the
    // SKU pictures from its answer. Only a browser runs it.
    page += "<script>\nwindow.addEventListener('load', function () {\n"
            "  fetch('/h5/mtop.aliexpress.pdp.pc.query/1.0/?jsv=2.5.1&appKey=12574478&t=' +"
            " Date.now() + '&api=mtop.aliexpress.pdp.pc.query&v=1.0&type=originaljson"
            "&dataType=json&data=' + encodeURIComponent(JSON.stringify({productId: '" +
            source.product.item_id +
            "'})))\n"
            "    .then(function (r) { return r.json(); })\n"
            "    .then(function (answer) {\n"
            "      var root = document.getElementById('root');\n"
            "      answer.data.result.SKU.skuProperties[0].skuPropertyValues.forEach("
            "function (v) {\n"
            "        var img = document.createElement('img');\n"
            "        img.src = v.skuPropertyImagePath; root.appendChild(img);\n"
            "      });\n    });\n});\n</script>\n";
  }
  return page + "</body>\n</html>\n";
}

// The site API's answer for a shell that asks it: the main pictures, the SKU pictures
// behind their thumbnail suffix, the description address.
std::string DemoStore::Impl::RenderApiAnswer(const ProductSource& source) const {
  using nlohmann::ordered_json;
  ordered_json images = ordered_json::array();
  for (const PictureLink& link : source.main) images.push_back(Base() + link.path);
  ordered_json values = ordered_json::array();
  for (const PictureLink& link : source.sku) {
    values.push_back({{"propertyValueDisplayName", link.label},
                      {"skuPropertyImagePath", Base() + link.path + "_640x640.jpg"}});
  }
  const ordered_json answer = {
      {"api", "mtop.aliexpress.pdp.pc.query"},
      {"data",
       {{"result",
         {{"HEADER_IMAGE_PC", {{"imagePathList", images}}},
          {"SKU",
           {{"skuProperties",
             ordered_json::array({{{"skuPropertyName", "颜色"}, {"skuPropertyValues", values}}})}}},
          {"DESC",
           {{"pcDescUrl", Base() + source.desc_link + "?productId=" + source.product.item_id +
                              "&key=demo.zip&token=demo"}}}}}}},
      {"ret", ordered_json::array({"SUCCESS::调用成功"})},
      {"v", "1.0"}};
  return answer.dump();
}

// What the marketplace serves a client it takes for a robot, with HTTP 200 at the
// product's own address.
std::string DemoStore::Impl::RenderRobotCheck(const ProductSource& source) const {
  // Lies below the product's own page path but has no entry in `served`, so following it gives
  // 404. The script takes the address as it is; the iframe attribute needs "&amp;", and ReplaceAll
  // does not search inserted text again, so the new "&" is not escaped twice.
  const std::string punish = source.product.page_path +
                             "/_____tmd_____/punish?x5secdata=demo&x5step=2";
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<script>\n"
         " window._config_ = {\n  \"action\": \"captcharecaptcha\",\n  \"url\": \"" +
         punish +
         "\"\n };\n</script>\n</head>\n<body>\n<div id=\"nocaptcha\"></div>\n"
         "<iframe src=\"" +
         text::ReplaceAll(punish, "&", "&amp;") + "\"></iframe>\n</body>\n</html>\n";
}

std::string DemoStore::Impl::RenderLegacyPage(const ProductSource& source) const {
  const DemoProduct& product = source.product;
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta "
      "charset=\"utf-8\">\n<title>" +
      source.title +
      " - 速卖通演示店</title>\n</head>\n<body>\n"
      "<ul class=\"breadcrumb\"><li><a href=\"/\">首页</a></li><li>商品详情</li></ul>\n"
      "<div class=\"product-name\"><h1>" +
      source.title + "</h1></div>\n<div class=\"product-price\">" + source.price +
      "</div>\n";
  if (product.has_sku_list) {
    page += "<dl class=\"sku-prop\">\n<dt>颜色：</dt>\n<dd>\n";
    // The case changes for the list's tag and attributes, while the entries inside stay lower
    // case; the closing tag below follows the same flag.
    page += source.upper_case_sku_marker
                ? "<UL ID=\"J-SKU-LIST-3\" CLASS=\"sku-attr-list\">\n"
                : "<ul id=\"j-sku-list-3\" class=\"sku-attr-list\">\n";
    // `src` names the thumbnail, which Render serves at the picture's path plus "_50x50.jpg", and
    // `bigpic` the full picture.
    for (const PictureLink& link : source.sku) {
      page += "<li><a title=\"" + link.label +
              "\" href=\"javascript:void(0)\"><img src=\"" + PictureBase() + link.path +
              "_50x50.jpg\" title=\"" + link.label + "\" bigpic=\"" + PictureBase() +
              link.path + "\"></a></li>\n";
    }
    page += source.upper_case_sku_marker ? "</UL>\n" : "</ul>\n";
    page += "</dd>\n</dl>\n";
  }
  page += "<div class=\"product-desc\"><p>" + source.blurb + "</p></div>\n<script>\n";
  page += "window.runParams = {};\nwindow.runParams.imageBigViewURL=[";
  for (const PictureLink& link : source.main) {
    // Compares addresses to find the first entry, which works because `link` is a reference into
    // source.main; a copy would put a comma before the first address too. With no pictures the
    // list is "[]".
    if (&link != &source.main.front()) page += ",";
    page += "\"" + PictureBase() + link.path + "\"";
  }
  page += "];\n";
  if (product.has_desc_url) {
    const std::string scheme = source.https_desc ? "https://" : "http://";
    page += "window.runParams.detailDesc=\"" + scheme + Authority() + source.desc_link +
            "\";\n";
  }
  page += "</script>\n</body>\n</html>\n";
  return page;
}

std::string DemoStore::Impl::RenderDescription(const ProductSource& source) const {
  std::string page =
      "<div class=\"detailmodule_html\">\n<p>商品描述：" + source.blurb + "</p>\n";
  // Today's description pages write their attributes HTML-escaped.
  const std::string query =
      source.product.format == "legacy" ? "" : "?width=750&amp;height=750";
  // The query does not affect the lookup, so these addresses reach the same pictures with or
  // without it.
  for (const PictureLink& link : source.desc)
    page +=
        "<p><img src=\"" + PictureBase() + link.path + query + "\" width=\"750\"></p>\n";
  page += "<p>如有问题请联系客服，我们将在24小时内回复。</p>\n</div>\n";
  return page;
}

// Rebuilds the pages from the sources for the current port and addresses, so a later Start on
// another port leaves no stale links. `served` is emptied together with `pages` because its
// pointers would dangle. The 2 in the reservation stands for a product page and a description per
// source.
void DemoStore::Impl::Render() {
  pages.clear();
  served.clear();
  // Reserved so that the pointers taken below stay valid.
  pages.reserve(2 * sources.size());
  constexpr const char* kHtml = "text/html; charset=utf-8";
  api_answers.clear();
  for (const ProductSource& source : sources) {
    if (source.product.format == "site-api")
      api_answers[source.product.item_id] = RenderApiAnswer(source);
  }
  for (const ProductSource& source : sources) {
    // A failing page gets no entry, and Handle then answers its path with 404.
    if (!source.product.page_fails) {
      pages.push_back(RenderPage(source));
      served[source.product.page_path] = {&pages.back(), kHtml};
    }
    if (source.product.has_desc_url) {
      pages.push_back(RenderDescription(source));
      served[source.desc_path] = {&pages.back(), kHtml};
    }
    if (source.product.has_video) served[VideoPath(source.product)] = {&video, "video/mp4"};
    for (const auto* links : {&source.sku, &source.main, &source.desc}) {
      for (const PictureLink& link : *links) {
        // An index of -1 leaves the address out. An address named twice writes the same entry
        // again, with the same picture.
        if (link.picture >= 0)
          served[link.path] = {&pictures[link.picture], "image/jpeg"};
        if (link.thumbnail >= 0)
          served[link.path + "_50x50.jpg"] = {&pictures[link.thumbnail], "image/jpeg"};
      }
    }
  }
}

// Runs on several server threads at once, so it just reads what Render prepared. The delay holds
// its thread while it sleeps, which is why Start's thread count matters.
void DemoStore::Impl::Handle(const httplib::Request& request,
                             httplib::Response& response) const {
  if (options.delay_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(options.delay_ms));
  if (request.path == "/h5/mtop.aliexpress.pdp.pc.query/1.0/") {
    const std::string data = request.get_param_value("data");
    // Matches the exact text JSON.stringify writes, without spaces:
    // {"productId":"1005009000000104"}. A number without quotes or a space after the colon is not
    // found and ends in the 503 below.
    const std::size_t key = data.find("\"productId\":\"");
    // 13 is the length of the text searched for, so `start` is the id's first character. Should
    // the closing quote be absent, the count below is huge and substr stops at the end of the
    // data.
    const std::size_t start = key == std::string::npos ? 0 : key + 13;
    const auto answer = key == std::string::npos
                            ? api_answers.end()
                            : api_answers.find(data.substr(start, data.find('"', start) - start));
    if (answer != api_answers.end()) {
      response.set_content(answer->second, "application/json; charset=utf-8");
    } else {
      // Reached without a readable id, and for products whose format is not "site-api", as Render
      // prepares no answer for those.
      response.status = 503;
      response.set_content(R"({"ret":["FAIL_SYS_SERVICE_UNAVAILABLE::服务不可用"]})",
                           "application/json; charset=utf-8");
    }
    return;
  }
  const auto found = served.find(request.path);
  if (found == served.end()) {
    response.status = 404;
    response.set_content("<html><body><h1>404 页面不存在</h1></body></html>\n",
                         "text/html; charset=utf-8");
    return;
  }
  // The size is passed along because pictures and the video contain NUL bytes.
  response.set_content(found->second.body->data(), found->second.body->size(),
                       found->second.content_type);
}

// The slow encoding happens here, so Start has just text to render. A positive product count
// selects the generated catalogue, anything else the bundled table.
DemoStore::DemoStore(StoreOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  std::vector<PictureRecipe> recipes;
  if (options.products > 0) {
    impl_->MakeGenerated(recipes);
  } else {
    impl_->MakeBundled(recipes);
  }
  // Must come after the sources are made: their indices refer to the recipes in the order they
  // were added.
  impl_->pictures = EncodeAll(recipes);
  for (const ProductSource& source : impl_->sources)
    impl_->products.push_back(source.product);
}

// The request handler holds a plain pointer to the Impl, so the server has to go before the Impl
// does.
DemoStore::~DemoStore() { Stop(); }

// Fails if the store is already running or the port cannot be bound. After Stop it can be called
// again and renders afresh.
base::Result<void> DemoStore::Start(int port) {
  if (impl_->server) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "the demo store is already running");
  }
  // Every product the harvest works on at once holds one connection, and with a delay
  // each holds a server thread for that long: more threads than products in flight.
  auto server = std::make_unique<LoopbackServer>(
      impl_->options.threads > 0 ? static_cast<std::size_t>(impl_->options.threads)
                                 : 2 * std::size_t{base::ProcessorCount()} + 4);
  // The handler and the callback keep this pointer; it stays valid because the Impl lives on the
  // heap at a fixed address.
  Impl* impl = impl_.get();
  server->server().Get(
      ".*", [impl](const httplib::Request& request, httplib::Response& response) {
        impl->Handle(request, response);
      });
  // The pages name their own port, so they are rendered once it is known, before the
  // first request is served.
  base::Result<int> bound = server->Start(port, [impl](int bound_port) {
    impl->port = bound_port;
    impl->Render();
  });
  if (!bound) return std::unexpected(bound.error());
  // Kept only once bound: after a failure the local server is destroyed, `server` stays null and
  // Start can be tried again.
  impl_->server = std::move(server);
  return {};
}

// Shows in pages from the next Start on, because they are rendered there. The picture paths begin
// with "/", so the base should not end in one; an empty base returns to the store's own address.
void DemoStore::SetPictureBase(std::string base) {
  impl_->picture_base = std::move(base);
}

// PageUrl and JobList follow this at once, while pages already rendered keep the old address until
// the next Start.
void DemoStore::SetPageAuthority(std::string authority) {
  impl_->page_authority = std::move(authority);
}

int DemoStore::port() const { return impl_->port; }

// Does nothing when the store is not running. Products, pictures and the last port number stay.
void DemoStore::Stop() { impl_->server.reset(); }

std::string DemoStore::PageUrl(const DemoProduct& product) const {
  return impl_->Base() + product.page_path;
}

// One address per line, CR LF after the last one too, with failing and blocked products included.
// Call it after Start unless a page authority is set, since the addresses name the port.
std::string DemoStore::JobList() const {
  std::string list;
  for (const DemoProduct& product : impl_->products) list += PageUrl(product) + "\r\n";
  return list;
}

const std::vector<DemoProduct>& DemoStore::products() const { return impl_->products; }

// The pictures a complete harvest should bring home, in page order: SKU, main, description. A
// picture named twice is listed twice, and thumbnails are left out. The views point into the
// store's own bytes and must not outlive it.
std::vector<std::string_view> DemoStore::PictureBytes() const {
  std::vector<std::string_view> bytes;
  for (const ProductSource& source : impl_->sources) {
    // Neither a page that answers 404 nor the robot check names a picture.
    if (source.product.page_fails || source.product.blocked) continue;
    const std::vector<PictureLink>* passes[] = {&source.sku, &source.main, &source.desc};
    for (const std::vector<PictureLink>* links : passes) {
      // Without a description address a harvest cannot find these pictures.
      if (links == &source.desc && !source.product.has_desc_url) continue;
      for (const PictureLink& link : *links)
        if (link.picture >= 0) bytes.emplace_back(impl_->pictures[link.picture]);
    }
  }
  return bytes;
}

}  // namespace tools
