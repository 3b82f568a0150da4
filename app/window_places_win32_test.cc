// Where the window keeps its files on Windows, what the shell is handed and which
// pictures Qt can read: the settings in roaming application data, Qt's translations
// beside the program, the job list and the pictures of an installed copy in the user's
// known folders, the banner's JPEG.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <string>

#include "app/desktop_open.h"
#include "app/qt_translations.h"
#include "app/window_settings.h"
#include "base/user_folders.h"
#include "harvest/defaults.h"

static void InitPictures() { Q_INIT_RESOURCE(pictures); }

namespace app {
namespace {

QString KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  QString folder;
  if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) {
    folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
  }
  CoTaskMemFree(path);
  return folder;
}

TEST(WindowsPlaces, SettingsLieInRoamingApplicationDataAsAnIniFile) {
  const QString roaming = KnownFolder(FOLDERID_RoamingAppData);
  ASSERT_FALSE(roaming.isEmpty());
  EXPECT_EQ(DefaultSettingsFile(), roaming + "/velmar/velmar.ini");
  EXPECT_NE(DefaultSettingsFile(), KnownFolder(FOLDERID_LocalAppData) + "/velmar/velmar.ini")
      << "the local application data is not the roaming one";
}

TEST(WindowsPlaces, QtsTranslationsLieBesideTheProgram) {
  EXPECT_EQ(QtTranslationsFolder(), QCoreApplication::applicationDirPath() + "/translations");
  EXPECT_TRUE(QFileInfo::exists(QtTranslationsFolder() + "/qtbase_zh_CN.qm"))
      << "the build copies them there, as the installer does";
}

// An installed copy, under the user's Programs folder, keeps the job list in roaming
// application data and the pictures in Pictures\Velmar; an unpacked portable copy
// keeps both beside itself.
TEST(WindowsPlaces, AnInstalledCopyUsesTheUsersFoldersAPortableOneItsOwn) {
  const std::string roaming = base::UserDataFolder();
  const std::string pictures = base::UserPicturesFolder();
  ASSERT_FALSE(roaming.empty());
  ASSERT_FALSE(pictures.empty());
  // Where the installer puts the program: %LOCALAPPDATA%\Programs.
  const QString programs = KnownFolder(FOLDERID_LocalAppData) + "/Programs";
  ASSERT_NE(programs, "/Programs");
  const std::string installed =
      QDir::toNativeSeparators(programs + "/VelmarPlacesTest/").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(installed)));
  EXPECT_TRUE(base::IsInstalledFolder(installed));
  const harvest::DataPlaces places = harvest::DefaultPlaces(installed);
  EXPECT_EQ(places.job_list, roaming + "velmar/data/web.txt");
  EXPECT_EQ(places.save_folder, pictures + "Velmar/");
  QDir(QString::fromStdString(installed)).removeRecursively();

  const std::string portable =
      QDir::toNativeSeparators(QDir::tempPath() + "/VelmarPortable/").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(portable)));
  EXPECT_FALSE(base::IsInstalledFolder(portable));
  EXPECT_EQ(harvest::DefaultPlaces(portable).job_list, portable + "data/web.txt");
  QDir(QString::fromStdString(portable)).removeRecursively();
}

TEST(WindowsPlaces, TheShellIsHandedNativePathsAndAddressesAsText) {
  struct Row {
    QUrl target;
    QString want;
  };
  const Row rows[] = {
      {QUrl::fromLocalFile("C:/Users/a/AppData/Roaming/velmar/data/web.txt"),
       "C:\\Users\\a\\AppData\\Roaming\\velmar\\data\\web.txt"},
      {QUrl::fromLocalFile(QString::fromUtf8("C:/Users/a/Pictures/Velmar/图片/")),
       QString::fromUtf8("C:\\Users\\a\\Pictures\\Velmar\\图片")},
      {QUrl::fromLocalFile("C:/"), "C:\\"},
      {QUrl("https://www.example.com/a b?q=1"), "https://www.example.com/a%20b?q=1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target.toString().toStdString());
    EXPECT_EQ(ShellTarget(row.target), row.want);
  }
}

// Qt is linked in with the image readers chosen at build time: every picture the window
// shows must have one (the banner is a JPEG).
TEST(WindowsPictures, EveryPictureOfTheWindowDecodes) {
  InitPictures();
  int pictures = 0;
  for (QDirIterator it(":/pictures", QDirIterator::Subdirectories); it.hasNext();) {
    const QString name = it.next();
    if (QFileInfo(name).isDir()) continue;
    ++pictures;
    EXPECT_FALSE(QImage(name).isNull()) << name.toStdString();
  }
  EXPECT_GE(pictures, 3);
}

}  // namespace
}  // namespace app
