// harvest/settings.h: the maker's and the marketplace's addresses and the caption that
// goes onto every picture. Constants of the build, kept in this one place.
#pragma once

#include <string>
#include <string_view>

namespace harvest {

// The maker's home page, opened from the window's banner.
inline constexpr std::string_view kMakerHomeUrl = "http://www.velmar.example/";
// The marketplace's home page, opened from the window's Web menu.
inline constexpr std::string_view kMarketplaceUrl = "https://www.aliexpress.com/";
// The maker's contact number, shown in the window title and the caption.
inline constexpr std::string_view kMakerContact = "0000-0000";

// The caption stamped onto every picture: "官网：", the maker's web address,
// "/QQ微信:" and the contact number. Any thread.
const std::string& CaptionText();

}  // namespace harvest
