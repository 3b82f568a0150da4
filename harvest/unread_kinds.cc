/*
 * Builds the cause by joining the kinds' names; with no kinds it starts at the marker's leading
 * space.
 */
#include "harvest/unread_kinds.h"

namespace harvest {

std::string UnreadKindsCause(const std::vector<PictureKind>& kinds,
                             std::string_view reason) {
  std::string cause;
  for (const PictureKind kind : kinds)
    cause += (cause.empty() ? "" : " and ") + std::string(KindName(kind));
  return cause + kUnreadKindsMarker + std::string(reason);
}

}  // namespace harvest
