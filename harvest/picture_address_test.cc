/*
 * Checks the address functions with tables of input and expected output, one table for each
 * function and a single case for the two steps together. The functions are pure, so the rows need
 * no setup and their order does not matter. Each row's name goes into SCOPED_TRACE, so a failure
 * tells which row it came from.
 */
#include "harvest/picture_address.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct Row {
  const char* name;
  std::string_view address;
  std::string_view want;
};

// The first ending followed by "_" or by the end wins. In "Charger.png_220x220q75.jpg_.avif" that
// is ".png", so the later ".jpg" is not reached. The dot in "HTB1.DiLM" and the one in the host
// match no ending and are passed over. With "?w=80" behind ".gif" nothing is cut.
TEST(OriginalPictureAddress, CutsBehindTheFirstPictureEnding) {
  const Row kRows[] = {
      {"SKU thumbnail suffix",
       "https://ae01.alicdn.com/kf/HTB1ynVoVVzqK1RjSZFoq6zfcXXaL/Cable.jpg_640x640.jpg",
       "https://ae01.alicdn.com/kf/HTB1ynVoVVzqK1RjSZFoq6zfcXXaL/Cable.jpg"},
      {"an id holding dots is kept whole",
       "https://ae01.alicdn.com/kf/HTB1.DiLM7voK1RjSZFDq6xY3pXam.jpg_640x640.jpg",
       "https://ae01.alicdn.com/kf/HTB1.DiLM7voK1RjSZFDq6xY3pXam.jpg"},
      {"a .png original behind a JPEG thumbnail and a format suffix",
       "https://ae01.alicdn.com/kf/S021a317d/Charger.png_220x220q75.jpg_.avif",
       "https://ae01.alicdn.com/kf/S021a317d/Charger.png"},
      {"quality and webp suffixes", "https://ae04.alicdn.com/kf/Hab.jpg_Q90.jpg_.webp",
       "https://ae04.alicdn.com/kf/Hab.jpg"},
      {"the original itself stays", "https://ae01.alicdn.com/kf/Hab/Lamp.jpeg",
       "https://ae01.alicdn.com/kf/Hab/Lamp.jpeg"},
      {"ASCII case of the ending is ignored",
       "https://ae01.alicdn.com/kf/Hab.JPG_50x50.jpg",
       "https://ae01.alicdn.com/kf/Hab.JPG"},
      {"an ending followed by a letter is no ending",
       "https://h.example/a.jpgx/b.png_80x80.png", "https://h.example/a.jpgx/b.png"},
      {"an ending followed by a query is left alone", "https://h.example/a.gif?w=80",
       "https://h.example/a.gif?w=80"},
      {"no picture ending at all", "https://h.example/picture?id=7",
       "https://h.example/picture?id=7"},
      {"empty", "", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::OriginalPictureAddress(row.address), row.want);
  }
}

// Trimming comes before the scheme check: " \t//h.example/a.jpg" begins with "//" only once its
// blanks are gone. Blanks inside stay and become "%20". A single leading slash, as in "/kf/a.jpg",
// gets no scheme.
TEST(CompleteAddress, SchemeBlanksAndBytesOutsideAscii) {
  const Row kRows[] = {
      {"protocol-relative becomes https", "//ae01.alicdn.com/kf/Hab.jpg",
       "https://ae01.alicdn.com/kf/Hab.jpg"},
      {"blanks around are dropped", " \t//h.example/a.jpg\r\n",
       "https://h.example/a.jpg"},
      {"UTF-8 is percent-encoded byte by byte", "https://h.example/\xE4\xB8\xAD.jpg",
       "https://h.example/%E4%B8%AD.jpg"},
      {"a blank inside is encoded", "https://h.example/a b.jpg",
       "https://h.example/a%20b.jpg"},
      {"http stays http", "http://h.example/a.jpg", "http://h.example/a.jpg"},
      {"a path without host stays as it is", "/kf/a.jpg", "/kf/a.jpg"},
      {"only blanks", " \r\n", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::CompleteAddress(row.address), row.want);
  }
}

// The blanks go, "https:" is put in front, and the cut falls behind ".png" because "_" follows it.
TEST(PictureAddress, CompletesThenCuts) {
  EXPECT_EQ(harvest::PictureAddress(" //ae01.alicdn.com/kf/S1.png_640x640.jpg_.webp "),
            "https://ae01.alicdn.com/kf/S1.png");
}

TEST(IsWebAddress, HttpAndHttpsWithAHostOnly) {
  struct WebRow {
    const char* name;
    std::string_view address;
    bool want;
  };
  const WebRow kRows[] = {
      {"https", "https://h.example/a.jpg", true},
      {"http, upper case", "HTTP://h.example", true},
      {"scheme without host", "https://", false},
      {"empty host", "https:///a.jpg", false},
      {"protocol-relative, not yet completed", "//h.example/a.jpg", false},
      {"data placeholder", "data:image/gif;base64,R0lGOD", false},
      {"relative path", "kf/a.jpg", false},
      {"another scheme", "ftp://h.example/a.jpg", false},
  };
  for (const WebRow& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::IsWebAddress(row.address), row.want);
  }
}

}  // namespace
