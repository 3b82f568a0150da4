// browser/own_profile.h: the profile folder of a browser that runs as another user
// (as it does when this program runs as root): made for one browser, removed with it,
// and never shared with a later run.
#pragma once

#include <string>

#include "base/result.h"
#include "browser/child_process.h"

namespace browser {

// Makes a fresh folder under /tmp that only `owner` may enter and returns its path.
// Fails with kIo. Folders an earlier run left behind (it was killed before it could
// remove its own) are removed first: those of `owner` whose browser lock names a
// process that no longer exists, and those without a lock untouched for ten minutes.
base::Result<std::string> MakeOwnProfile(const Identity& owner);

}  // namespace browser
