// A seller's run over the demo store with the files named for Ozon and a Shopify
// listing: each product's folder holds <id>.jpg, <id>_1.jpg ... (main pictures, then
// SKU pictures), its variants.csv and product.json, and the listing, read back with a
// CSV reader, has Shopify's columns and names every stored picture at the seller's
// address.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/fixtures/temp_folder.h"
#include "tools/demo_store.h"

namespace fs = std::filesystem;

namespace {

// RFC 4180: rows of fields, quoted fields with doubled quotes, CR LF or LF line ends.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      continue;
    } else {
      field += c;
    }
  }
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

TEST(ListingEndToEnd, OzonNamesAndAShopifyListingOfTheDemoStore) {
  tools::DemoStore store;
  ASSERT_TRUE(store.Start().has_value());
  testing_support::TempFolder temp("listing_e2e_");
  const fs::path list = temp.path() / "web.txt";
  std::ofstream(list, std::ios::binary) << store.JobList();
  const fs::path out = temp.path() / "out";
  const fs::path listing = temp.path() / "shopify.csv";
  const std::string command =
      "env -u VELMAR_DEBUG_OUTPUT '" + std::string(VELMAR_HARVEST_BIN) + "' --list '" +
      list.string() + "' --out '" + out.string() +
      "' --mode all --browser never --names ozon --listing shopify '" + listing.string() +
      "' --image-base-url https://cdn.example/shop/ -q >/dev/null 2>'" +
      (temp.path() / "err.txt").string() + "'";
  const int status = std::system(command.c_str());
  // The store's 404 page and robot check end the run "not every product harvested".
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << testing_support::ReadFile(temp.path() / "err.txt");

  // The module product: four main pictures, three SKU pictures, two description
  // pictures, its video.
  const std::string id = "1005009000000101";
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(out / id))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{
                       id + ".jpg", id + "_1.jpg", id + "_2.jpg", id + "_3.jpg",
                       id + "_4.jpg", id + "_5.jpg", id + "_6.jpg", "[C]DESC_001.jpg",
                       "[C]DESC_002.jpg", "[D]VIDEO_001.mp4", "variants.csv",
                       "product.json", ".velmar-product.json"}));
  const std::vector<std::vector<std::string>> variants =
      ReadCsv(testing_support::ReadFile(out / id / "variants.csv").substr(3));
  ASSERT_EQ(variants.size(), 4u);
  EXPECT_EQ(variants[0], (std::vector<std::string>{"file", "property", "value", "picture"}));
  EXPECT_EQ(variants[1][0], id + "_4.jpg");
  EXPECT_EQ(variants[1][1], "颜色");
  EXPECT_EQ(variants[1][2], "红色");

  const std::vector<std::vector<std::string>> rows =
      ReadCsv(testing_support::ReadFile(listing));
  ASSERT_FALSE(rows.empty());
  const std::vector<std::string> kColumns = {
      "Handle",        "Title",         "Body (HTML)",   "Vendor",         "Type",
      "Tags",          "Published",     "Option1 Name",  "Option1 Value",  "Variant SKU",
      "Variant Price", "Variant Image", "Image Src",     "Image Position", "Image Alt Text",
      "Status"};
  ASSERT_EQ(rows[0], kColumns);
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < kColumns.size(); ++i) column[kColumns[i]] = i;
  std::vector<std::vector<std::string>> product;
  std::set<std::string> handles;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), kColumns.size()) << r;
    handles.insert(rows[r][column["Handle"]]);
    if (rows[r][column["Handle"]] == id) product.push_back(rows[r]);
  }
  // Every product that stored a picture, the 404 page and the robot check not.
  EXPECT_EQ(handles.size(), store.products().size() - 2);
  ASSERT_EQ(product.size(), 7u) << "one row per picture: 4 main, 3 SKU";
  EXPECT_EQ(product[0][column["Title"]], "加厚珊瑚绒毛毯 双人 200x230cm {新品} \"包邮\"");
  EXPECT_EQ(product[0][column["Option1 Name"]], "颜色");
  EXPECT_EQ(product[0][column["Status"]], "draft");
  const std::string base = "https://cdn.example/shop/" + id + "/" + id;
  std::vector<std::string> images, values;
  for (const auto& row : product) {
    images.push_back(row[column["Image Src"]]);
    if (!row[column["Option1 Value"]].empty()) values.push_back(row[column["Option1 Value"]]);
  }
  EXPECT_EQ(images, (std::vector<std::string>{base + ".jpg", base + "_1.jpg", base + "_2.jpg",
                                              base + "_3.jpg", base + "_4.jpg", base + "_5.jpg",
                                              base + "_6.jpg"}));
  EXPECT_EQ(values, (std::vector<std::string>{"红色", "蓝色", "黑色"}));
  EXPECT_EQ(product[1][column["Variant Image"]], base + "_5.jpg");
  EXPECT_EQ(product[3][column["Image Position"]], "4");
}

}  // namespace
