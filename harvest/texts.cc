/*
 * Builds the wording shown to the user as two complete tables of strings, one in UTF-8 and one in
 * GBK. A single function holds the wording and passes each literal through a converter given as a
 * pointer, so both tables have the same entries and differ only in their bytes. The two accessors
 * at the end each build their table on the first call and return the same constant object from
 * then on. Callers join the pieces with numbers, names and causes themselves; nothing here formats
 * a line or chooses between messages.
 */
#include "harvest/texts.h"

#include "harvest/browser_advice.h"
#include "text/code_page.h"

namespace harvest {

namespace {

// Said both in their own lines and as causes.
constexpr char kNotFound[] =
    "网站上没有这个商品（返回的是 404 页面），请检查网址，或者商品已经下架。";
// Fills both `unrecognised` and the cause `unrecognised_page`, so an edit here changes both. It
// has to stay a complete sentence with its closing "。", because `page_kept` ("页面已保存到：") and a path
// may be put straight behind it.
constexpr char kUnrecognised[] =
    "认不出这个页面的格式，没有找到图片。请确认网址是商品详情页；"
    "如果是，请把页面另存为文件发给开发者。";
// Fills `skipped` and the cause `done_before`. Like the two texts above it brings its own "。",
// while causes such as `time_out` end without one, so code that puts punctuation behind a cause
// cannot assume that none is there.
constexpr char kSkipped[] = "以前已经下载完成，这次跳过。";

// The table once, for both forms: `as` turns each UTF-8 text into the form wanted.
Texts MakeTexts(std::string (*as)(std::string_view)) {
  return Texts{
      .preparing = as("正在后台准备解析，请稍等……"),
      .skip_line = as("无效网址，跳过！"),
      .start_intro = as("==> 开始解析第"),
      .start_middle = as("条 - "),
      .start_outro = as(" ……"),
      .end_intro = as("==> 解析完第 "),
      .end_middle = as(" 条 / 总数 "),
      .end_count_intro = as(" 条（第 "),
      .end_count_middle = as(" 个商品，共 "),
      .end_count_outro = as(" 个）"),
      .job_list_hint = as("菜单栏中的格式化中将自动换行勾掉！"),
      .caption_label = as("官网："),
      .caption_contact_label = as("/QQ微信:"),
      .no_caption_font = as("找不到中文字体（微软雅黑），图片不加文字水印！"),
      .item_intro = as("第"),
      .item_outro = as("条："),
      .blocked =
          as("网站要求人机验证，商品页没有读到。请用浏览器打开这个商品页并通过验证，"
             "导出网站的 Cookie（cookies.txt 文件）后加上 --cookies 文件名 再运行一次；"
             "或者等几分钟再试。"),
      .blocked_in_window =
          as("网站要求人机验证，商品页没有读到。运行结束后可以选择“在浏览器中验证”："
             "在打开的浏览器中通过验证，程序就会重新读取这些商品；或者等几分钟再试。"),
      .held_back = as("这个网站在本次运行中已要求人机验证，不再访问它，商品页没有读取。"),
      .not_found = as(kNotFound),
      .unrecognised = as(kUnrecognised),
      .blocked_summary_intro = as("本次运行有 "),
      .blocked_summary_outro =
          as(" 个商品因网站的人机验证没有读取：用浏览器通过验证并导出 Cookie 后，"
             "加上 --cookies 文件名 重新运行；或者等几分钟再试。"),
      .blocked_summary_window_outro = as(
          " 个商品因网站的人机验证没有读取：选择“文件 > 在浏览器中验证”，在打开的浏览器中"
          "通过验证后，程序会重新读取它们；也可以在“设置 > 导入 Cookie 文件…”中导入"
          "浏览器导出的 cookies.txt。"),
      .stopped =
          as("==> 已停止采集：已经保存的图片都在，没有采完的商品下次运行时会重新采集。"),
      .browser_missing = as(BrowserMissingAdvice()),
      .browser_unusable = as("浏览器无法使用，商品页改用普通方式读取：新版"
                             "商品页的 SKU 图和描述图可能读不到。"),
      .browser_window =
          as("网站要求人机验证：请在打开的浏览器窗口中完成验证，程序最多等待 5 分钟。"),
      .skipped = as(kSkipped),
      .same_product_intro = as("与第 "),
      .same_product_outro = as(" 行是同一个商品，只采集一次，这一行跳过。"),
      .description_failed =
          as("描述页没有读到，描述图没有下载；再运行一次即可补上。原因："),
      .description_blocked =
          as("网站要求人机验证，描述页没有读到，描述图没有下载。请等几分钟再运行一次，"
             "只会补上缺少的图片。"),
      .would_fetch = as(" 将下载："),
      .would_keep = as(" 以前已经下载，不再下载"),
      .would_copy_intro = as(" 与 "),
      .would_copy_outro = as(" 是同一张图片，将直接复制，不再下载"),
      .dry_run_intro = as("==> 这是一次试运行，没有下载图片，也没有写入任何文件："),
      .dry_run_middle = as(" 个商品会采集完，将下载 "),
      .dry_run_keep = as(" 张图片，另有 "),
      .dry_run_outro = as(" 张以前已经下载。"),
      .dry_run_copy_intro = as("还有 "),
      .dry_run_copy_outro = as(" 张与同一商品的另一张图片相同，将直接复制。"),
      .removed_intro = as("页面上已经没有的 "),
      .removed_outro = as(" 张旧图片已移到这个商品文件夹里的 removed 文件夹。"),
      .unread_sku_desc = as("不能读取 SKU 和描述图片："),
      .unread_sku = as("不能读取 SKU 图片："),
      .unread_desc = as("不能读取描述图片："),
      .out_of_room =
          as("保存文件夹所在的磁盘空间不足，已停止下载。请腾出空间后再运行一次，"
             "已下载的图片不会重复下载。"),
      .page_kept = as("页面已保存到："),
      .missing_glyphs_intro = as("水印中的字符“"),
      .missing_glyphs_outro = as(
          "”没有任何已安装的字体可以显示，图片上不会出现这些字符。请安装含有它们的字体，"
          "或者在水印设置中换掉它们。"),
      .setting_colour = as("水印颜色要写成 #rrggbb（例如 #ff0000），不能是"),
      .setting_position = as("水印位置只能是 middle、top 或 bottom，不能是"),
      .setting_opacity = as("水印不透明度要在 1 到 100 之间，不能是"),
      .setting_size = as("水印大小要在 25% 到 400% 之间，不能是"),
      .setting_unknown = as("没有这项水印设置："),
      .setting_text_intro = as("水印文字最多 "),
      .setting_text_middle = as(" 个字，这段有 "),
      .setting_text_outro = as(" 个字"),
      .setting_logo = as("水印图标要是一个能读取的 PNG 图片，这个文件不能用："),
      .line_intro = as("[第"),
      .line_outro = as("行] "),
      .item_failed = as("这个商品没有采集："),
      .item_stopped_intro = as("已停止：保存了 "),
      .item_stopped_videos_intro = as(" 张图片和 "),
      .item_stopped_videos_outro = as(" 个视频，其余没有采集，下次运行时只补上其余的"),
      .item_stopped_outro = as(" 张，其余没有采集，下次运行时只补上其余的"),
      .item_stopped_none = as("已停止：这个商品还没有保存图片，下次运行时会重新采集"),
      .picture_failed = as(" 没有保存："),
      .video_skipped = as(" 视频跳过："),
      .causes =
          {
              .http_status = as("网站返回 HTTP "),
              .http_not_found = as("（找不到这个地址，请检查网址）"),
              .http_refused = as("（网站拒绝访问）"),
              .http_too_many = as("（访问太频繁，请过几分钟再试）"),
              .http_server = as("（网站暂时出错，请稍后再试）"),
              .time_out = as("网络超时：网站太久没有回应，请检查网络或稍后再试"),
              .no_such_host = as("找不到这个网站（域名无法解析），请检查网址和网络"),
              .connection = as("连接中断或连不上网站，请检查网络后再试"),
              .stopped = as("采集被停止，没有采完"),
              .disk_full = as("保存文件夹所在的磁盘空间不足，请腾出空间或换一个保存路径"),
              .no_address = as("这一行没有网址"),
              .no_item_id =
                  as("网址中没有商品编号，请使用商品详情页的网址（…/item/编号.html）"),
              .not_a_picture = as("下载到的是网页，不是图片"),
              .empty = as("下载到的内容是空的"),
              .cut_short = as("图片不完整（下载被截断）"),
              .memory = as("内存不足"),
              .too_large = as("图片太大"),
              .bad_address = as("网址无法访问（只支持 http 和 https 网址）"),
              .no_font = as("找不到可以画水印的字体"),
              .not_found = as("找不到这个文件或文件夹"),
              .tls = as("网站的安全连接（HTTPS 证书）无法验证，请检查电脑的日期和网络"),
              .robot_check = as("网站要求人机验证，商品页没有读到。"),
              .host_not_answering =
                  as("这个网站一直没有回应，本次运行不再访问它，请稍后再试"),
              .read_only = as("保存文件夹所在的磁盘是只读的，请换一个保存路径"),
              .permission =
                  as("没有写入保存文件夹的权限，请检查它的权限或换一个保存路径"),
              .file_in_the_way = as("路径中有一个同名的文件"),
              .no_drive = as("磁盘不存在或者已经拔出"),
              .broken_picture = as("图片已损坏，或者是无法读取的格式"),
              .no_such_product = as(kNotFound),
              .unrecognised_page = as(kUnrecognised),
              .done_before = as(kSkipped),
              .needs_browser =
                  as("需要浏览器才能读到。装好 Chromium 或 Chrome 后再运行一次，"
                     "只会补上缺少的图片"),
              .api_failed = as("网站接口没有回答，再运行一次即可补上"),
              .browser_failed = as("浏览器没有读到这个商品页，再运行一次即可补上"),
              .same_product = as("与前面的一行是同一个商品，只采集一次"),
              .marketplace_busy = as("网站繁忙，没有给出内容，请稍后再试"),
              .undecodable = as("内容无法解码（不是文字）"),
              .hls_only = as("视频只有 HLS 流（.m3u8），不是一个 MP4 文件"),
              .not_a_video = as("下载的不是 MP4 视频"),
              .browser_off =
                  as("需要浏览器才能读到，但这次运行没有用浏览器。在窗口中勾选“设置 > "
                     "用浏览器读取页面”（命令行不加 --browser never）后再运行一次，"
                     "只会补上缺少的图片"),
              .browser_unusable =
                  as("需要浏览器才能读到，但浏览器启动不了（或者一再崩溃）。请检查：Chrom"
                     "ium "
                     "或 Chrome 能否自己打开；用 root 运行时，系统里要有普通用户 nobody "
                     "来运行浏览器；内存是否够用。修好后再运行一次，只会补上缺少的图片"),
              .other = as("其他错误："),
          },
      .pictures =
          {
              .setting_preset =
                  as("图片预设只能是 original、shopee、ozon、amazon、mercadolibre 或 "
                     "custom，不能是"),
              .setting_kinds =
                  as("图片种类要写成 main、sku、desc 中的一个或几个（用逗号隔开），"
                     "或者 none，不能是"),
              .setting_fit = as(
                  "图片尺寸要写成 宽x高（例如 1200x1200，每边 1 到 65500），或者 none，"
                  "不能是"),
              .setting_width = as("详情图最大宽度要在 0 到 65500 之间，不能是"),
              .setting_pad = as("填充颜色要写成 #rrggbb（例如 #ffffff），不能是"),
              .setting_file_size =
                  as("文件大小上限要写成字节数，或者带 K、M 的数字（例如 2M），最多 1G，"
                     "不能是"),
              .setting_count = as("图片张数上限要在 0 到 100000 之间，不能是"),
              .setting_names =
                  as("文件命名只能是 design（默认）、ozon 或 shopee，不能是"),
              .setting_on_off = as("这项设置只能是 on 或 off，不能是"),
              .setting_unknown = as("没有这项图片设置："),
              .low_resolution = as(" 分辨率太低，已保存，但店铺可能显示模糊"
                                   "或不收，最好换一张更大的原图："),
              .over_file_size =
                  as(" 降到最低画质 60 仍超过文件大小上限，已按最低画质保存"),
              .caption_shortened = as(" 图片太小，水印文字放不下，只画了开头一部分"),
              .copied_intro = as(" 与 "),
              .copied_outro = as(" 是同一张图片，直接复制，没有再下载"),
          },
  };
}

// The converter for the UTF-8 table. It copies, since the table owns its strings and must not
// depend on how long the text behind the view lives, which matters for the value
// `BrowserMissingAdvice()` hands over. Its signature has to match the pointer type that
// `MakeTexts` takes.
std::string AsItIs(std::string_view utf8) { return std::string(utf8); }

}  // namespace

// The language lets one thread initialise a function's static while others arriving meanwhile
// wait, and the table is constant afterwards, so readers need no lock. If building it throws, for
// instance for lack of memory, the next call tries again. The reference stays good until the
// program's statics are destroyed, so code running in another static's destructor should not count
// on it.
const Texts& UserTexts() {
  static const Texts texts = MakeTexts(&AsItIs);
  return texts;
}

// A separate object from the UTF-8 table, converted once on the first call, so a run that never
// asks for it pays nothing for the conversion. Both functions return the same type, and the
// compiler cannot tell the encodings apart: pieces of the two tables joined in one line would
// compile and come out garbled. Lengths differ as well, as a common Chinese character takes three
// bytes in UTF-8 and two in GBK, so a byte count taken from one table does not hold for the other.
const Texts& GbkTexts() {
  static const Texts texts = MakeTexts(&text::Utf8ToAnsi);
  return texts;
}

}  // namespace harvest
