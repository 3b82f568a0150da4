// app/qt_translations.h: Qt's own texts (the folder chooser, the message boxes'
// buttons) in the window's language, Simplified Chinese, whatever the user's locale.
#pragma once

class QCoreApplication;

namespace app {

// Installs Qt's Chinese translations (Debian's qt6-translations-l10n) into
// `application`, which owns them from then on. Returns false, and Qt speaks English,
// when they are not installed. Window thread, once.
bool LoadQtTranslations(QCoreApplication& application);

}  // namespace app
