/*
 * Checks that the chosen save folder survives in the file, where the default settings file lies
 * and where Qt's own state goes. Files go into a temporary folder, and a new WindowSettings for
 * each call makes the values travel through the file, not through memory. Two tests change state
 * of the whole process, an environment variable and the QSettings user path, and set it again at
 * their end.
 */
#include "app/window_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileDialog>
#include <QSettings>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fixtures/temp_folder.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class WindowSettingsTest : public testing::Test {
 protected:
  // Must stay above root_, which is initialised from it: members are built in the order of
  // declaration.
  testing_support::TempFolder temp_folder_{"window_settings_"};
  fs::path root_ = temp_folder_.path();
};

TEST_F(WindowSettingsTest, TheChosenFolderIsKeptInTheFileForTheNextStart) {
  const fs::path file = root_ / "config" / "velmar" / "velmar.conf";
  const QString name = QString::fromStdString(file.string());
  WindowSettings(name).SetChosenSaveFolder(QString::fromUtf8("/media/图片"));
  ASSERT_TRUE(fs::is_regular_file(file)) << "written at once, folders made";
  EXPECT_EQ(WindowSettings(name).ChosenSaveFolder(), QString::fromUtf8("/media/图片"))
      << "a second reader, as at the next start";

  // The file still exists after this, while none.conf below never did: both ways of having nothing
  // remembered are covered.
  WindowSettings(name).SetChosenSaveFolder(QString());
  EXPECT_EQ(WindowSettings(name).ChosenSaveFolder(), QString());
  EXPECT_EQ(WindowSettings(QString::fromStdString((root_ / "none.conf").string()))
                .ChosenSaveFolder(),
            QString())
      << "no file: nothing remembered";
}

TEST(DefaultSettingsFile, LiesInTheFolderOfTheApplicationsOwnName) {
  const QByteArray old = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/srv/config");
  // Only the text of the path is compared, so /srv/config need not exist.
  EXPECT_EQ(DefaultSettingsFile(), "/srv/config/velmar/velmar.conf");
  qputenv("XDG_CONFIG_HOME", old);
}

// Qt's file dialog writes its history into the user's QtProject.conf when it goes;
// with KeepQtSettingsBeside that file lies in Velmar's own folder instead.
TEST_F(WindowSettingsTest, QtsOwnSettingsLandBesideOursNotInTheConfigFolder) {
  const fs::path config = root_ / "config";
  fs::create_directories(config);
  // velmar.conf itself is not created here; only the folder in its path counts.
  KeepQtSettingsBeside(
      QString::fromStdString((config / "velmar" / "velmar.conf").string()));
  {
    QFileDialog dialog(nullptr, "x", QString::fromStdString(root_.string()));
    // A native dialog would bypass the Qt widget whose saved state is checked below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
  }
  EXPECT_TRUE(fs::is_regular_file(config / "velmar" / "QtProject.conf"));
  EXPECT_FALSE(fs::exists(config / "QtProject.conf"));
  // Later tests must not write here.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString((root_ / "elsewhere").string()));
}

}  // namespace
}  // namespace app
