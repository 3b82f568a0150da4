#include <QFile>
#include <QStandardPaths>

#include "app/window_settings.h"
#include "harvest/conf_file.h"

namespace app {

QString DefaultSettingsFile() {
  // The command line finds the file the same way, without Qt.
  if (const std::string path = harvest::DefaultSettingsPath(); !path.empty())
    return QFile::decodeName(path.c_str());
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/velmar/velmar.conf";
}

}  // namespace app
