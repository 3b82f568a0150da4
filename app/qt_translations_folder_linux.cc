/*
 * Asks Qt at run time where its translations lie.
 */
#include <QLibraryInfo>

#include "app/qt_translations.h"

namespace app {

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

}  // namespace app
