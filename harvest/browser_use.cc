/*
 * Maps the browser setting to its name and back, and decides from it whether a page is fetched
 * plainly and whether it is then loaded in the browser.
 */
#include "harvest/browser_use.h"

namespace harvest {

std::string_view BrowserUseName(BrowserUse use) {
  switch (use) {
    case BrowserUse::kAuto: return "auto";
    case BrowserUse::kNever: return "never";
    case BrowserUse::kAlways: return "always";
    case BrowserUse::kVisible: return "visible";
  }
  return "auto";
}

std::optional<BrowserUse> ParseBrowserUse(std::string_view name) {
  // Compares against BrowserUseName, so the two directions agree; a new value missing from this
  // list would have a name that does not parse.
  for (BrowserUse use :
       {BrowserUse::kAuto, BrowserUse::kNever, BrowserUse::kAlways, BrowserUse::kVisible}) {
    if (name == BrowserUseName(use)) return use;
  }
  return std::nullopt;
}

bool FetchPlainFirst(BrowserUse use) { return use != BrowserUse::kAlways; }

bool LoadInBrowser(BrowserUse use, PlainPage plain) {
  switch (use) {
    case BrowserUse::kNever: return false;
    case BrowserUse::kAlways: return true;
    case BrowserUse::kAuto:
    case BrowserUse::kVisible: return plain == PlainPage::kShell || plain == PlainPage::kBlocked;
  }
  return false;
}

}  // namespace harvest
