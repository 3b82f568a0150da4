// app/verify_advice.h: which browser the seller installs to pass a robot check from the
// window, and where Velmar looks for it: one file per system.
#pragma once

namespace app {

// One sentence, UTF-8.
const char* NoBrowserAdvice();

}  // namespace app
