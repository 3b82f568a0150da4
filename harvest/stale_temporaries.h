// harvest/stale_temporaries.h: the temporary files a killed run left behind.
#pragma once

#include "base/system_path.h"

namespace harvest {

// Removes, from every folder directly inside `save_folder` (each product's), the
// regular files whose names are temporary names this program makes
// (base::IsTemporaryName) and whose process has ended; nothing else is touched, a
// temporary of a process still running (another run, or this one) stays, and a folder
// that cannot be read is passed over. `save_folder` ends in "/". Run before any product
// of the run starts.
void RemoveStaleTemporaries(const base::SystemPath& save_folder);

}  // namespace harvest
