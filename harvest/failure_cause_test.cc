#include "harvest/failure_cause.h"

#include <gtest/gtest.h>

#include <string>

#include "text/code_page.h"

namespace harvest {
namespace {

TEST(FailureCause, NamesEachCauseForTheSeller) {
  struct Row {
    const char* detail;  // as the engine's layers give it
    const char* want;    // UTF-8
  };
  const Row kRows[] = {
      {"status 404: HTTP/1.1 404 Not Found",
       "网站返回 HTTP 404（找不到这个地址，请检查网址）"},
      {"status 503", "网站返回 HTTP 503（网站暂时出错，请稍后再试）"},
      {"status 403: HTTP/1.1 403 Forbidden", "网站返回 HTTP 403（网站拒绝访问）"},
      {"status 429", "网站返回 HTTP 429（访问太频繁，请过几分钟再试）"},
      {"status 302", "网站返回 HTTP 302"},
      {"Timeout was reached: Operation timed out after 30001 milliseconds",
       "网络超时：网站太久没有回应，请检查网络或稍后再试"},
      {"stalled: no data for 30 s", "网络超时：网站太久没有回应，请检查网络或稍后再试"},
      {"Couldn't resolve host name: Could not resolve host: x.example",
       "找不到这个网站（域名无法解析），请检查网址和网络"},
      {"Couldn't connect to server: Failed to connect to 127.0.0.1 port 9",
       "连接中断或连不上网站，请检查网络后再试"},
      {"interrupted", "采集被停止，没有采完"},
      {"transfer abandoned", "采集被停止，没有采完"},
      {"stopped: less than 512 MiB free on the file system of /pics/",
       "保存文件夹所在的磁盘空间不足，请腾出空间或换一个保存路径"},
      {"cannot write /pics/a.jpg: No space left on device",
       "保存文件夹所在的磁盘空间不足，请腾出空间或换一个保存路径"},
      {"the line holds no address", "这一行没有网址"},
      {"the address holds no item id (item/<id>/)",
       "网址中没有商品编号，请使用商品详情页的网址（…/item/编号.html）"},
      {"an HTML page, not a picture", "下载到的是网页，不是图片"},
      {"empty data", "下载到的内容是空的"},
      {"a JPEG truncated before its end", "图片不完整（下载被截断）"},
      {"something nobody foresaw", "其他错误：something nobody foresaw"},
      {"the description page came empty: https://d/x", "网站返回的描述页是空的"},
      {"the description page says the marketplace is busy: https://d/x",
       "网站繁忙，描述页没有内容，请稍后再试"},
      {"the description page does not decode (compressed or binary bytes): https://d/x",
       "描述页的内容无法解码（不是文字）"},
      {"sku and desc pictures not read: the page needs the browser",
       "不能读取 SKU 和描述图片：需要浏览器。装好 Chromium 或 Chrome 后再运行一次，"
       "只会补上缺少的图片"},
      {"desc pictures not read: the site API answered FAIL_SYS_ILLEGAL_ACCESS::x; 2 "
       "pictures failed",
       "不能读取描述图片：网站接口没有回答，再运行一次即可补上：FAIL_SYS_ILLEGAL_ACCESS::"
       "x"},
      {"sku pictures not read: the site API answered with status 503",
       "不能读取 SKU 图片：网站接口没有回答，再运行一次即可补上：网站返回 HTTP 503"
       "（网站暂时出错，请稍后再试）"},
      {"sku and desc pictures not read: the browser could not read the page: timed out",
       "不能读取 SKU 和描述图片：浏览器没有读到，再运行一次即可补上："
       "网络超时：网站太久没有回应，请检查网络或稍后再试"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.detail);
    EXPECT_EQ(text::AnsiToUtf8(FailureCause(row.detail)), row.want);
  }
}

}  // namespace
}  // namespace harvest
