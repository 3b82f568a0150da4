/*
 * Keeps the window's choices in one INI file and holds nothing but its path: getters and setters
 * open the file anew, so a value set through one object is there for the next reader. Single
 * choices go through QSettings both ways, under keys outside any group. The caption and picture
 * groups are written by QSettings too, through WriteGroup, but read back by the harvest code's own
 * reader, through Conf. Setters end in sync(), so the write is attempted before they return.
 */
#include "app/window_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <map>
#include <string>
#include <utility>

#include "app/path_text.h"
#include "harvest/conf_file.h"
#include "harvest/harvest_target.h"

namespace app {
namespace {

// Earlier starts left these names in the file: after a rename, the choice remembered under the old
// name is no longer found and its default applies.
constexpr char kSaveFolderKey[] = "save_folder";
constexpr char kBrowserKey[] = "read_through_browser";
constexpr char kLegacyKey[] = "legacy_reading";
constexpr char kTargetKey[] = "harvest_target";
constexpr char kCaptionGroup[] = "caption";
constexpr char kPicturesGroup[] = "pictures";

// The file read the way velmar-harvest reads it, so that both stamp the same.
base::Result<std::map<std::string, harvest::ConfEntry>> Conf(const QString& file) {
  return harvest::ReadConfEntries(NativePath(file));
}

// `values` (UTF-8) as the keys of `group`, written at once.
void WriteGroup(const QString& file, const char* group,
                const std::map<std::string, std::string>& values) {
  QSettings settings(file, QSettings::IniFormat);
  settings.beginGroup(group);
  // setValue replaces only the key it names, so keys of the group that are not in `values` stay in
  // the file.
  for (const auto& [key, value] : values) {
    settings.setValue(QString::fromStdString(key),
                      QString::fromUtf8(value.data(), value.size()));
  }
  settings.endGroup();
  settings.sync();
}

}  // namespace

// For /home/a/.config/velmar/velmar.conf the folder is /home/a/.config/velmar. The path belongs to
// QSettings as a whole, not to one object.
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
  // Removing the key leaves the file as if no folder had been chosen, rather than storing an empty
  // one.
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

bool WindowSettings::ReadsLegacy() const {
  return QSettings(file_, QSettings::IniFormat).value(kLegacyKey, false).toBool();
}

void WindowSettings::SetReadsLegacy(bool on) {
  QSettings settings(file_, QSettings::IniFormat);
  settings.setValue(kLegacyKey, on);
  settings.sync();
}

harvest::HarvestTarget WindowSettings::Target() const {
  const QString name =
      QSettings(file_, QSettings::IniFormat).value(kTargetKey).toString();
  // A name ModeFromName does not know, after a hand edit for example, falls back to the main
  // pictures instead of failing.
  return harvest::ModeFromName(name.toStdString())
      .value_or(harvest::HarvestTarget::kMain);
}

void WindowSettings::SetTarget(harvest::HarvestTarget target) {
  QSettings settings(file_, QSettings::IniFormat);
  // Stored as text that Target() turns back, so ModeName and ModeFromName must stay inverses.
  settings.setValue(kTargetKey, harvest::ModeName(target));
  settings.sync();
}

harvest::KeptCaptionSettings WindowSettings::Caption() const {
  base::Result<std::map<std::string, harvest::ConfEntry>> conf = Conf(file_);
  // The read error is dropped here: the defaults come back with nothing listed as a problem.
  if (!conf) return {harvest::DefaultCaptionSettings(), {}};
  return harvest::CaptionSettingsKeeping(*conf);
}

void WindowSettings::SetCaption(const harvest::CaptionSettings& caption) {
  WriteGroup(file_, kCaptionGroup, harvest::CaptionSettingValues(caption));
}

harvest::KeptPictureSettings WindowSettings::Pictures() const {
  base::Result<std::map<std::string, harvest::ConfEntry>> conf = Conf(file_);
  if (!conf) return {};
  return harvest::PictureSettingsKeeping(*conf);
}

void WindowSettings::SetPictures(const harvest::PictureSettings& pictures) {
  WriteGroup(file_, kPicturesGroup, harvest::PictureSettingValues(pictures));
}

}  // namespace app
