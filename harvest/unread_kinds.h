// harvest/unread_kinds.h: the cause of a product whose page, as read, does not carry a
// kind of picture its line's mode asks for (the client-rendered shell read without the
// site API's answer). FailureCause puts it into words for the seller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "harvest/run_events.h"

namespace harvest {

// The reason when no browser read the page: none in the run, or none usable.
inline constexpr char kNeedsBrowser[] = "the page needs the browser";
// Between the kinds and the reason in UnreadKindsCause.
inline constexpr char kUnreadKindsMarker[] = " pictures not read: ";

// "sku and desc pictures not read: " + `reason`, the kinds in the order given.
std::string UnreadKindsCause(const std::vector<PictureKind>& kinds,
                             std::string_view reason);

}  // namespace harvest
