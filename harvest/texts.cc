#include "harvest/texts.h"

#include "text/code_page.h"

namespace harvest {

const Texts& GbkTexts() {
  static const Texts texts{
      .preparing = text::Utf8ToAnsi("正在后台准备解析，请稍等……"),
      .skip_line = text::Utf8ToAnsi("无效网址，跳过！"),
      .start_intro = text::Utf8ToAnsi("==> 开始解析第"),
      .start_middle = text::Utf8ToAnsi("条 - "),
      .start_outro = text::Utf8ToAnsi(" ……"),
      .end_intro = text::Utf8ToAnsi("==> 解析完第 "),
      .end_middle = text::Utf8ToAnsi(" 条 / 总数 "),
      .job_list_hint = text::Utf8ToAnsi("菜单栏中的格式化中将自动换行勾掉！"),
      .caption_label = text::Utf8ToAnsi("官网："),
      .caption_contact_label = text::Utf8ToAnsi("/QQ微信:"),
      .no_caption_font =
          text::Utf8ToAnsi("找不到中文字体（微软雅黑），图片不加文字水印！"),
      .item_intro = text::Utf8ToAnsi("第"),
      .item_outro = text::Utf8ToAnsi("条："),
      .blocked = text::Utf8ToAnsi(
          "网站要求人机验证，商品页没有读到。请用浏览器打开这个商品页并通过验证，"
          "导出网站的 Cookie（cookies.txt 文件）后加上 --cookies 文件名 再运行一次；"
          "或者等几分钟再试。"),
      .held_back = text::Utf8ToAnsi(
          "这个网站在本次运行中已要求人机验证，不再访问它，商品页没有读取。"),
      .not_found = text::Utf8ToAnsi(
          "网站上没有这个商品（返回的是 404 页面），请检查网址，或者商品已经下架。"),
      .unrecognised =
          text::Utf8ToAnsi("认不出这个页面的格式，没有找到图片。请确认网址是商品详情页；"
                           "如果是，请把页面另存为文件发给开发者。"),
      .blocked_summary_intro = text::Utf8ToAnsi("本次运行有 "),
      .blocked_summary_outro = text::Utf8ToAnsi(
          " 个商品因网站的人机验证没有读取：用浏览器通过验证并导出 Cookie 后，"
          "加上 --cookies 文件名 重新运行；或者等几分钟再试。"),
      .browser_missing = text::Utf8ToAnsi(
          "未找到浏览器（chromium），商品页改用普通方式读取：新版商品页的 SKU 图和"
          "描述图可能读不到。安装 chromium 后再运行一次即可。"),
      .browser_unusable = text::Utf8ToAnsi("浏览器无法使用，商品页改用普通方式读取：新版"
                                           "商品页的 SKU 图和描述图可能读不到。"),
      .browser_window = text::Utf8ToAnsi(
          "网站要求人机验证：请在打开的浏览器窗口中完成验证，程序最多等待 5 分钟。"),
      .skipped = text::Utf8ToAnsi("以前已经下载完成，这次跳过。"),
      .description_failed =
          text::Utf8ToAnsi("描述页没有读到，描述图没有下载；再运行一次即可补上。原因："),
      .out_of_room = text::Utf8ToAnsi(
          "保存文件夹所在的磁盘空间不足，已停止下载。请腾出空间后再运行一次，"
          "已下载的图片不会重复下载。"),
      .page_kept = text::Utf8ToAnsi("页面已保存到："),
  };
  return texts;
}

}  // namespace harvest
