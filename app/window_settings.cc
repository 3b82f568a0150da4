#include "app/window_settings.h"

#include <QFileInfo>
#include <QSettings>
#include <utility>

namespace app {
namespace {

constexpr char kSaveFolderKey[] = "save_folder";
constexpr char kBrowserKey[] = "read_through_browser";

}  // namespace

void KeepQtSettingsBeside(const QString& settings_file) {
  // Qt's widgets ask for QSettings(UserScope, "QtProject"), in the native format, whose
  // user files lie in this one folder.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QFileInfo(settings_file).absolutePath());
}

WindowSettings::WindowSettings(QString file) : file_(std::move(file)) {}

QString WindowSettings::ChosenSaveFolder() const {
  return QSettings(file_, QSettings::IniFormat).value(kSaveFolderKey).toString();
}

void WindowSettings::SetChosenSaveFolder(const QString& folder) {
  QSettings settings(file_, QSettings::IniFormat);
  if (folder.isEmpty()) {
    settings.remove(kSaveFolderKey);
  } else {
    settings.setValue(kSaveFolderKey, folder);
  }
  settings.sync();
}

bool WindowSettings::ReadsThroughBrowser() const {
  return QSettings(file_, QSettings::IniFormat).value(kBrowserKey, true).toBool();
}

void WindowSettings::SetReadsThroughBrowser(bool on) {
  QSettings settings(file_, QSettings::IniFormat);
  settings.setValue(kBrowserKey, on);
  settings.sync();
}

}  // namespace app
