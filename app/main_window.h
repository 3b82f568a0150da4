// app/main_window.h: the tool's one window. It turns the seller's clicks into engine
// calls and the engine's log into lines of its log pane; it holds no harvest logic.
//
// Controls, by object name:
//   mm1      the menu bar: N1 File (New1 New, N2 Open, N3 separator, Close1 Close),
//            shezhi1 Settings (Save1 Save folder), Web1 the marketplace's home page
//   img1     the banner; a click opens the maker's home page
//   rg1      the harvest target: main pictures, description pictures, all pictures
//   btn1     Run; disabled until the first File > New
//   mmo1     the log pane: instructions at start, then the run log
//   pnl1     the panel at the bottom, holding lbl1 ("save folder:") and lbldir (the
//            save folder itself)
// Positions and sizes are those of a 96 DPI screen, scaled by the screen's logical
// DPI / 96.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "app/desktop.h"
#include "base/app_dir.h"
#include "base/result.h"

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace app {

class PaneRunLog;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `app_dir` (file-system bytes, ending in "/") is where the job list, the data and
  // the default images folder live: the program's folder, or a test's own folder.
  explicit MainWindow(Desktop desktop, std::string app_dir = base::AppDir());
  ~MainWindow() override;

 protected:
  // Every way of closing the window ends the process at once, runs and all, without
  // a question.
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void New1Click();
  void N2Click();
  void Close1Click();
  void Save1Click();
  void Web1Click();
  void img1Click();
  void btn1Click();

 private:
  void MakeMenu();
  void MakeControls();
  // Makes the images and data folders and shows the default save folder.
  void FormCreate();
  // Lays the docked controls out for the client area's size: the banner at the top,
  // the panel at the bottom, the log pane right above it, all three full width.
  void Dock();
  void ShowSaveFolder();
  void ShowCommandError(const base::Error& error);
  int Scaled(int pixels_at_96_dpi) const;
  std::string DefaultSaveFolder() const;
  std::string JobListPath() const;

  Desktop desktop_;
  const std::string app_dir_;
  std::string save_folder_;  // file-system bytes, ends in "images/"; window thread only
  double scale_ = 1.0;
  std::shared_ptr<PaneRunLog> log_;

  QMenuBar* mm1 = nullptr;
  QMenu* N1 = nullptr;
  QAction* New1 = nullptr;
  QAction* N2 = nullptr;
  QAction* N3 = nullptr;
  QAction* Close1 = nullptr;
  QMenu* shezhi1 = nullptr;
  QAction* Save1 = nullptr;
  QAction* Web1 = nullptr;
  QWidget* client_ = nullptr;
  QLabel* img1 = nullptr;
  QGroupBox* rg1 = nullptr;
  QButtonGroup* rg1_items_ = nullptr;
  QPushButton* btn1 = nullptr;
  QPlainTextEdit* mmo1 = nullptr;
  QFrame* pnl1 = nullptr;
  QLabel* lbl1 = nullptr;
  QLabel* lbldir = nullptr;
};

}  // namespace app
