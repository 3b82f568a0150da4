#include <QFile>
#include <QStandardPaths>

#include "app/path_text.h"
#include "app/window_settings.h"
#include "harvest/conf_file.h"

namespace app {

QString DefaultSettingsFile() {
  // The command line finds the file the same way, without Qt.
  if (const std::string path = harvest::DefaultSettingsPath(); !path.empty())
    return PathText(path);
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/velmar/velmar.conf";
}

}  // namespace app
