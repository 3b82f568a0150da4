// harvest/browser_advice.h: what the log tells the user when no browser could be found
// to read today's product pages, which names the browser of the user's system: one
// file per system.
#pragma once

#include <string>

namespace harvest {

// The advice as UTF-8 text, as UserTexts holds it. Any thread.
std::string BrowserMissingAdvice();

}  // namespace harvest
