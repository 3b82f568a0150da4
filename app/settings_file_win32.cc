// <windows.h> first: the shell's header builds on its types.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <QDir>

#include "app/window_settings.h"
#include "base/known_folder.h"

namespace app {

// Roaming application data, as Windows programs keep their settings: it follows the
// user to other machines of a domain. Qt's own locations would give the local one.
// Beside the job list (harvest::DefaultPlaces), which lies there too.
QString DefaultSettingsFile() {
  QString folder = QDir::fromNativeSeparators(
      QString::fromStdWString(base::KnownFolderPath(FOLDERID_RoamingAppData)));
  if (folder.isEmpty()) folder = QDir::homePath();
  return folder + "/velmar/velmar.ini";
}

}  // namespace app
