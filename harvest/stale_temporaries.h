// harvest/stale_temporaries.h: the temporary files a killed run left behind.
#pragma once

#include <string>

#include "harvest/job_list.h"

namespace harvest {

// Removes, from the folder of every product that the prepared `list` names, the
// regular files whose names are temporary names this program makes
// (base::IsTemporaryName) for a process that no longer runs (base::TemporaryOwner,
// base::ProcessAlive); nothing else is touched, and a folder that cannot be read
// is passed over. `save_folder` ends in "/". Run before any product of the run starts.
void RemoveStaleTemporaries(const UrlList& list, const std::string& save_folder);

}  // namespace harvest
