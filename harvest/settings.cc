#include "harvest/settings.h"

#include "harvest/texts.h"

namespace harvest {
namespace {

// The home page as a caption shows it: without the scheme and the closing slash.
std::string_view BareAddress(std::string_view url) {
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

}  // namespace

const std::string& CaptionText() {
  static const std::string caption =
      UserTexts().caption_label + std::string(BareAddress(kMakerHomeUrl)) +
      UserTexts().caption_contact_label + std::string(kMakerContact);
  return caption;
}

}  // namespace harvest
