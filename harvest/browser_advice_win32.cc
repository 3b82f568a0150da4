#include "harvest/browser_advice.h"

namespace harvest {

// Windows' browsers are Edge, which every Windows 10 and 11 has, and Chrome; this build
// does not start either yet, so installing one would not help.
std::string BrowserMissingAdvice() {
  return "这个 Windows 版还不能通过浏览器（Microsoft Edge 或 Google Chrome）读取商品页，"
         "商品页改用普通方式读取：新版商品页的 SKU 图和描述图可能读不到。";
}

}  // namespace harvest
