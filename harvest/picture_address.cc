/*
 * Turns the text of a picture address into the plain ASCII address of the original picture, and
 * tests whether an address is an absolute web address. PictureAddress completes before it cuts, so
 * blanks behind ".jpg" are gone when the cut looks for the end. The functions share no state and
 * return strings of their own.
 */
#include "harvest/picture_address.h"

#include <array>

#include "text/ascii_case.h"

namespace harvest {
namespace {

// The cast matters where char is signed: 0xE4 would be negative and pass for a blank. A NUL is no
// blank and ends up as "%00".
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string CompleteAddress(std::string_view address) {
  address = Trimmed(address);
  std::string out;
  out.reserve(address.size() + 8);
  if (address.starts_with("//")) out = "https:";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    // 0xE4 gives "%E4". A '%' is printable and copied, so "%20" is not encoded twice.
    if (byte <= 0x20 || byte >= 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string OriginalPictureAddress(std::string_view address) {
  static constexpr std::array<std::string_view, 5> kEndings = {".jpg", ".jpeg", ".png",
                                                               ".webp", ".gif"};
  for (std::size_t dot = address.find('.'); dot != std::string_view::npos;
       dot = address.find('.', dot + 1)) {
    for (std::string_view ending : kEndings) {
      const std::size_t end = dot + ending.size();
      if (end > address.size() ||
          !text::EqualsIgnoringAsciiCase(address.substr(dot, ending.size()), ending)) {
        continue;
      }
      // In "a.jpgx/b.png_80x80.png" the 'x' rules out ".jpg", and the search moves on to ".png".
      if (end == address.size() || address[end] == '_') {
        return std::string(address.substr(0, end));
      }
    }
  }
  return std::string(address);
}

std::string PictureAddress(std::string_view address) {
  return OriginalPictureAddress(CompleteAddress(address));
}

bool IsWebAddress(std::string_view address) {
  for (std::string_view scheme :
       {std::string_view("http://"), std::string_view("https://")}) {
    // The size check comes first, so the byte behind the scheme exists when it is read.
    if (address.size() > scheme.size() &&
        text::EqualsIgnoringAsciiCase(address.substr(0, scheme.size()), scheme) &&
        address[scheme.size()] != '/') {
      return true;
    }
  }
  return false;
}

}  // namespace harvest
