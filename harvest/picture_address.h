// harvest/picture_address.h: how the addresses that today's pages name become the
// addresses to fetch. The marketplace serves every picture under its original's name
// with thumbnail and format suffixes behind it, and writes many addresses without a
// scheme.
#pragma once

#include <string>
#include <string_view>

namespace harvest {

// `address` without the blanks (bytes 0x01..0x20) around it, "//host/..." completed to
// "https://host/...", and every byte outside printable ASCII (controls, space, DEL and
// 0x80..0xFF) percent-encoded as a browser sends it, so the result is plain ASCII and
// reads the same as GBK and as UTF-8. Any other form is kept as it stands.
std::string CompleteAddress(std::string_view address);

// The original behind a thumbnail or format address: `address` cut right behind the
// first ".jpg", ".jpeg", ".png", ".webp" or ".gif" (ASCII case ignored) that is followed
// by "_" or by the end, so ".../kf/Hab.jpg_640x640.jpg_.webp" gives ".../kf/Hab.jpg"
// and an id holding dots ("HTB1.DiLM.jpg") is kept whole. An address without such an
// ending is returned unchanged.
std::string OriginalPictureAddress(std::string_view address);

// OriginalPictureAddress of CompleteAddress: a picture address from a page as it is to
// be fetched.
std::string PictureAddress(std::string_view address);

// True when `address` begins with "http://" or "https://" (ASCII case ignored) and has
// a host behind it: the only addresses a reader of today's pages hands on.
bool IsWebAddress(std::string_view address);

}  // namespace harvest
