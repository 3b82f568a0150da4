/*
 * Drives the dialog through its child widgets, found by object name, and checks what Settings(),
 * Pictures(), the preview pixmaps and the problem text say afterwards. The signals are delivered
 * directly, so a check can follow a change without running an event loop. Picture settings that
 * come out of a dialog are also written to a file, read back and given to a second dialog, which
 * must show the same. Widgets need a QApplication, so one has to exist before these tests run.
 */
#include "app/caption_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/window_settings.h"
#include "harvest/conf_file.h"
#include "imaging/fixture_encoders.h"
#include "imaging/png_codec.h"
#include "tests/fixtures/temp_folder.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Searches the whole tree below the dialog. It uses EXPECT because gtest's ASSERT macros work only
// in functions that return void; the message gives the name that was not found.
template <class T = QWidget>
T* Find(QWidget& dialog, const char* name) {
  T* found = dialog.findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Returns an image of its own, so a preview taken earlier stays as it was when the dialog redraws,
// and the two can be compared pixel by pixel.
QImage Preview(QWidget& dialog, const char* name) {
  return Find<QLabel>(dialog, name)->pixmap().toImage();
}

// The text mixes Chinese with accented Latin letters, so the UTF-8 conversions are tried in both
// directions. The size of 150 lies above the 99 at which a new spin box ends, so it survives only
// if the range is set first.
harvest::CaptionSettings Chosen() {
  harvest::CaptionSettings settings = harvest::DefaultCaptionSettings();
  settings.text = "官网 Tiếng Việt";
  settings.colour = {0, 128, 0};
  settings.position = imaging::CaptionPosition::kBottom;
  settings.opacity = 60;
  settings.size_percent = 150;
  return settings;
}

TEST(CaptionDialog, ShowsTheSettingsAndGivesBackWhatTheControlsSay) {
  CaptionDialog dialog(Chosen(), harvest::PictureSettings{}, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("水印设置"));
  EXPECT_EQ(Find<QLineEdit>(dialog, "captionText")->text(),
            QString::fromUtf8("官网 Tiếng Việt"));
  EXPECT_EQ(Find<QLineEdit>(dialog, "captionText")->maxLength(), 200)
      << "the dialog keeps to the caption's bound";
  EXPECT_EQ(Find<QPushButton>(dialog, "captionColour")->text(), "#008000");
  EXPECT_EQ(Find<QComboBox>(dialog, "captionPosition")->currentText(),
            QString::fromUtf8("底部"));
  EXPECT_EQ(Find<QSpinBox>(dialog, "captionOpacity")->value(), 60);
  EXPECT_EQ(Find<QSpinBox>(dialog, "captionSize")->value(), 150);
  // Compares the whole structure, so a field that has no control must come through unchanged as
  // well.
  EXPECT_EQ(dialog.Settings(), Chosen());

  Find<QLineEdit>(dialog, "captionText")->setText("abc");
  Find<QComboBox>(dialog, "captionPosition")->setCurrentIndex(1);
  Find<QSpinBox>(dialog, "captionOpacity")->setValue(500);
  // Called directly because a click on the button would open the modal colour chooser and wait for
  // a user.
  dialog.SetColour(QColor(1, 2, 3));
  harvest::CaptionSettings want = Chosen();
  want.text = "abc";
  want.position = imaging::CaptionPosition::kTop;
  want.opacity = 100;  // the control keeps the setting in its range
  want.colour = {1, 2, 3};
  EXPECT_EQ(dialog.Settings(), want);
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), QString::fromUtf8("确定"));
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
}

TEST(CaptionDialog, PreviewsFollowEveryChange) {
  // Each step below takes a new picture as its baseline, so a change is compared with the state
  // just before it and not with the first one.
  CaptionDialog dialog(Chosen(), harvest::PictureSettings{}, nullptr);
  const QImage main = Preview(dialog, "preview800");
  EXPECT_EQ(main.size(), QSize(200, 200));
  EXPECT_EQ(Preview(dialog, "preview220").size(), QSize(200, 200));
  // Every preview is 200 high and keeps its shape: 750 * 200 / 1800 gives 83.
  EXPECT_EQ(Preview(dialog, "preview1800").size(), QSize(83, 200));
  Find<QLineEdit>(dialog, "captionText")->setText(QString::fromUtf8("另一句水印"));
  EXPECT_NE(Preview(dialog, "preview800"), main);
  const QImage text_changed = Preview(dialog, "preview800");
  Find<QSpinBox>(dialog, "captionSize")->setValue(300);
  EXPECT_NE(Preview(dialog, "preview800"), text_changed);
  const QImage bigger = Preview(dialog, "preview800");
  Find<QLineEdit>(dialog, "captionText")->clear();
  const QImage none = Preview(dialog, "preview800");
  EXPECT_NE(none, bigger);
  // This equality also relies on the sample photo being the same on each redraw; otherwise two
  // pictures without a caption could differ.
  Find<QLineEdit>(dialog, "captionText")->setText(" ");
  EXPECT_EQ(Preview(dialog, "preview800"), none) << "blanks draw nothing";
}

// The file names the seller picks beside the preset go where velmar-harvest reads them.
TEST(CaptionDialog, TheFileNamesBesideThePreset) {
  CaptionDialog dialog(Chosen(), harvest::PictureSettings{}, nullptr);
  auto* names = Find<QComboBox>(dialog, "fileNames");
  ASSERT_EQ(names->count(), 3);
  EXPECT_EQ(names->currentIndex(), 0);
  EXPECT_FALSE(Find<QCheckBox>(dialog, "skuByValue")->isChecked());
  // Setting the index is enough here, since Pictures() reads it straight from the control. The
  // preset drop-down needs its signal as well.
  names->setCurrentIndex(1);
  Find<QCheckBox>(dialog, "skuByValue")->setChecked(true);
  const harvest::PictureSettings chosen = dialog.Pictures();
  EXPECT_EQ(chosen.naming.scheme, harvest::NameScheme::kOzon);
  EXPECT_TRUE(chosen.naming.sku_by_value);

  // The process id in the name keeps test runs that happen at the same time from sharing a file.
  const fs::path file = fs::temp_directory_path() /
                        ("caption_dialog_names_" +
                         std::to_string(QCoreApplication::applicationPid()) + ".conf");
  // Removes what an earlier run with the same process id may have left, so that only the settings
  // written next are read.
  fs::remove(file);
  // The WindowSettings object is a temporary and is gone at the end of this statement, before the
  // file is read.
  WindowSettings(QString::fromStdString(file.string())).SetPictures(chosen);
  // Reads the file without WindowSettings, so the test does not merely show that one class
  // understands its own output.
  const base::Result<harvest::PictureSettings> as_the_command_line_reads =
      harvest::PictureSettingsFrom(harvest::ReadConfFile(file.string()).value());
  ASSERT_TRUE(as_the_command_line_reads.has_value());
  EXPECT_EQ(as_the_command_line_reads->naming, chosen.naming);
  CaptionDialog again(Chosen(), *as_the_command_line_reads, nullptr);
  EXPECT_EQ(Find<QComboBox>(again, "fileNames")->currentIndex(), 1);
  EXPECT_TRUE(Find<QCheckBox>(again, "skuByValue")->isChecked());
  fs::remove(file);
}

TEST(CaptionDialog, ThePresetAndTheKindsShapeAndCaptionThePreviews) {
  CaptionDialog dialog(Chosen(), harvest::PictureSettings{}, nullptr);
  auto* preset = Find<QComboBox>(dialog, "picturePreset");
  ASSERT_EQ(preset->count(), 6);
  EXPECT_EQ(preset->currentText(), QString::fromUtf8("原图"));
  EXPECT_EQ(preset->itemText(1), QString::fromUtf8("Shopee / Lazada 1:1"));
  EXPECT_EQ(preset->itemText(2), QString::fromUtf8("Ozon / Wildberries 3:4"));
  EXPECT_EQ(preset->itemText(5), QString::fromUtf8("自定义"));
  for (const char* box : {"captionOnMain", "captionOnSku", "captionOnDesc"})
    EXPECT_TRUE(Find<QCheckBox>(dialog, box)->isChecked()) << box;
  const QImage captioned_sku = Preview(dialog, "preview220");

  // setCurrentIndex() does not send activated, the signal that applies a preset, so the test sends
  // it by hand to stand for a user's choice.
  preset->setCurrentIndex(2);
  emit preset->activated(2);
  EXPECT_FALSE(Find<QCheckBox>(dialog, "captionOnMain")->isChecked())
      << "Ozon takes no text on the main picture";
  EXPECT_EQ(dialog.Pictures().preset, harvest::PicturePreset::kOzon);
  // 900 * 200 / 1200 gives a preview 150 wide.
  EXPECT_EQ(Preview(dialog, "preview800").size(), QSize(150, 200)) << "900 x 1200";
  EXPECT_EQ(Preview(dialog, "preview1800").size(), QSize(83, 200)) << "its own shape";
  const QImage padded_sku = Preview(dialog, "preview220");
  Find<QCheckBox>(dialog, "captionOnSku")->setChecked(false);
  EXPECT_NE(Preview(dialog, "preview220"), padded_sku) << "the caption goes";
  // Both pictures carry the caption, as the preset unticks only the main box; the difference comes
  // from the new shape.
  EXPECT_NE(padded_sku, captioned_sku);

  // Ticking the box after the preset was applied has to win over the preset's own rule, both here
  // and after the file has been read again below.
  Find<QCheckBox>(dialog, "captionOnMain")->setChecked(true);
  const harvest::PictureSettings chosen = dialog.Pictures();
  EXPECT_TRUE(harvest::CaptionOn(chosen, harvest::PictureKind::kMain))
      << "the seller's box";
  EXPECT_FALSE(harvest::CaptionOn(chosen, harvest::PictureKind::kSku));
  // The fit fields are disabled under this preset, so the number comes from the preset's values
  // and not from the field.
  EXPECT_EQ(chosen.fit_height, 1200);

  // Kept in velmar.conf, where velmar-harvest reads the same settings.
  const testing_support::TempFolder conf_folder("caption_dialog_conf_");
  const fs::path file = conf_folder / "velmar.conf";
  WindowSettings(QString::fromStdString(file.string())).SetPictures(chosen);
  // The file is read in two ways, by WindowSettings, which also lists problems, and by the reader
  // for conf files; both must give equal settings.
  const harvest::KeptPictureSettings read =
      WindowSettings(QString::fromStdString(file.string())).Pictures();
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.settings, chosen);
  const base::Result<harvest::PictureSettings> as_the_command_line_reads =
      harvest::PictureSettingsFrom(harvest::ReadConfFile(file.string()).value());
  ASSERT_TRUE(as_the_command_line_reads.has_value());
  EXPECT_EQ(*as_the_command_line_reads, chosen);
  CaptionDialog again(Chosen(), read.settings, nullptr);
  EXPECT_EQ(Find<QComboBox>(again, "picturePreset")->currentIndex(), 2);
  EXPECT_TRUE(Find<QCheckBox>(again, "captionOnMain")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(again, "captionOnSku")->isChecked());
  fs::remove(file);
}

QString SizeText(QWidget& dialog, const char* name) {
  return Find<QLabel>(dialog, name)->text();
}

// The preset's values greyed, editable under 自定义, kept in velmar.conf as the
// command line reads them, and shaping the previews and their size labels.
TEST(CaptionDialog, CustomValuesAreFieldsTheFileAndThePreviewsFollow) {
  // Built from the preset's name with the same call the dialog makes, so the dialog's result can
  // be compared with it as a whole.
  harvest::PictureSettings shopee;
  ASSERT_TRUE(harvest::SetPictureSetting(shopee, "preset", "shopee").has_value());
  CaptionDialog dialog(Chosen(), shopee, nullptr);
  const char* const kFields[] = {"fitWidth",  "fitHeight",    "fitOnMain", "fitOnSku",
                                 "fitOnDesc", "descMaxWidth", "padColour", "maxFileSize",
                                 "maxMain",   "maxSku",       "maxDesc"};
  for (const char* name : kFields)
    EXPECT_FALSE(Find(dialog, name)->isEnabled()) << name << " under a preset";
  EXPECT_EQ(Find<QSpinBox>(dialog, "fitWidth")->value(), 1200);
  EXPECT_EQ(Find<QSpinBox>(dialog, "fitHeight")->value(), 1200);
  EXPECT_TRUE(Find<QCheckBox>(dialog, "fitOnSku")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(dialog, "fitOnDesc")->isChecked());
  EXPECT_EQ(Find<QSpinBox>(dialog, "maxFileSize")->value(), 2048);
  EXPECT_EQ(Find<QSpinBox>(dialog, "maxMain")->value(), 8);
  EXPECT_EQ(Find<QPushButton>(dialog, "padColour")->text(), "#ffffff");
  // The preset fits the main and SKU pictures to 1200 x 1200; the description picture has no tick
  // in its fit box and keeps 750 x 1800.
  EXPECT_EQ(SizeText(dialog, "preview800Size"), QString::fromUtf8("主图 1200×1200"));
  EXPECT_EQ(SizeText(dialog, "preview220Size"), QString::fromUtf8("SKU 图 1200×1200"));
  EXPECT_EQ(SizeText(dialog, "preview1800Size"), QString::fromUtf8("描述图 750×1800"));
  // The call bypasses the disabled button and so tests the check inside SetPadColour() itself.
  dialog.SetPadColour(QColor(255, 0, 0));
  EXPECT_EQ(dialog.Pictures(), shopee) << "a preset's pad is its own";

  auto* preset = Find<QComboBox>(dialog, "picturePreset");
  preset->setCurrentIndex(5);
  emit preset->activated(5);
  for (const char* name : kFields)
    EXPECT_TRUE(Find(dialog, name)->isEnabled()) << name << " under 自定义";
  // Two fields differ from the preset: its identity and min_long_side, which ChoosePreset() sets
  // to 0 for custom values. From here on `want` is changed step by step along with the controls.
  harvest::PictureSettings want = shopee;
  want.preset = harvest::PicturePreset::kCustom;
  want.min_long_side = 0;
  EXPECT_EQ(dialog.Pictures(), want) << "自定义 starts from the preset shown";

  Find<QSpinBox>(dialog, "fitWidth")->setValue(1000);
  Find<QSpinBox>(dialog, "fitHeight")->setValue(500);
  dialog.SetPadColour(QColor(255, 0, 0));
  Find<QCheckBox>(dialog, "fitOnSku")->setChecked(false);
  Find<QSpinBox>(dialog, "descMaxWidth")->setValue(500);
  Find<QSpinBox>(dialog, "maxFileSize")->setValue(300);
  Find<QSpinBox>(dialog, "maxMain")->setValue(0);
  Find<QSpinBox>(dialog, "maxDesc")->setValue(3);
  want.fit_width = 1000;
  want.fit_height = 500;
  want.pad = {255, 0, 0};
  want.fit_on.sku = false;
  want.desc_max_width = 500;
  // The field counts KiB and the setting bytes, so 300 becomes 307200.
  want.max_file_bytes = 300 * 1024;
  want.max_main = 0;
  want.max_desc = 3;
  const harvest::PictureSettings custom = dialog.Pictures();
  EXPECT_EQ(custom, want);
  // The three labels show three cases: the main picture is fitted, the SKU picture keeps its size
  // because its box was unticked, and the description picture is narrowed from 750 to 500, which
  // takes its height from 1800 to 1200.
  EXPECT_EQ(SizeText(dialog, "preview800Size"), QString::fromUtf8("主图 1000×500"));
  EXPECT_EQ(SizeText(dialog, "preview220Size"), QString::fromUtf8("SKU 图 220×220"));
  EXPECT_EQ(SizeText(dialog, "preview1800Size"), QString::fromUtf8("描述图 500×1200"));
  const QImage main = Preview(dialog, "preview800");
  EXPECT_EQ(main.size(), QSize(400, 200));
  // The square photo cannot fill a picture twice as wide as it is high, so the corner shows the
  // pad colour.
  EXPECT_EQ(main.pixelColor(0, 0), QColor(255, 0, 0)) << "the pad";
  EXPECT_EQ(Preview(dialog, "preview220").size(), QSize(200, 200)) << "its own shape";

  // Kept in velmar.conf, where velmar-harvest reads the same settings.
  const testing_support::TempFolder folder("caption_dialog_custom_");
  const QString file = QString::fromStdString((folder.path() / "velmar.conf").string());
  WindowSettings(file).SetPictures(custom);
  const base::Result<harvest::PictureSettings> as_the_command_line_reads =
      harvest::PictureSettingsFrom(harvest::ReadConfFile(file.toStdString()).value());
  ASSERT_TRUE(as_the_command_line_reads.has_value());
  EXPECT_EQ(*as_the_command_line_reads, custom);
  const harvest::KeptPictureSettings read = WindowSettings(file).Pictures();
  EXPECT_TRUE(read.problems.empty());
  // Built from the settings read back, so the custom values must enable the fields again without a
  // preset being picked.
  CaptionDialog again(Chosen(), read.settings, nullptr);
  EXPECT_EQ(again.Pictures(), custom);
  EXPECT_TRUE(Find(again, "fitWidth")->isEnabled());
  EXPECT_EQ(Find<QPushButton>(again, "padColour")->text(), "#ff0000");

  // A 0 side is no fit; a cap of no whole KiB stays until the field changes.
  Find<QSpinBox>(again, "fitHeight")->setValue(0);
  // The width field still holds 1000; Pictures() gives 0 because the other side is 0, and the
  // sample then keeps its 800 x 800.
  EXPECT_EQ(again.Pictures().fit_width, 0);
  EXPECT_EQ(SizeText(again, "preview800Size"), QString::fromUtf8("主图 800×800"));
  harvest::PictureSettings odd_cap = custom;
  odd_cap.max_file_bytes = 200'000;
  CaptionDialog hand_edited(Chosen(), odd_cap, nullptr);
  // (200000 + 1023) / 1024 gives 196 in whole numbers. Multiplied back that is 200704, so the next
  // check fails if an untouched field is written into the settings.
  EXPECT_EQ(Find<QSpinBox>(hand_edited, "maxFileSize")->value(), 196);
  EXPECT_EQ(hand_edited.Pictures().max_file_bytes, 200'000u);

  // Another preset shows its own values again, greyed.
  preset = Find<QComboBox>(again, "picturePreset");
  // Leaving the custom preset replaces the values typed before: the width goes from 1000 to the
  // preset's 900, and the red pad returns to white.
  preset->setCurrentIndex(2);
  emit preset->activated(2);
  EXPECT_FALSE(Find(again, "fitWidth")->isEnabled());
  EXPECT_EQ(Find<QSpinBox>(again, "fitWidth")->value(), 900);
  EXPECT_EQ(Find<QPushButton>(again, "padColour")->text(), "#ffffff");
  EXPECT_EQ(SizeText(again, "preview800Size"), QString::fromUtf8("主图 900×1200"));
}

TEST(CaptionDialog, NamesWhatCannotBeDrawn) {
  const testing_support::TempFolder folder_folder("caption_dialog_");
  const fs::path folder = folder_folder.path();
  imaging::Raster logo{8, 8, 4, std::vector<unsigned char>(8 * 8 * 4, 200), {}};
  // The stream is a temporary, so the file is closed and complete at the end of the statement,
  // before the dialog reads it.
  std::ofstream((folder / "logo.png").string(), std::ios::binary)
      << imaging::EncodePng(logo).value();
  // The name ends like a picture's but the content is no PNG, so loading has to fail on what the
  // file holds.
  std::ofstream((folder / "not.png").string(), std::ios::binary) << "<html>";
  // The callback holds this string by reference, so setting it before a click decides what the
  // next choice returns, with no file chooser opened.
  QString answer;
  CaptionDialog dialog(Chosen(), harvest::PictureSettings{},
                       [&answer](QWidget*) { return answer; });
  auto* problem = Find<QLabel>(dialog, "captionProblem");
  // Holds only where the installed fonts cover the Chinese and Vietnamese letters of the starting
  // text.
  EXPECT_TRUE(problem->text().isEmpty());

  // A private-use character, for which ordinary fonts have no glyph. It lies above U+FFFF, so the
  // message must carry it as a full surrogate pair.
  Find<QLineEdit>(dialog, "captionText")->setText(QString::fromUtf8("A\U0010FFFDB"));
  EXPECT_TRUE(problem->text().contains(QString::fromUcs4(U"\U0010FFFD", 1)))
      << problem->text().toStdString();
  EXPECT_TRUE(problem->text().contains(QString::fromUtf8("没有任何已安装的字体")));

  // Taken after the text was changed, so that the logo alone accounts for the difference checked
  // below.
  const QImage without_logo = Preview(dialog, "preview800");
  answer = QString::fromStdString((folder / "logo.png").string());
  Find<QPushButton>(dialog, "logoChoose")->click();
  EXPECT_EQ(Find<QLineEdit>(dialog, "captionLogo")->text(), answer);
  EXPECT_EQ(dialog.Settings().logo, answer.toStdString());
  EXPECT_NE(Preview(dialog, "preview800"), without_logo);

  answer = QString::fromStdString((folder / "not.png").string());
  Find<QPushButton>(dialog, "logoChoose")->click();
  EXPECT_TRUE(problem->text().contains(answer)) << problem->text().toStdString();
  // An empty answer stands for a cancelled choice. The path of the unreadable file was kept in the
  // settings, and it must still be there afterwards.
  answer.clear();
  Find<QPushButton>(dialog, "logoChoose")->click();
  EXPECT_EQ(dialog.Settings().logo, (folder / "not.png").string()) << "Cancel keeps it";
  Find<QPushButton>(dialog, "logoClear")->click();
  EXPECT_EQ(dialog.Settings().logo, "");
  // Looks for the file name only, because the message about the missing character is still
  // showing: the caption text has not changed.
  EXPECT_FALSE(problem->text().contains("not.png"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace app
