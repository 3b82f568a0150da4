// The product video's address, on the saved pages and on small pages that show one rule
// each.
#include "harvest/page_video.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "harvest/page_readers.h"
#include "tests/fixtures/saved_page.h"

namespace {

using testing_support::SavedPage;

// The first two pages go through the readers that fill ProductPage::video_url, so they also cover
// how a reader passes the address on; the last two call PageVideo directly.
TEST(PageVideo, SavedPages) {
  {
    SCOPED_TRACE(
        "a rendered 2026 page: its VideoObject's contentUrl over the player's h265");
    const std::optional<harvest::ProductPage> page = harvest::ReadDcDataPage(SavedPage(
        "csr-2026-en-us-juice-bottles-3256807811584970-rendered-saveas-video.html"));
    // ASSERT, not EXPECT: the next lines dereference `page`, which is undefined when it is empty.
    ASSERT_TRUE(page.has_value());
    // No "?from=chrome" at the end: the address is the contentUrl as written, not a source of the
    // player.
    EXPECT_EQ(
        page->video_url,
        "https://video.aliexpress-media.com/play/u/ae_sg_item/3000001177912/p/1/e/6/"
        "t/10301/4000240272225.mp4");
  }
  {
    SCOPED_TRACE("a 2021 module page: built from imageModule.videoUid and videoId");
    const std::optional<harvest::ProductPage> page = harvest::ReadModulePage(
        SavedPage("modern-2021-en-magnetic-cable-32953067218-rawdump.html"));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->video_url,
              "https://cloud.video.taobao.com/play/u/17381323116/p/1/e/6/t/10301/"
              "213581318199.mp4");
  }
  // PageVideo looks only at JSON-LD and video elements, so a page where neither names a video
  // gives an empty string.
  for (const char* none : {"component-2023-ja-fragment-runparams-script.txt",
                           "csr-2024-es-gan-charger-1005006180026951-raw-bs4.html"}) {
    SCOPED_TRACE(none);
    EXPECT_EQ(harvest::PageVideo(SavedPage(none)), "");
  }
}

// Each row is a whole page in miniature, compared with the exact address it must give.
TEST(PageVideo, Rules) {
  struct Row {
    const char* name;
    // Owns its text, as several rows join theirs from kMp4 at run time.
    std::string page;
    std::string want;
  };
  const std::string kMp4 = "https://video.example/play/u/1/p/1/e/6/t/10301/2.mp4";
  // The first row traced: the poster is no src, the h265 source is held back with its "&amp;"
  // decoded, then the upper-case SOURCE with single quotes is found through the lowered copy and
  // returned. The JSON-LD row puts its script behind the player, so it wins by rank and not by
  // position. The video that never closes its tag has no ">" at all, which ends the search at
  // once.
  const Row kRows[] = {
      {"the player's plain source over the h265 one before it",
       "<video poster=\"p.jpg\"><source src=\"" + kMp4 +
           "?from=chrome&amp;definition=h265\" type=\"video/mp4\"><SOURCE SRC='" + kMp4 +
           "?from=chrome'></video>",
       kMp4 + "?from=chrome"},
      {"only the h265 source",
       "<video><source src=\"" + kMp4 + "?definition=h265\"></video>",
       kMp4 + "?definition=h265"},
      {"the video's own src", "<video class=\"v\" src=\"//video.example/a.mp4\"></video>",
       "https://video.example/a.mp4"},
      {"a source that is no web address is passed over",
       "<video><source src=\"blob:https://x/1\"><source src=\"" + kMp4 + "\"></video>",
       kMp4},
      {"an HLS playlist is given as written",
       "<video><source src=\"https://video.example/a.m3u8\" "
       "type=\"application/x-mpegURL\"></video>",
       "https://video.example/a.m3u8"},
      {"the JSON-LD's VideoObject beats the player, nested in a graph",
       "<video><source src=\"https://other.example/b.mp4\"></video>"
       "<script type=\"application/ld+json\">{\"@graph\":[{\"@type\":\"Product\"},"
       "{\"@type\":\"VideoObject\",\"contentUrl\":\"" +
           kMp4 + "\"}]}</script>",
       kMp4},
      {"JSON-LD that does not parse leaves the player",
       "<script type=\"application/ld+json\">{\"@type\":\"VideoObject\",</script>"
       "<video><source src=\"" +
           kMp4 + "\"></video>",
       kMp4},
      {"a source outside any video is no product video",
       "<audio><source src=\"https://x.example/a.mp4\"></audio>", ""},
      {"a video that never closes its tag", "<video src=\"", ""},
      {"no video", "<html><body>nothing</body></html>", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::PageVideo(row.page), row.want);
  }
}

TEST(PageVideo, HlsAddresses) {
  EXPECT_TRUE(harvest::IsHlsAddress("https://v.example/a/index.m3u8"));
  EXPECT_TRUE(harvest::IsHlsAddress("https://v.example/a/INDEX.M3U8?auth=1#t"));
  // The path ends at the "?", so ".m3u8" inside the query does not count.
  EXPECT_FALSE(harvest::IsHlsAddress("https://v.example/a.mp4?list=x.m3u8"));
  EXPECT_FALSE(harvest::IsHlsAddress("https://v.example/a.mp4"));
}

TEST(PageVideo, ModuleIds) {
  EXPECT_EQ(harvest::ModuleVideo("17", "21"),
            "https://cloud.video.taobao.com/play/u/17/p/1/e/6/t/10301/21.mp4");
  // Ids that are no numbers would put a page's text into the address's path.
  EXPECT_EQ(harvest::ModuleVideo("17", ""), "");
  EXPECT_EQ(harvest::ModuleVideo("", "21"), "");
  EXPECT_EQ(harvest::ModuleVideo("1/../2", "21"), "");
  // A "?" would begin the query and push ".mp4" out of the path.
  EXPECT_EQ(harvest::ModuleVideo("17", "21?x"), "");
}

}  // namespace
