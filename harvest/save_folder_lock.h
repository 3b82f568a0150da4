// harvest/save_folder_lock.h: one run per save folder at a time. A run holds a lock on
// a small hidden file in the save folder from its start to its end; the system lets it
// go when the process dies, so a killed run never blocks the next one.
#pragma once

#include <memory>

#include "base/file_lock.h"
#include "base/result.h"
#include "base/system_path.h"

namespace harvest {

// The lock file's name inside the save folder.
inline constexpr char kRunLockName[] = ".velmar-run.lock";

// Makes the save folder (ending in "/") when missing and takes its lock. Fails with
// kBusy, the detail "another run is harvesting into <folder>", while another run (of
// this process or another) holds it, and with kIo, the detail "cannot lock the save
// folder: " and FileLock's cause, when the lock cannot be taken for any other reason:
// a run never goes on unguarded beside another.
base::Result<std::shared_ptr<base::FileLock>> LockSaveFolder(
    const base::SystemPath& save_folder);

}  // namespace harvest
