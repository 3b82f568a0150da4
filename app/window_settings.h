// app/window_settings.h: what the window remembers between starts: the folder the user
// chose for Settings > Save folder, and Settings > read pages through the browser. Kept by QSettings in an INI file of the
// application's own, ~/.config/velmar/velmar.conf ($XDG_CONFIG_HOME when set).
// Window thread only.
#pragma once

#include <QString>

namespace app {

// The running user's settings file, one file per system: on Linux
// $XDG_CONFIG_HOME/velmar/velmar.conf (~/.config when unset); on Windows
// velmar\velmar.ini in the user's roaming application data (%APPDATA%). Reads the
// environment at the call.
QString DefaultSettingsFile();

// Qt's widgets keep state of their own in the user's settings (the file dialog its
// history and last folder, in ~/.config/QtProject.conf). Sends those into the folder of
// `settings_file` instead, so that all Velmar writes lies in one folder of its own.
// Call before the first dialog; affects every QSettings of the user scope made later.
void KeepQtSettingsBeside(const QString& settings_file);

class WindowSettings {
 public:
  explicit WindowSettings(QString file);

  // The folder as the chooser gave it (no trailing separator; "/" for the root);
  // empty when none is remembered.
  QString ChosenSaveFolder() const;
  // Written to the file at once; an empty folder forgets the choice. A file that
  // cannot be written is passed over: the choice then lasts until the window ends.
  void SetChosenSaveFolder(const QString& folder);

  // Whether runs read today's pages through the browser as well; true until the user
  // turns it off. Written at once, as the folder is.
  bool ReadsThroughBrowser() const;
  void SetReadsThroughBrowser(bool on);

 private:
  QString file_;
};

}  // namespace app
