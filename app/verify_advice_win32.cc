#include "app/verify_advice.h"

namespace app {

// browser::FindWindowsBrowser looks for Edge, then Chrome, below Program Files and the
// user's local application data, then in the App Paths the installers register.
const char* NoBrowserAdvice() {
  return "请安装 Microsoft Edge 或 Google Chrome（Windows 10 和 11 自带 Edge），"
         "Velmar 在 Program Files、用户的 AppData\\Local "
         "和系统登记的程序路径中找它们。";
}

}  // namespace app
