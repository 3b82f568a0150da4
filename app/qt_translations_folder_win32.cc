#include <QCoreApplication>

#include "app/qt_translations.h"

namespace app {

// Qt is linked into the program, so its own translations folder would be the build
// machine's; the files travel with the program instead.
QString QtTranslationsFolder() {
  return QCoreApplication::applicationDirPath() + "/translations";
}

}  // namespace app
