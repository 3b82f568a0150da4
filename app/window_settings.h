// app/window_settings.h: what the window remembers between starts: the folder the user
// chose for Settings > Save folder, Settings > read pages through the browser, the
// legacy reading, the harvest target and the caption (whose [caption] group
// velmar-harvest reads too, harvest/caption_settings.h). Kept by QSettings in an INI
// file of the application's own, ~/.config/velmar/velmar.conf ($XDG_CONFIG_HOME when
// set). Window thread only.
#pragma once

#include <QString>
#include <optional>

#include "base/result.h"
#include "harvest/caption_settings.h"
#include "harvest/harvest_target.h"
#include "harvest/picture_settings.h"

namespace app {

// The running user's settings file, one file per system: on Linux
// $XDG_CONFIG_HOME/velmar/velmar.conf (~/.config when unset); on Windows
// velmar\velmar.ini in the user's roaming application data (%APPDATA%): the file the
// command line reads as its defaults (harvest::DefaultSettingsPath). Reads the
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

  // Whether runs read the legacy way (pre-2019 pages, the design's caption); false
  // until the user turns it on.
  bool ReadsLegacy() const;
  void SetReadsLegacy(bool on);

  // The harvest target of the last run; main pictures when none is remembered.
  harvest::HarvestTarget Target() const;
  void SetTarget(harvest::HarvestTarget target);

  // The caption the current reading stamps: the file's [caption] values over the
  // defaults, as harvest::CaptionSettingsKeeping reads them: a value out of range or a
  // logo that cannot be read (a hand-edited file, a logo moved away) costs only its own
  // setting and is named in the problems. A file that cannot be read gives the
  // defaults. Written at once by SetCaption.
  harvest::KeptCaptionSettings Caption() const;
  void SetCaption(const harvest::CaptionSettings& caption);

  // How the current reading makes the pictures for a shop: the file's [pictures]
  // values (harvest/picture_settings.h), which velmar-harvest reads too, kept as
  // Caption keeps them (harvest::PictureSettingsKeeping); written at once by
  // SetPictures.
  harvest::KeptPictureSettings Pictures() const;
  void SetPictures(const harvest::PictureSettings& pictures);

 private:
  QString file_;
};

}  // namespace app
