#include "harvest/browser_advice.h"

namespace harvest {

// Debian's chromium package is the browser the reading starts.
std::string BrowserMissingAdvice() {
  return "未找到浏览器（chromium），商品页改用普通方式读取：新版商品页的 SKU 图和"
         "描述图可能读不到。安装 chromium 后再运行一次即可。";
}

}  // namespace harvest
