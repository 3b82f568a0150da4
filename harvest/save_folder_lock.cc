/*
 * Takes the run's lock on a save folder and sorts a failure into "busy" or "anything else".
 */
#include "harvest/save_folder_lock.h"

#include "base/ensure_folder.h"

namespace harvest {

base::Result<std::shared_ptr<base::FileLock>> LockSaveFolder(
    const base::SystemPath& save_folder) {
  (void)base::EnsureFolder(save_folder.native());
  base::Result<base::FileLock> lock =
      base::FileLock::TryLock((save_folder + kRunLockName).native());
  // Shared ownership keeps the lock held until its last holder lets go.
  if (lock) return std::make_shared<base::FileLock>(std::move(*lock));
  if (lock.error().code == base::ErrorCode::kBusy)
    return base::Fail(base::ErrorCode::kBusy,
                      "another run is harvesting into " + save_folder.ToUtf8());
  // The code becomes kIo whatever it was, with FileLock's own detail kept behind the prefix.
  base::Error error = lock.error();
  error.code = base::ErrorCode::kIo;
  error.detail = "cannot lock the save folder: " + error.detail;
  return std::unexpected(std::move(error));
}

}  // namespace harvest
