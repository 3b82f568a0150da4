// app/qt_translations.h: Qt's own texts (the folder chooser, the message boxes'
// buttons) in the window's language, Simplified Chinese, whatever the user's locale.
#pragma once

#include <QString>

class QCoreApplication;

namespace app {

// Installs Qt's Chinese translations (Debian's qt6-translations-l10n) into
// `application`, which owns them from then on. Returns false, and Qt speaks English,
// when they are not installed. Window thread, once.
bool LoadQtTranslations(QCoreApplication& application);

// The folder of Qt's .qm files, one file per system: Qt's own (Debian's
// /usr/share/qt6/translations) on Linux; on Windows "translations" beside the
// executable, where the installer puts them.
QString QtTranslationsFolder();

}  // namespace app
