/*
 * Watches the free space under the save folder and words the cause once it runs short.
 */
#include "harvest/save_room.h"

#include "base/free_space.h"
#include "base/result.h"

namespace harvest {

bool RoomLeft(const base::SystemPath& save_folder, std::uint64_t min_free_bytes,
              std::atomic<bool>& out_of_room) {
  if (out_of_room.load()) return false;
  const base::Result<std::uint64_t> free = base::FreeBytes(save_folder.native());
  // Exactly min_free_bytes is still enough.
  if (!free || *free >= min_free_bytes) return true;
  out_of_room.store(true);
  return false;
}

std::string OutOfRoomCause(const base::SystemPath& save_folder,
                           std::uint64_t min_free_bytes) {
  // Shifting by 20 turns bytes into whole MiB: 209715200 gives 200.
  return "stopped: less than " + std::to_string(min_free_bytes >> 20) +
         " MiB free on the file system of " + save_folder.ToUtf8();
}

}  // namespace harvest
