/*
 * Edits a caption and a set of picture rules in one form and redraws three sample pictures as the
 * controls change. The constructor fills the controls from two settings objects, connects their
 * signals and then draws once. Settings() and Pictures() start from the kept copies settings_ and
 * pictures_ and lay the control values over them, so a field without a control passes through
 * unchanged. UpdatePreview() is where the signals meet: it is not told what changed but reads both
 * getters afresh. Choosing a preset runs the other way, from settings to controls, with the
 * signals that would redraw blocked until the fields agree.
 */
#include "app/caption_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <utility>

#include "app/path_text.h"
#include "app/window_texts.h"
#include "imaging/capped_jpeg.h"
#include "imaging/caption_style.h"
#include "imaging/picture_shape.h"
#include "imaging/synthetic_photo.h"

namespace app {
namespace {

// The length is passed along, so a NUL byte inside the text does not end the conversion early.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One row for each kind of picture: the size of its sample, the text of its size label with places
// for width and height, and the object names of its controls. kind_label is used three times, on
// the caption box, on the fit box and beside the count field.
struct Sample {
  int width, height;
  const char* label;
  const char* name;
  harvest::PictureKind kind;
  const char* kind_label;
  const char* box_name;
  const char* fit_on_name;
  const char* max_name;
};
// The row number is the index into caption_on_, fit_on_, max_count_, previews_ and preview_sizes_
// alike. ChoosePreset() also counts on row 0 being the main picture, so a reordering has to take
// that into account.
constexpr Sample kSamples[] = {
    {800, 800, kPreviewMain, "preview800", harvest::PictureKind::kMain, kCaptionOnMain,
     "captionOnMain", "fitOnMain", "maxMain"},
    {220, 220, kPreviewSku, "preview220", harvest::PictureKind::kSku, kCaptionOnSku,
     "captionOnSku", "fitOnSku", "maxSku"},
    {750, 1800, kPreviewDescription, "preview1800", harvest::PictureKind::kDesc,
     kCaptionOnDesc, "captionOnDesc", "fitOnDesc", "maxDesc"},
};
// Every preview is shown this many pixels high (at 96 DPI), whatever its size.
constexpr int kPreviewHeight = 200;

// Runs parallel to the items the constructor puts in the position drop-down: Settings() turns the
// chosen index back into a position through this table. Changing the order in one place alone
// would save a position other than the one shown.
const imaging::CaptionPosition kPositions[] = {imaging::CaptionPosition::kMiddle,
                                               imaging::CaptionPosition::kTop,
                                               imaging::CaptionPosition::kBottom};

// The QImage borrows the raster's pixels, three bytes each. The row length has to be given because
// QImage otherwise expects rows padded to four bytes: 750 pixels take 2250 bytes, which is no
// multiple of four, and the picture would come out slanted. The width follows the shape, so 750 x
// 1800 at a height of 200 becomes 83 x 200.
QPixmap Drawn(const imaging::Raster& raster, int height) {
  const QImage image(raster.pixels.data(), raster.width, raster.height, raster.width * 3,
                     QImage::Format_RGB888);
  return QPixmap::fromImage(image.scaledToHeight(height, Qt::SmoothTransformation));
}

// A code point above U+FFFF becomes two UTF-16 units, so the result may be longer than one QChar.
QString CodePointText(char32_t code_point) { return QString::fromUcs4(&code_point, 1); }

QColor ToQColor(const imaging::Rgb& colour) {
  return QColor(colour.red, colour.green, colour.blue);
}

// QColor gives each part as 0 to 255, so the casts lose nothing; the alpha is dropped, as Rgb is
// filled from three parts only.
imaging::Rgb FromQColor(const QColor& colour) {
  return {static_cast<unsigned char>(colour.red()),
          static_cast<unsigned char>(colour.green()),
          static_cast<unsigned char>(colour.blue())};
}

// Shows the colour both as an icon and as text in the form #rrggbb, so that the exact value can be
// read from the button.
void ShowSwatch(QPushButton* button, const imaging::Rgb& colour) {
  QPixmap swatch(32, 16);
  swatch.fill(ToQColor(colour));
  button->setIcon(QIcon(swatch));
  button->setText(ToQColor(colour).name());
}

// A whole number of KiB that is not below `bytes`, so that a cap shows as one.
int KibAtLeast(std::uint64_t bytes) { return int((bytes + 1023) / 1024); }

// The range starts at 0 because 0 means "no limit" or "no fit" in these fields. A spin box shows
// its special text in place of its minimum, so `zero_text` appears exactly at 0; with null the
// digit 0 is shown. A value above `most` is cut to it by setValue().
QSpinBox* CountField(QWidget* owner, const char* name, int most, const char* zero_text,
                     const char* suffix = nullptr) {
  auto* field = new QSpinBox(owner);
  field->setObjectName(name);
  field->setRange(0, most);
  if (zero_text != nullptr) field->setSpecialValueText(QString::fromUtf8(zero_text));
  if (suffix != nullptr) field->setSuffix(QString::fromUtf8(suffix));
  return field;
}

}  // namespace

// The order of the parts matters. The controls are made and filled first, the signals connected
// after that, and the previews drawn last, since UpdatePreview() reads nearly every control and
// would meet null pointers if a signal reached it earlier. `choose_logo` may be empty; the button
// then changes nothing.
CaptionDialog::CaptionDialog(const harvest::CaptionSettings& settings,
                             const harvest::PictureSettings& pictures,
                             std::function<QString(QWidget*)> choose_logo,
                             QWidget* parent)
    : QDialog(parent),
      choose_logo_(std::move(choose_logo)),
      settings_(settings),
      pictures_(pictures) {
  setObjectName("captionDialog");
  setWindowTitle(QString::fromUtf8(kCaptionDialogTitle));
  auto* form = new QFormLayout;

  text_ = new QLineEdit(FromUtf8(settings.text), this);
  text_->setObjectName("captionText");
  text_->setPlaceholderText(QString::fromUtf8(kCaptionTextHint));
  // Counted in UTF-16 units, never more than the characters the setting counts.
  text_->setMaxLength(static_cast<int>(harvest::kMaxCaptionCharacters));
  form->addRow(QString::fromUtf8(kCaptionTextLabel), text_);

  colour_ = new QPushButton(this);
  colour_->setObjectName("captionColour");
  form->addRow(QString::fromUtf8(kCaptionColourLabel), colour_);

  position_ = new QComboBox(this);
  position_->setObjectName("captionPosition");
  for (const char* name : {kPositionMiddle, kPositionTop, kPositionBottom})
    position_->addItem(QString::fromUtf8(name));
  // If no entry matches, the drop-down stays on its first item, which it selected when that item
  // was added.
  for (int i = 0; i < 3; ++i) {
    if (kPositions[i] == settings.position) position_->setCurrentIndex(i);
  }
  form->addRow(QString::fromUtf8(kCaptionPositionLabel), position_);

  opacity_ = new QSpinBox(this);
  opacity_->setObjectName("captionOpacity");
  // The range goes in before the value here and for the size below: a new spin box runs from 0 to
  // 99, and setValue() would cut a size of 150 to 99.
  opacity_->setRange(harvest::kMinOpacity, harvest::kMaxOpacity);
  opacity_->setSuffix(" %");
  opacity_->setValue(settings.opacity);
  form->addRow(QString::fromUtf8(kCaptionOpacityLabel), opacity_);

  size_ = new QSpinBox(this);
  size_->setObjectName("captionSize");
  size_->setRange(harvest::kMinSizePercent, harvest::kMaxSizePercent);
  size_->setSingleStep(5);
  size_->setSuffix(" %");
  size_->setValue(settings.size_percent);
  size_->setToolTip(QString::fromUtf8(kCaptionSizeTip));
  form->addRow(QString::fromUtf8(kCaptionSizeLabel), size_);

  logo_ = new QLineEdit(PathText(settings.logo), this);
  logo_->setObjectName("captionLogo");
  // The path changes only through the two buttons, which call UpdatePreview() themselves; that is
  // why this field's textChanged is not connected.
  logo_->setReadOnly(true);
  logo_->setPlaceholderText(QString::fromUtf8(kCaptionNoLogo));
  // Room for a file name beside the two buttons.
  logo_->setMinimumWidth(fontMetrics().averageCharWidth() * 16);
  auto* choose = new QPushButton(QString::fromUtf8(kLogoChoose), this);
  choose->setObjectName("logoChoose");
  auto* clear = new QPushButton(QString::fromUtf8(kLogoClear), this);
  clear->setObjectName("logoClear");
  auto* logo_row = new QHBoxLayout;
  logo_row->addWidget(logo_, 1);
  logo_row->addWidget(choose);
  logo_row->addWidget(clear);
  form->addRow(QString::fromUtf8(kCaptionLogoLabel), logo_row);

  auto* kinds_row = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    caption_on_[i] = new QCheckBox(QString::fromUtf8(kSamples[i].kind_label), this);
    caption_on_[i]->setObjectName(kSamples[i].box_name);
    // CaptionOn() is also what UpdatePreview() asks before it draws, so the box and the preview
    // start out in agreement.
    caption_on_[i]->setChecked(harvest::CaptionOn(pictures, kSamples[i].kind));
    kinds_row->addWidget(caption_on_[i]);
  }
  kinds_row->addStretch(1);
  form->addRow(QString::fromUtf8(kCaptionOnLabel), kinds_row);

  // The preset and its values, beside the caption.
  auto* shop = new QFormLayout;
  preset_ = new QComboBox(this);
  preset_->setObjectName("picturePreset");
  preset_->setToolTip(QString::fromUtf8(kPresetTip));
  // kPresetNames has to follow the order of kPicturePresets, because ChoosePreset() uses the
  // item's index to look up the preset.
  for (std::size_t i = 0; i < std::size(harvest::kPicturePresets); ++i) {
    preset_->addItem(QString::fromUtf8(kPresetNames[i]));
    if (harvest::kPicturePresets[i] == pictures.preset) preset_->setCurrentIndex(int(i));
  }
  shop->addRow(QString::fromUtf8(kPresetLabel), preset_);
  names_ = new QComboBox(this);
  names_->setObjectName("fileNames");
  names_->setToolTip(QString::fromUtf8(kNamesTip));
  for (const char* item : kNamesItems) names_->addItem(QString::fromUtf8(item));
  // The enum's number serves as the item's index and is cast back in Pictures(), so the items must
  // stand in the order of the enum's values.
  names_->setCurrentIndex(static_cast<int>(pictures.naming.scheme));
  shop->addRow(QString::fromUtf8(kNamesLabel), names_);
  sku_by_value_ = new QCheckBox(QString::fromUtf8(kSkuByValue), this);
  sku_by_value_->setObjectName("skuByValue");
  sku_by_value_->setChecked(pictures.naming.sku_by_value);
  shop->addRow(QString(), sku_by_value_);

  // Only the height carries the unit, since the two fields read as one line, width by height.
  // Neither has a special text for 0, so it shows as a digit.
  fit_width_ = CountField(this, "fitWidth", harvest::kMaxPictureSide, nullptr);
  fit_height_ = CountField(this, "fitHeight", harvest::kMaxPictureSide, nullptr, kPixels);
  auto* fit_row = new QHBoxLayout;
  fit_row->addWidget(fit_width_, 1);
  fit_row->addWidget(new QLabel(QString::fromUtf8(kFitBy), this));
  fit_row->addWidget(fit_height_, 1);
  for (QSpinBox* field : {fit_width_, fit_height_})
    field->setToolTip(QString::fromUtf8(kFitTip));
  shop->addRow(QString::fromUtf8(kFitLabel), fit_row);
  // Collects the controls whose values belong to the preset, so that ShowPictureValues() can
  // enable or grey them together. The caption boxes and the file name controls stay out of the
  // list because they can be edited under every preset.
  value_fields_ = {fit_width_, fit_height_};

  auto* fit_on_row = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    fit_on_[i] = new QCheckBox(QString::fromUtf8(kSamples[i].kind_label), this);
    fit_on_[i]->setObjectName(kSamples[i].fit_on_name);
    fit_on_row->addWidget(fit_on_[i]);
    value_fields_.push_back(fit_on_[i]);
  }
  fit_on_row->addStretch(1);
  shop->addRow(QString::fromUtf8(kFitOnLabel), fit_on_row);

  desc_max_width_ =
      CountField(this, "descMaxWidth", harvest::kMaxPictureSide, kNoLimit, kPixels);
  desc_max_width_->setToolTip(QString::fromUtf8(kDescMaxWidthTip));
  shop->addRow(QString::fromUtf8(kDescMaxWidthLabel), desc_max_width_);

  pad_ = new QPushButton(this);
  pad_->setObjectName("padColour");
  shop->addRow(QString::fromUtf8(kPadColourLabel), pad_);

  max_file_kib_ = CountField(this, "maxFileSize",
                             int(harvest::kMaxPictureFileBytes / 1024), kNoLimit, " KB");
  max_file_kib_->setToolTip(
      QString::fromUtf8(kMaxFileSizeTip).arg(imaging::kCappedJpegQualityFloor));
  shop->addRow(QString::fromUtf8(kMaxFileSizeLabel), max_file_kib_);
  value_fields_.insert(value_fields_.end(), {desc_max_width_, pad_, max_file_kib_});

  auto* counts_row = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    max_count_[i] =
        CountField(this, kSamples[i].max_name, harvest::kMaxPictureCount, kAllPictures);
    auto* label = new QLabel(QString::fromUtf8(kSamples[i].kind_label), this);
    label->setBuddy(max_count_[i]);
    counts_row->addWidget(label);
    counts_row->addWidget(max_count_[i], 1);
    value_fields_.push_back(max_count_[i]);
  }
  shop->addRow(QString::fromUtf8(kMaxCountLabel), counts_row);
  // Has to wait until here: it writes through the pointers of all the value controls and walks the
  // finished value_fields_.
  ShowPictureValues(pictures);

  auto* settings_row = new QHBoxLayout;
  settings_row->addLayout(form);
  settings_row->addSpacing(fontMetrics().height());
  settings_row->addLayout(shop);

  auto* preview_row = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    auto* column = new QVBoxLayout;
    previews_[i] = new QLabel(this);
    previews_[i]->setObjectName(kSamples[i].name);
    previews_[i]->setAlignment(Qt::AlignCenter);
    column->addWidget(previews_[i]);
    preview_sizes_[i] = new QLabel(this);
    preview_sizes_[i]->setObjectName(QString(kSamples[i].name) + "Size");
    preview_sizes_[i]->setAlignment(Qt::AlignCenter);
    column->addWidget(preview_sizes_[i]);
    preview_row->addLayout(column);
  }

  problem_ = new QLabel(this);
  problem_->setObjectName("captionProblem");
  problem_->setWordWrap(true);
  QPalette warning = problem_->palette();
  warning.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
  problem_->setPalette(warning);

  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8(kOkButton));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(kCancelButton));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(settings_row);
  layout->addLayout(preview_row);
  layout->addWidget(problem_);
  layout->addWidget(buttons);

  // From here on a change redraws. The file name controls, the size cap and the counts are left
  // unconnected; Pictures() reads them whenever it is next called.
  connect(text_, &QLineEdit::textChanged, this, &CaptionDialog::UpdatePreview);
  connect(position_, &QComboBox::currentIndexChanged, this,
          &CaptionDialog::UpdatePreview);
  connect(opacity_, &QSpinBox::valueChanged, this, &CaptionDialog::UpdatePreview);
  connect(size_, &QSpinBox::valueChanged, this, &CaptionDialog::UpdatePreview);
  // activated comes from a choice the user makes and not from setCurrentIndex(), so selecting an
  // item in code does not apply a preset.
  connect(preset_, &QComboBox::activated, this, &CaptionDialog::ChoosePreset);
  for (QCheckBox* box : caption_on_)
    connect(box, &QCheckBox::toggled, this, &CaptionDialog::UpdatePreview);
  for (QCheckBox* box : fit_on_)
    connect(box, &QCheckBox::toggled, this, &CaptionDialog::UpdatePreview);
  for (QSpinBox* field : {fit_width_, fit_height_, desc_max_width_})
    connect(field, &QSpinBox::valueChanged, this, &CaptionDialog::UpdatePreview);
  // The chooser returns an invalid colour when it is cancelled, and the present colour then stays.
  connect(colour_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(ToQColor(settings_.colour), this,
                                                 QString::fromUtf8(kCaptionColourLabel));
    if (chosen.isValid()) SetColour(chosen);
  });
  connect(pad_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(ToQColor(pictures_.pad), this,
                                                 QString::fromUtf8(kPadColourLabel));
    if (chosen.isValid()) SetPadColour(chosen);
  });
  // An absent callback and a cancelled choice both end as an empty path, which leaves the present
  // logo in place.
  connect(choose, &QPushButton::clicked, this, [this] {
    if (const QString path = choose_logo_ ? choose_logo_(this) : QString();
        !path.isEmpty()) {
      logo_->setText(path);
      UpdatePreview();
    }
  });
  // An empty path makes UpdatePreview() drop the kept logo picture together with any message about
  // it.
  connect(clear, &QPushButton::clicked, this, [this] {
    logo_->clear();
    UpdatePreview();
  });
  // The caption's colour button is still blank at this point; the pad's button got its swatch from
  // ShowPictureValues().
  ShowColour();
  UpdatePreview();
}

CaptionDialog::~CaptionDialog() = default;

// The colour comes from settings_, which SetColour() keeps up to date, because its button holds no
// value to read back. The other fields set here are taken from their controls.
harvest::CaptionSettings CaptionDialog::Settings() const {
  harvest::CaptionSettings settings = settings_;
  settings.text = text_->text().toStdString();
  // currentIndex() is -1 when nothing is selected; the lower bound turns that into the first
  // position instead of an index before the table.
  settings.position = kPositions[std::max(0, position_->currentIndex())];
  settings.opacity = opacity_->value();
  settings.size_percent = size_->value();
  settings.logo = NativePath(logo_->text());
  return settings;
}

// Works in two steps. The caption boxes and the file names count under every preset; the value
// fields are read only for a custom one. For the other presets the early return hands back the
// values held in pictures_, so the greyed fields have no say.
harvest::PictureSettings CaptionDialog::Pictures() const {
  harvest::PictureSettings pictures = pictures_;
  for (int i = 0; i < 3; ++i)
    pictures.caption_on.Set(kSamples[i].kind, caption_on_[i]->isChecked());
  pictures.naming.scheme = static_cast<harvest::NameScheme>(names_->currentIndex());
  pictures.naming.sku_by_value = sku_by_value_->isChecked();
  if (pictures.preset != harvest::PicturePreset::kCustom) return pictures;
  // A fit needs both sides: 1000 by 0 is given out as 0 by 0, while the width field goes on
  // showing 1000.
  const bool fits = fit_width_->value() > 0 && fit_height_->value() > 0;
  pictures.fit_width = fits ? fit_width_->value() : 0;
  pictures.fit_height = fits ? fit_height_->value() : 0;
  // The conditional below picks the member that receives the count, so the assignment goes to
  // max_main, max_sku or, for the remaining kind, max_desc.
  for (int i = 0; i < 3; ++i) {
    pictures.fit_on.Set(kSamples[i].kind, fit_on_[i]->isChecked());
    (kSamples[i].kind == harvest::PictureKind::kMain  ? pictures.max_main
     : kSamples[i].kind == harvest::PictureKind::kSku ? pictures.max_sku
                                                      : pictures.max_desc) =
        max_count_[i]->value();
  }
  pictures.desc_max_width = desc_max_width_->value();
  // A cap of bytes that are no whole KiB (a hand-edited file) stays as it is until
  // the seller changes the field.
  if (max_file_kib_->value() != KibAtLeast(pictures_.max_file_bytes))
    pictures.max_file_bytes = std::uint64_t(max_file_kib_->value()) * 1024;
  return pictures;
}

// Writes the settings into the fields without a redraw. Otherwise each setValue() would run
// UpdatePreview() on a mixture of old and new values; the caller draws once afterwards. The count
// fields need no blocker because nothing is connected to them.
void CaptionDialog::ShowPictureValues(const harvest::PictureSettings& pictures) {
  const QSignalBlocker blocks[] = {
      QSignalBlocker(fit_width_),   QSignalBlocker(fit_height_),
      QSignalBlocker(fit_on_[0]),   QSignalBlocker(fit_on_[1]),
      QSignalBlocker(fit_on_[2]),   QSignalBlocker(desc_max_width_),
      QSignalBlocker(max_file_kib_)};
  fit_width_->setValue(pictures.fit_width);
  fit_height_->setValue(pictures.fit_height);
  for (int i = 0; i < 3; ++i) {
    fit_on_[i]->setChecked(pictures.fit_on.Has(kSamples[i].kind));
    max_count_[i]->setValue(harvest::MaxOfKind(pictures, kSamples[i].kind));
  }
  desc_max_width_->setValue(pictures.desc_max_width);
  ShowSwatch(pad_, pictures.pad);
  // The cap is rounded up: 200000 bytes show as 196, though 196 KiB are 200704 bytes. Pictures()
  // rounds the kept cap in the same way and compares, so a field nobody touched does not alter the
  // exact number.
  max_file_kib_->setValue(KibAtLeast(pictures.max_file_bytes));
  for (QWidget* field : value_fields_)
    field->setEnabled(pictures.preset == harvest::PicturePreset::kCustom);
}

// First moves what the controls say into pictures_, still under the old preset, then lets the new
// preset change that and writes the outcome back to the controls. This is how a custom preset
// starts from the values shown before.
void CaptionDialog::ChoosePreset(int index) {
  if (index < 0 || index >= int(std::size(harvest::kPicturePresets))) return;
  // The preset is applied by its name through SetPictureSetting(), so the values that belong to it
  // need not be repeated here.
  const std::string_view name = harvest::PresetName(harvest::kPicturePresets[index]);
  // The preset's rule for the main pictures' caption applies to what the boxes say.
  pictures_ = Pictures();
  (void)harvest::SetPictureSetting(pictures_, "preset", name);
  // velmar.conf keeps no low-resolution bound for custom values: none is shown, as
  // none is read back.
  if (pictures_.preset == harvest::PicturePreset::kCustom) pictures_.min_long_side = 0;
  // Only the main picture's box is written again; the boxes for the other two kinds keep their
  // ticks. The blocker holds back the redraw that the changed tick would cause before the value
  // fields are filled.
  const QSignalBlocker blocker(caption_on_[0]);
  caption_on_[0]->setChecked(harvest::CaptionOn(pictures_, harvest::PictureKind::kMain));
  ShowPictureValues(pictures_);
  UpdatePreview();
}

// The new colour must be in settings_ first, as both calls after it read it from there.
void CaptionDialog::SetColour(const QColor& colour) {
  settings_.colour = FromQColor(colour);
  ShowColour();
  UpdatePreview();
}

void CaptionDialog::SetPadColour(const QColor& colour) {
  // Under any other preset the pad is part of the preset's own values, so the call leaves it
  // alone.
  if (pictures_.preset != harvest::PicturePreset::kCustom) return;
  pictures_.pad = FromQColor(colour);
  ShowSwatch(pad_, pictures_.pad);
  UpdatePreview();
}

void CaptionDialog::ShowColour() { ShowSwatch(colour_, settings_.colour); }

// Reads all the controls, loads the logo if its path is new, then shapes, captions and shows each
// sample. It gathers the problems anew on every run, so a message goes away once its cause does.
void CaptionDialog::UpdatePreview() {
  const harvest::CaptionSettings settings = Settings();
  // The logo is kept by its path, so typing in the caption does not read the file again. A failed
  // load is remembered too: logo_problem_ stays and is shown on each run until the path changes.
  if (settings.logo != logo_path_) {
    logo_path_ = settings.logo;
    // Cleared before the load, so that a file that cannot be read does not leave the previous logo
    // in the previews.
    logo_picture_.reset();
    logo_problem_.clear();
    if (!logo_path_.empty()) {
      if (auto logo = imaging::LoadLogo(logo_path_)) {
        logo_picture_ = std::move(*logo);
      } else {
        logo_problem_ = QString::fromUtf8(kLogoUnreadable).arg(logo_->text());
      }
    }
  }
  imaging::CaptionStyle style = harvest::StyleWithoutLogo(settings);
  style.logo = logo_picture_;
  const harvest::PictureSettings pictures = Pictures();
  // One caption goes on all the pictures, so the same characters would be reported up to three
  // times. Only the first picture that carries it reports; with the main box unticked that is the
  // SKU picture.
  bool told = false;
  QStringList problems;
  if (!logo_problem_.isEmpty()) problems << logo_problem_;
  for (int i = 0; i < 3; ++i) {
    // The samples are the same on every call; only the caption on them changes.
    static const imaging::Raster kPhotos[3] = {
        imaging::SyntheticPhoto(kSamples[0].width, kSamples[0].height, 11),
        imaging::SyntheticPhoto(kSamples[1].width, kSamples[1].height, 12),
        imaging::SyntheticPhoto(kSamples[2].width, kSamples[2].height, 13)};
    // Shaping yields a separate raster and the caption is drawn into that, so the shared sample
    // stays unmarked for the next run. The caption comes after the shaping and is therefore laid
    // out for the final size.
    imaging::Raster raster =
        imaging::ShapePicture(kPhotos[i], harvest::ShapeFor(pictures, kSamples[i].kind));
    // A picture without a caption gets an empty result that counts as success, so the code below
    // needs no separate case for it.
    base::Result<imaging::CaptionDrawn> drawn =
        harvest::CaptionOn(pictures, kSamples[i].kind)
            ? imaging::DrawStyledCaption(style, raster)
            : base::Result<imaging::CaptionDrawn>(imaging::CaptionDrawn{});
    // The first picture that carries the caption names what it lacks.
    const bool first = !told && harvest::CaptionOn(pictures, kSamples[i].kind);
    // Set even when the drawing goes well: it marks the first captioned picture, not the first
    // problem.
    told = told || first;
    if (!drawn) {
      if (first) problems << QString::fromUtf8(kNoCaptionFont);
    } else if (first && !drawn->missing.empty()) {
      QStringList characters;
      for (const char32_t code_point : drawn->missing)
        characters << CodePointText(code_point);
      problems << QString::fromUtf8(kMissingCharacters).arg(characters.join(u' '));
    }
    previews_[i]->setPixmap(Drawn(raster, kPreviewHeight));
    // The size is that of the shaped picture, not of the preview scaled for the screen: an 800 x
    // 800 sample fitted to 1000 x 500 is labelled with the latter.
    preview_sizes_[i]->setText(
        QString::fromUtf8(kSamples[i].label).arg(raster.width).arg(raster.height));
  }
  problem_->setText(problems.join(u'\n'));
  // A hidden label takes up no room in the layout, so the dialog has no empty line while all is
  // well.
  problem_->setVisible(!problems.isEmpty());
}

}  // namespace app
