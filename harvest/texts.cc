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
  };
  return texts;
}

}  // namespace harvest
