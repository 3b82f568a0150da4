// app/caption_dialog.h: Settings > 水印设置…, where the seller sets the caption (text,
// colour, position, opacity, size, logo), the kinds of picture that carry it and the
// shop preset the pictures are made for with its values (which only 自定义 lets the
// seller change; the other presets show theirs greyed), and sees them at once on
// three sample pictures: an 800 x 800 main picture, a 220 x 220 SKU thumbnail and a
// 750 x 1800 description picture, each shaped and captioned by the same code that
// makes the pictures, labelled with the size they come out in. Characters no installed
// font can draw, and a logo that cannot be read, are named under the previews.
//
// Controls, by object name: captionText, captionColour (opens the colour chooser),
// captionPosition, captionOpacity, captionSize, captionLogo (the logo's path, read
// only), logoChoose, logoClear, picturePreset, captionOnMain, captionOnSku,
// captionOnDesc; the preset's values: fitWidth, fitHeight (0 for no fit), fitOnMain,
// fitOnSku, fitOnDesc, descMaxWidth (0 for none), padColour (opens the colour
// chooser), maxFileSize (KiB, 0 for none), maxMain, maxSku, maxDesc (0 for all);
// captionProblem, preview800, preview220, preview1800 with their sizes under them in
// preview800Size, preview220Size, preview1800Size, and the dialog's OK and Cancel
// buttons. Window thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harvest/caption_settings.h"
#include "harvest/picture_settings.h"
#include "imaging/raster.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace app {

class CaptionDialog : public QDialog {
  Q_OBJECT

 public:
  // `choose_logo` asks for a PNG and gives its path, or an empty text when cancelled.
  CaptionDialog(const harvest::CaptionSettings& settings,
                const harvest::PictureSettings& pictures,
                std::function<QString(QWidget* owner)> choose_logo,
                QWidget* parent = nullptr);
  ~CaptionDialog() override;

  // What the controls say now.
  harvest::CaptionSettings Settings() const;
  // The picture settings as the controls say: a preset picked in the drop-down sets
  // its values (and unticks the main pictures' box, which the seller may tick again),
  // the boxes say which kinds carry the caption; under 自定义 the value fields say the
  // rest, starting from the values of the preset shown before.
  harvest::PictureSettings Pictures() const;
  // The colour chooser's answer, as a click on captionColour gives it.
  void SetColour(const QColor& colour);
  // The colour chooser's answer, as a click on padColour gives it (under 自定义).
  void SetPadColour(const QColor& colour);

 private:
  void UpdatePreview();
  void ChoosePreset(int index);
  void ShowColour();
  // The value fields from `pictures`, editable under 自定义 only.
  void ShowPictureValues(const harvest::PictureSettings& pictures);

  std::function<QString(QWidget*)> choose_logo_;
  harvest::CaptionSettings settings_;
  harvest::PictureSettings pictures_;
  // The logo as last read, for its path; null when there is none or it failed.
  std::string logo_path_;
  std::shared_ptr<const imaging::Raster> logo_picture_;
  QString logo_problem_;

  QLineEdit* text_ = nullptr;
  QPushButton* colour_ = nullptr;
  QComboBox* position_ = nullptr;
  QSpinBox* opacity_ = nullptr;
  QSpinBox* size_ = nullptr;
  QLineEdit* logo_ = nullptr;
  QComboBox* preset_ = nullptr;
  QComboBox* names_ = nullptr;  // in the order of harvest::NameScheme
  QCheckBox* sku_by_value_ = nullptr;
  QCheckBox* caption_on_[3] = {};  // by sample: main, SKU, description
  QSpinBox* fit_width_ = nullptr;
  QSpinBox* fit_height_ = nullptr;
  QCheckBox* fit_on_[3] = {};
  QSpinBox* desc_max_width_ = nullptr;
  QPushButton* pad_ = nullptr;
  QSpinBox* max_file_kib_ = nullptr;
  QSpinBox* max_count_[3] = {};
  std::vector<QWidget*> value_fields_;  // all of the above since fit_width_
  QLabel* problem_ = nullptr;
  QLabel* previews_[3] = {};
  QLabel* preview_sizes_[3] = {};
};

}  // namespace app
