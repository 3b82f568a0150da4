// harvest/save_room.h: whether the save folder's file system still has the run's room
// for another picture. Once it has not, the whole run stops storing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/system_path.h"

namespace harvest {

// Asks the file system of `save_folder` for its free bytes. False once fewer than
// `min_free_bytes` are free, and from then on for every caller sharing `out_of_room`,
// which it sets; a folder whose room cannot be asked is not held back. Any thread.
bool RoomLeft(const base::SystemPath& save_folder, std::uint64_t min_free_bytes,
              std::atomic<bool>& out_of_room);

// The cause a product ends with once the room has run out.
std::string OutOfRoomCause(const base::SystemPath& save_folder,
                           std::uint64_t min_free_bytes);

}  // namespace harvest
