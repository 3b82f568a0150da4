/*
 * Loads the qtbase_zh_CN catalogue into a translator parented to the application, which keeps it
 * alive while installed.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QTranslator>

namespace app {

bool LoadQtTranslations(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  if (!translator->load("qtbase_zh_CN", QtTranslationsFolder())) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace app
