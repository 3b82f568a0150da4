// app/main_window.h: the tool's one window. It turns the seller's clicks into engine
// calls and the engine's log into lines of its log pane; it holds no harvest logic.
//
// Controls, by object name (the members carry role names; each says its object name):
//   mm1      the menu bar: N1 File (New1 New, N2 Open, Verify1 read the products a
//            robot check held back again, through a browser on the desktop, N3
//            separator, Close1 Close), shezhi1 Settings (Save1 Save folder, Caption1
//            the caption dialog, Cookies1 import a cookies.txt for later runs,
//            Browser1 read pages through the browser and Legacy1 the legacy reading,
//            remembered check items, Again1 harvest everything again, a check item for
//            this session), Web1 the marketplace's home page
//   img1     the banner; a click opens the maker's home page
//   rg1      the harvest target: main pictures, description pictures, all pictures
//   btn1     Run; disabled until the first File > New. In the current reading it is
//            disabled and hidden while a run goes, and btn2 (Stop) stands in its place
//   mmo1     the log pane: instructions at start, then the run log
//   pnl1     the panel at the bottom, holding lbl1 ("save folder:"), lbldir (the
//            save folder itself, elided in the middle when long, in full in its
//            tooltip) and, right-aligned, lblprogress (the latest run's progress) and
//            btn3 (retry the failed products), shown after a run of the current
//            reading in which some product was not harvested, until the next run
// Positions and sizes are those of a 96 DPI screen, scaled by the screen's logical
// DPI / 96, or less where the screen has no room for that (app/window_fit.h).
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/window_settings.h"
#include "base/app_dir.h"
#include "base/result.h"
#include "harvest/caption_settings.h"
#include "harvest/defaults.h"
#include "harvest/picture_settings.h"
#include "harvest/product_repeat.h"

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
  // `app_dir` (file-system bytes, ending in "/") is the program's folder, or a test's
  // own; the job list and the default save folder follow from it
  // (harvest::DefaultPlaces). `settings_file` keeps the chosen save folder between
  // starts.
  explicit MainWindow(Desktop desktop, std::string app_dir = base::AppDir(),
                      QString settings_file = DefaultSettingsFile());
  ~MainWindow() override;

 protected:
  // Closing the window ends the process. While a run of the current reading goes it
  // asks first, then stops the run and waits for it (a few seconds at most); the
  // legacy reading ends at once, runs and all, without a question.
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
  void btn2Click();
  void btn3Click();
  void Caption1Click();
  void Verify1Click();
  void Cookies1Click();

 private:
  void MakeMenu();
  void MakeControls();
  // Makes the data folder and the default save folder, and shows the remembered save
  // folder, or the default one when none is remembered or it has gone.
  void PrepareFolders();
  // Lays the docked controls out for the client area's size: the banner at the top,
  // the panel at the bottom, the log pane right above it, all three full width.
  void LayOutDocked();
  // Shows the save folder in lbldir, elided in the middle to the room that the panel
  // leaves beside the progress.
  void ShowSaveFolder();
  // Shows `text` as the progress of run number `run`, if that is the latest run.
  void ShowProgress(int run, const QString& text);
  void ShowCommandError(const base::Error& error);
  // Starts a run: of the whole job list, or only of `only_lines` (1-based), through the
  // browser on the desktop when `in_browser`; `repeat` says what becomes of products
  // an earlier run recorded (Settings > Again1 asks for kAgain over kSkipDone).
  void StartHarvest(std::vector<std::size_t> only_lines, bool in_browser,
                    harvest::RepeatRule repeat = harvest::RepeatRule::kSkipDone);
  // The end of run number `run`, on the window thread, with the lines of the products
  // a robot check held back and the number of products not harvested (none of either
  // when the run was stopped).
  void RunEnded(int run, std::vector<std::size_t> blocked_lines, std::size_t failed);
  // Says that no editor took the job list, with its path, and offers its folder.
  void NoEditor();
  // Whether a browser is there for the robot check (Desktop::has_browser).
  bool HasBrowser() const;
  // Says how to get a browser, or cookies, for the products a robot check held back.
  void ShowNoBrowser();
  // Where an imported cookies.txt is kept: beside the settings file.
  std::string CookiesFile() const;
  // Stops the run in hand and waits for its end, for at most kStopWait.
  void StopAndWait();
  bool RunGoing() const { return running_ > 0; }
  int Scaled(int pixels_at_96_dpi) const;

  Desktop desktop_;
  const std::string app_dir_;
  const harvest::DataPlaces places_;
  const QString settings_file_;
  WindowSettings settings_;
  std::string save_folder_;      // file-system bytes, ends in "/"; window thread only
  std::string run_save_folder_;  // the latest run's save folder; empty before a run
  int latest_run_ = 0;
  int running_ = 0;  // runs started and not yet ended
  // The run's stop flag; each run has its own, which its end callback keeps alive.
  std::shared_ptr<std::atomic<bool>> stop_;
  // When Run was last clicked: Stop takes its place, and the second click of a double
  // click on Run must not stop the run it started.
  QElapsedTimer run_clicked_;
  harvest::CaptionSettings caption_;
  harvest::PictureSettings pictures_;  // Settings > 水印设置…'s preset and kinds
  std::vector<std::size_t> blocked_lines_;  // of the latest run of the current reading
  bool browser_advice_given_ = false;       // said once per start, not after each run
  double scale_ = 1.0;
  std::shared_ptr<PaneRunLog> log_;         // the legacy reading's: GBK, workers wait
  std::shared_ptr<PaneRunLog> queued_log_;  // the current reading's: they never do

  // The controls, each under its object name (in quotes), by which the tests and the
  // design find it; the list at the top of this file says what each does.
  QMenuBar* menu_bar_ = nullptr;            // "mm1"
  QMenu* file_menu_ = nullptr;              // "N1"
  QAction* new_action_ = nullptr;           // "New1"
  QAction* open_action_ = nullptr;          // "N2"
  QAction* file_separator_ = nullptr;       // "N3"
  QAction* close_action_ = nullptr;         // "Close1"
  QAction* verify_action_ = nullptr;        // "Verify1"
  QAction* cookies_action_ = nullptr;       // "Cookies1"
  QMenu* settings_menu_ = nullptr;          // "shezhi1"
  QAction* save_folder_action_ = nullptr;   // "Save1"
  QAction* browser_action_ = nullptr;       // "Browser1"
  QAction* legacy_action_ = nullptr;        // "Legacy1"
  QAction* caption_action_ = nullptr;       // "Caption1"
  QAction* again_action_ = nullptr;         // "Again1"
  QAction* marketplace_action_ = nullptr;   // "Web1"
  QWidget* client_ = nullptr;               // "client"
  QLabel* banner_ = nullptr;                // "img1"
  QGroupBox* target_box_ = nullptr;         // "rg1"
  QButtonGroup* target_buttons_ = nullptr;  // its buttons are "rg1_item0" to "rg1_item2"
  QPushButton* run_button_ = nullptr;       // "btn1"
  QPushButton* stop_button_ = nullptr;      // "btn2"
  QPushButton* retry_button_ = nullptr;     // "btn3"
  QPlainTextEdit* log_pane_ = nullptr;      // "mmo1"
  QFrame* panel_ = nullptr;                 // "pnl1"
  QLabel* folder_caption_ = nullptr;        // "lbl1"
  QLabel* folder_label_ = nullptr;          // "lbldir"
  QLabel* progress_label_ = nullptr;        // "lblprogress"
};

}  // namespace app
