#include "app/verify_advice.h"

namespace app {

// browser::FindBrowser looks for a program named chromium in PATH, nothing else.
const char* NoBrowserAdvice() {
  return "请安装 Chromium（Debian、Ubuntu 上是 chromium 软件包），Velmar 在程序搜索路径"
         "（PATH）中找名为 chromium 的程序。";
}

}  // namespace app
