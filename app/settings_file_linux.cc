#include <QStandardPaths>

#include "app/window_settings.h"

namespace app {

QString DefaultSettingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/velmar/velmar.conf";
}

}  // namespace app
