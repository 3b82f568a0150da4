#include "harvest/browser_advice.h"

namespace harvest {

// Windows' browsers are Edge, which every Windows 10 and 11 has, and Chrome: either
// reads today's product pages.
std::string BrowserMissingAdvice() {
  return "没有找到浏览器：新版商品页要通过 Microsoft Edge 或 Google Chrome 读取，"
         "才能得到 SKU 图和描述图。请安装其中一个（Windows 10 和 11 自带 Edge），"
         "再运行一次；这次商品页改用普通方式读取，只有主图。";
}

}  // namespace harvest
