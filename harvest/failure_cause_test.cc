/*
 * Pins, word for word, what a failure code turns into: its identifier, the seller's Chinese
 * sentence and the command line's English. One table holds the three expected texts for each code,
 * and a second covers products, where a stop makes the counts of stored files shape the sentence.
 * The last test walks the causes by number instead of by table, so a cause with no row in the
 * first table still has to bring an identifier and words of its own. Whole strings are compared,
 * so even a changed comma in a text fails here.
 */
#include "harvest/failure_cause.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/code_page.h"

namespace harvest {
namespace {

using base::Cause;

TEST(FailureCause, EachCodeHasItsIdentifierAndWords) {
  struct Row {
    // A bare Cause converts to a code too. Only the HTTP rows put a number beside it, and that
    // number shows in all three texts: {kHttpStatus, 404} gives "http-404" and "HTTP 404" in both
    // languages.
    base::CauseCode code;
    const char* id;
    const char* seller;  // UTF-8
    const char* english;
  };
  // The HTTP rows cover the advice chosen by status: 404 and 410 share one hint, 403, 429 and 503
  // each have another, and 302 stands for a status without a hint, so its sentence ends at the
  // number. Seller sentences may repeat: kTimedOut and kStalled share one, as do
  // kConnectionRefused and kConnectionReset, while their identifiers and English stay distinct.
  const Row kRows[] = {
      {{Cause::kHttpStatus, 404},
       "http-404",
       "网站返回 HTTP 404（找不到这个地址，请检查网址）",
       "the server answered HTTP 404"},
      {{Cause::kHttpStatus, 410},
       "http-410",
       "网站返回 HTTP 410（找不到这个地址，请检查网址）",
       "the server answered HTTP 410"},
      {{Cause::kHttpStatus, 503},
       "http-503",
       "网站返回 HTTP 503（网站暂时出错，请稍后再试）",
       "the server answered HTTP 503"},
      {{Cause::kHttpStatus, 403},
       "http-403",
       "网站返回 HTTP 403（网站拒绝访问）",
       "the server answered HTTP 403"},
      {{Cause::kHttpStatus, 429},
       "http-429",
       "网站返回 HTTP 429（访问太频繁，请过几分钟再试）",
       "the server answered HTTP 429"},
      {{Cause::kHttpStatus, 302},
       "http-302",
       "网站返回 HTTP 302",
       "the server answered HTTP 302"},
      {Cause::kTimedOut, "timed-out", "网络超时：网站太久没有回应，请检查网络或稍后再试",
       "timed out"},
      {Cause::kStalled, "stalled", "网络超时：网站太久没有回应，请检查网络或稍后再试",
       "the transfer stalled"},
      {Cause::kNoSuchHost, "no-such-host",
       "找不到这个网站（域名无法解析），请检查网址和网络",
       "the host's name does not resolve"},
      {Cause::kConnectionRefused, "connection-refused",
       "连接中断或连不上网站，请检查网络后再试", "cannot connect"},
      {Cause::kConnectionReset, "connection-reset",
       "连接中断或连不上网站，请检查网络后再试", "the connection broke"},
      {Cause::kStopped, "stopped", "采集被停止，没有采完", "the run was stopped"},
      {Cause::kNoSpace, "no-space",
       "保存文件夹所在的磁盘空间不足，请腾出空间或换一个保存路径",
       "no space left on the disk"},
      {Cause::kReadOnly, "read-only", "保存文件夹所在的磁盘是只读的，请换一个保存路径",
       "the disk is read-only"},
      {Cause::kPermission, "permission",
       "没有写入保存文件夹的权限，请检查它的权限或换一个保存路径", "permission denied"},
      {Cause::kRobotCheck, "robot-check", "网站要求人机验证，商品页没有读到。",
       "the marketplace answered with its robot check"},
      {Cause::kHostNotAnswering, "host-not-answering",
       "这个网站一直没有回应，本次运行不再访问它，请稍后再试",
       "the host has stopped answering"},
      {Cause::kNoAddress, "no-address", "这一行没有网址", "the line has no address"},
      {Cause::kNoItemId, "no-item-id",
       "网址中没有商品编号，请使用商品详情页的网址（…/item/编号.html）",
       "the address gives no item id"},
      {Cause::kNotAPicture, "not-a-picture", "下载到的是网页，不是图片",
       "a web page, not a picture"},
      {Cause::kEmpty, "empty", "下载到的内容是空的", "nothing was downloaded"},
      {Cause::kCutShort, "cut-short", "图片不完整（下载被截断）",
       "the data was cut short"},
      {Cause::kOutOfMemory, "out-of-memory", "内存不足", "out of memory"},
      {Cause::kTooLarge, "too-large", "图片太大", "too large"},
      {Cause::kBadAddress, "bad-address", "网址无法访问（只支持 http 和 https 网址）",
       "the address cannot be fetched"},
      {Cause::kNoFont, "no-font", "找不到可以画水印的字体",
       "no font can draw the caption"},
      {Cause::kNoSuchProduct, "no-such-product",
       "网站上没有这个商品（返回的是 404 页面），请检查网址，或者商品已经下架。",
       "the marketplace has no such product"},
      {Cause::kDoneBefore, "done-before", "以前已经下载完成，这次跳过。",
       "harvested whole by an earlier run"},
      {Cause::kNeedsBrowser, "needs-browser",
       "需要浏览器才能读到。装好 Chromium 或 Chrome 后再运行一次，只会补上缺少的图片",
       "only a browser reads these pictures, and none read the page"},
      {Cause::kSiteApiFailed, "api-failed", "网站接口没有回答，再运行一次即可补上",
       "the site API did not answer with the product"},
      {Cause::kBrowserFailed, "browser-failed",
       "浏览器没有读到这个商品页，再运行一次即可补上",
       "the browser could not read the page"},
      {Cause::kSameProduct, "same-product", "与前面的一行是同一个商品，只采集一次",
       "an earlier line names the same product"},
      {Cause::kMarketplaceBusy, "marketplace-busy", "网站繁忙，没有给出内容，请稍后再试",
       "the marketplace is busy"},
      {Cause::kUndecodable, "undecodable", "内容无法解码（不是文字）",
       "the content does not decode"},
      {Cause::kHlsOnly, "hls-only", "视频只有 HLS 流（.m3u8），不是一个 MP4 文件",
       "the video is an HLS stream only"},
      {Cause::kNotAVideo, "not-a-video", "下载的不是 MP4 视频", "not an MP4 video"},
      {Cause::kBrowserOff, "browser-off",
       "需要浏览器才能读到，但这次运行没有用浏览器。在窗口中勾选“设置 > 用浏览器读取页面”"
       "（命令行不加 --browser never）后再运行一次，只会补上缺少的图片",
       "only a browser reads these pictures, and this run was told not to use one: run "
       "again without --browser never"},
      {Cause::kBrowserUnusable, "browser-unusable",
       "需要浏览器才能读到，但浏览器启动不了（或者一再崩溃）。请检查：Chromium 或 Chrome "
       "能否自己打开；用 root 运行时，系统里要有普通用户 nobody "
       "来运行浏览器；内存是否够用。"
       "修好后再运行一次，只会补上缺少的图片",
       "the browser did not start or kept breaking: check that it opens by itself"},
      {Cause::kOther, "other", "其他错误：the engine's detail", "failed"},
  };
  for (const Row& row : kRows) {
    // The expectations do not end the loop on a mismatch, so one run lists all wrong rows, each
    // under its identifier.
    SCOPED_TRACE(row.id);
    EXPECT_EQ(CauseId(row.code), row.id);
    // Each row passes the same non-empty detail, so the comparison also checks that the other
    // codes drop it; only the kOther row expects it, behind its general text.
    EXPECT_EQ(FailureCause(row.code, "the engine's detail"), row.seller);
    EXPECT_EQ(CauseInEnglish(row.code), row.english);
  }
}

// A product the stop ended is said with what it stored, never as not harvested.
TEST(ItemCause, AStoppedProductSaysWhatItStored) {
  struct Row {
    const char* name;
    base::CauseCode code;
    int main, desc, video;
    const char* want;  // UTF-8
  };
  // The picture counts are added up: 6 main and 4 description pictures read as 10. A stored video
  // changes the wording, which then names pictures and videos separately. The 404 row stores 6
  // pictures as well, yet expects no count, because only a stop brings the counts into the
  // sentence.
  const Row kRows[] = {
      {"nothing stored", Cause::kStopped, 0, 0, 0,
       "已停止：这个商品还没有保存图片，下次运行时会重新采集"},
      {"pictures of two kinds", Cause::kStopped, 6, 4, 0,
       "已停止：保存了 10 张，其余没有采集，下次运行时只补上其余的"},
      {"pictures and the video", Cause::kStopped, 6, 0, 1,
       "已停止：保存了 6 张图片和 1 个视频，其余没有采集，下次运行时只补上其余的"},
      {"any other cause is its code's words",
       {Cause::kHttpStatus, 404},
       6,
       0,
       0,
       "网站返回 HTTP 404（找不到这个地址，请检查网址）"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ItemEnded end;
    // The outcome is the same in each row, so the differences in wording come from the cause code
    // and the counts alone.
    end.outcome = ItemOutcome::kFailed;
    end.cause_code = row.code;
    end.main = row.main;
    end.desc = row.desc;
    end.video = row.video;
    EXPECT_EQ(ItemCause(end), row.want);
  }
}

// A code without its own row would borrow another's identifier and words.
TEST(FailureCause, EveryCodeHasARowOfItsOwn) {
  std::set<std::string> ids;
  // Relies on the causes being numbered from 0 up to kBrowserUnusable. A cause added behind that
  // one is not visited until this bound moves.
  for (int n = 0; n <= static_cast<int>(Cause::kBrowserUnusable); ++n) {
    const auto cause = static_cast<Cause>(n);
    SCOPED_TRACE(n);
    const std::string id = CauseId(cause);
    // The insertion reports false when an earlier cause already gave this identifier, which
    // catches two causes sharing one.
    EXPECT_TRUE(ids.insert(id).second) << id << " twice";
    // kOther is left out because "other" and "failed" are its own texts; from another cause they
    // would mean that it fell back to the general ones. The empty detail makes sure that the
    // seller's words come from the cause itself.
    if (cause != Cause::kOther) {
      EXPECT_NE(id, "other");
      EXPECT_FALSE(FailureCause(cause, "").empty());
      EXPECT_NE(CauseInEnglish(cause), "failed");
    }
  }
}

}  // namespace
}  // namespace harvest
