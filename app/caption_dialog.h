// app/caption_dialog.h: Settings > 水印设置…, where the seller sets the caption that
// goes onto every picture (text, colour, position, opacity, size, logo) and sees it at
// once on three sample pictures: an 800 x 800 main picture, a 220 x 220 SKU thumbnail
// and a 750 x 1800 description picture, drawn by the same code that stamps the
// pictures. Characters no installed font can draw, and a logo that cannot be read, are
// named under the previews.
//
// Controls, by object name: captionText, captionColour (opens the colour chooser),
// captionPosition, captionOpacity, captionSize, captionLogo (the logo's path, read
// only), logoChoose, logoClear, captionProblem, preview800, preview220, preview1800,
// and the dialog's OK and Cancel buttons. Window thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "harvest/caption_settings.h"
#include "imaging/raster.h"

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
                std::function<QString(QWidget* owner)> choose_logo,
                QWidget* parent = nullptr);
  ~CaptionDialog() override;

  // What the controls say now.
  harvest::CaptionSettings Settings() const;
  // The colour chooser's answer, as a click on captionColour gives it.
  void SetColour(const QColor& colour);

 private:
  void UpdatePreview();
  void ShowColour();

  std::function<QString(QWidget*)> choose_logo_;
  harvest::CaptionSettings settings_;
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
  QLabel* problem_ = nullptr;
  QLabel* previews_[3] = {};
};

}  // namespace app
