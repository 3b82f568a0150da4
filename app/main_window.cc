#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "app/caption_dialog.h"
#include "app/error_box.h"
#include "app/pane_run_log.h"
#include "app/path_text.h"
#include "app/run_progress.h"
#include "app/verify_advice.h"
#include "app/window_fit.h"
#include "app/window_texts.h"
#include "base/ensure_folder.h"
#include "base/system_error.h"
#include "base/system_path.h"
#include "browser/browser_page_source.h"
#include "harvest/defaults.h"
#include "harvest/failure_cause.h"
#include "harvest/job_list.h"
#include "harvest/run.h"
#include "harvest/run_preflight.h"
#include "harvest/run_tally.h"
#include "harvest/settings.h"
#include "net/cookie_file.h"

// Resources compiled into a static library are registered only when asked for by name,
// and the macro must be used outside any namespace.
static void InitPictures() { Q_INIT_RESOURCE(pictures); }

namespace app {
namespace {

QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Geometry of the controls on a 96 DPI screen.
constexpr int kClientWidth = 548;
constexpr int kClientHeight = 419;
constexpr int kBannerHeight = 102;
constexpr int kLogHeight = 197;
constexpr int kLogTop = 187;       // where the log pane starts in the design's layout
constexpr int kMinLogHeight = 80;  // what it keeps on a screen short of room
constexpr int kPanelHeight = 35;
constexpr int kFontPixels = 13;
constexpr int kRunPictureSize = 45;

// The radio group's items in their order on screen.
harvest::HarvestTarget TargetOfItem(int id) {
  switch (id) {
    case 1: return harvest::HarvestTarget::kDescription;
    case 2: return harvest::HarvestTarget::kAll;
    case 3:
      return harvest::HarvestTarget::kVideo;
    default: return harvest::HarvestTarget::kMain;
  }
}

int ItemOfTarget(harvest::HarvestTarget target) {
  switch (target) {
    case harvest::HarvestTarget::kDescription: return 1;
    case harvest::HarvestTarget::kAll: return 2;
    case harvest::HarvestTarget::kVideo: return 3;
    case harvest::HarvestTarget::kMain: return 0;
  }
  return 0;
}

// Why the job list at `path` cannot be read, in the seller's words.
QString JobListReason(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(base::FsPath(path), error)) return FromUtf8(kReasonNoFile);
  if (std::filesystem::is_directory(base::FsPath(path), error))
    return FromUtf8(kReasonIsFolder);
  return FromUtf8(kReasonUnreadable);
}

// Why a folder cannot be made, in the dialog's words where it has its own, else in the
// words every failure of that cause gets.
QString FolderReason(const base::Error& error) {
  switch (error.cause.cause) {
    case base::Cause::kPermission:
      return FromUtf8(kReasonNoPermission);
    case base::Cause::kReadOnly:
      return FromUtf8(kReasonReadOnly);
    case base::Cause::kNoSpace:
      return FromUtf8(kReasonDiskFull);
    case base::Cause::kFileInTheWay:
      return FromUtf8(kReasonFileInTheWay);
    case base::Cause::kNoDrive:
      return FromUtf8(kReasonNoDrive);
    // The detail is the engine's English, or the system's words in its own language:
    // neither belongs in a Chinese sentence.
    case base::Cause::kOther:
      return FromUtf8(kReasonFolderOther);
    default:
      return FromUtf8(harvest::FailureCause(error.cause, ""));
  }
}

// The bad values of the settings file `file`, one line each, for the box that says
// they were not used.
QString SettingProblemsText(const QString& file,
                            const std::vector<harvest::SettingProblem>& problems) {
  // A caption text may be long; the box shows its start.
  constexpr qsizetype kShownValue = 40;
  QStringList lines;
  for (const harvest::SettingProblem& problem : problems) {
    QString value = FromUtf8(problem.value);
    if (value.size() > kShownValue) value = value.left(kShownValue) + QChar(0x2026);
    lines << FromUtf8(kSettingProblemLine)
                 .arg(problem.line)
                 .arg(FromUtf8(problem.key), value, FromUtf8(problem.error.detail));
  }
  return FromUtf8(kSettingsBad)
      .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()))
      .arg(problems.size())
      .arg(lines.join(u'\n'));
}

// How long closing the window waits for a stopped run to end.
constexpr int kStopWaitMs = 5000;

// The folder that holds the file at `native`, in the same form.
std::string FolderOf(const std::string& native) {
  return base::SystemPath::FromFs(base::FsPath(native).parent_path()).native();
}

// A folder from the chooser ("/" for the root) as the save folder it names: a folder
// gets images/ inside it; the root gives "//images/", which the system reads as one
// separator.
std::string SaveFolderIn(const QString& chosen) {
  return NativePath(chosen) + "/images/";
}

}  // namespace

MainWindow::MainWindow(Desktop desktop, std::string app_dir, QString settings_file)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      desktop_(std::move(desktop)),
      app_dir_(std::move(app_dir)),
      places_(harvest::DefaultPlaces(app_dir_)),
      settings_file_(settings_file),
      settings_(std::move(settings_file)) {
  InitPictures();
  setObjectName("frmkelvaro");
  // Qt scales by the device pixel ratio on its own; what is left of the logical DPI
  // beyond 96 (a forced font DPI, a desktop that sets it) is scaled here.
  if (const QScreen* screen = this->screen())
    scale_ = screen->logicalDotsPerInchY() / 96.0;

  setWindowTitle(FromUtf8(kTitlePrefix) + FromUtf8(harvest::kMakerContact));
  setWindowIcon(QIcon(":/pictures/velmar.png"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);

  MakeMenu();
  // A title bar is about two lines of the menu's text high; the frame adds little.
  if (const QScreen* screen = this->screen()) {
    const int menu = menu_bar_->sizeHint().height();
    scale_ = FittingScale(scale_, kClientHeight, 2 * menu + menu / 2,
                          screen->availableGeometry().height());
  }
  MakeControls();
  log_ = std::make_shared<PaneRunLog>(log_pane_, PaneRunLog::Handover::kWaits,
                                      PaneRunLog::Encoding::kGbk);
  queued_log_ = std::make_shared<PaneRunLog>(log_pane_, PaneRunLog::Handover::kQueued);

  // Where even the design's own size is too tall, the log pane gives up height.
  int window_height = Scaled(kClientHeight) + menu_bar_->sizeHint().height();
  if (const QScreen* screen = this->screen()) {
    const int room =
        screen->availableGeometry().height() - 2 * menu_bar_->sizeHint().height();
    window_height = std::max(std::min(window_height, room),
                             window_height - Scaled(kLogHeight - kMinLogHeight));
  }
  resize(Scaled(kClientWidth), window_height);
  const QRect desktop_area = screen() ? screen()->virtualGeometry() : QRect();
  move(desktop_area.left() + std::max(0, (desktop_area.width() - width()) / 2),
       desktop_area.top() + std::max(0, (desktop_area.height() - height()) / 2));

  PrepareFolders();
}

MainWindow::~MainWindow() = default;

int MainWindow::Scaled(int pixels_at_96_dpi) const {
  return qRound(pixels_at_96_dpi * scale_);
}

void MainWindow::MakeMenu() {
  menu_bar_ = new QMenuBar(this);
  menu_bar_->setObjectName("mm1");
  setMenuBar(menu_bar_);

  file_menu_ = menu_bar_->addMenu(FromUtf8(kFileMenu));
  file_menu_->setObjectName("N1");
  new_action_ = file_menu_->addAction(FromUtf8(kNewItem), this, &MainWindow::New1Click);
  new_action_->setObjectName("New1");
  open_action_ = file_menu_->addAction(FromUtf8(kOpenItem), this, &MainWindow::N2Click);
  open_action_->setObjectName("N2");
  verify_action_ =
      file_menu_->addAction(FromUtf8(kVerifyItem), this, &MainWindow::Verify1Click);
  verify_action_->setObjectName("Verify1");
  verify_action_->setEnabled(false);
  file_separator_ = file_menu_->addSeparator();
  file_separator_->setObjectName("N3");
  close_action_ =
      file_menu_->addAction(FromUtf8(kCloseItem), this, &MainWindow::Close1Click);
  close_action_->setObjectName("Close1");

  settings_menu_ = menu_bar_->addMenu(FromUtf8(kSettingsMenu));
  settings_menu_->setObjectName("shezhi1");
  save_folder_action_ =
      settings_menu_->addAction(FromUtf8(kSaveFolderItem), this, &MainWindow::Save1Click);
  save_folder_action_->setObjectName("Save1");
  caption_action_ =
      settings_menu_->addAction(FromUtf8(kCaptionItem), this, &MainWindow::Caption1Click);
  caption_action_->setObjectName("Caption1");
  cookies_action_ =
      settings_menu_->addAction(FromUtf8(kCookiesItem), this, &MainWindow::Cookies1Click);
  cookies_action_->setObjectName("Cookies1");
  browser_action_ = settings_menu_->addAction(FromUtf8(kBrowserItem));
  browser_action_->setObjectName("Browser1");
  browser_action_->setCheckable(true);
  browser_action_->setChecked(settings_.ReadsThroughBrowser());
  connect(browser_action_, &QAction::toggled, this,
          [this](bool on) { settings_.SetReadsThroughBrowser(on); });
  legacy_action_ = settings_menu_->addAction(FromUtf8(kLegacyItem));
  legacy_action_->setObjectName("Legacy1");
  legacy_action_->setCheckable(true);
  legacy_action_->setChecked(settings_.ReadsLegacy());
  // Not remembered: a window that always harvested everything again would refetch
  // whole lists without the seller noticing. The legacy reading harvests everything
  // anyway.
  again_action_ = settings_menu_->addAction(FromUtf8(kAgainItem));
  again_action_->setObjectName("Again1");
  again_action_->setCheckable(true);
  connect(legacy_action_, &QAction::toggled, this, [this](bool on) {
    settings_.SetReadsLegacy(on);
    caption_action_->setEnabled(!on);
    again_action_->setEnabled(!on);
    // The legacy reading knows of no video.
    QAbstractButton* video =
        target_buttons_->button(ItemOfTarget(harvest::HarvestTarget::kVideo));
    if (on && video->isChecked()) target_buttons_->button(0)->setChecked(true);
    video->setEnabled(!on);
  });
  caption_action_->setEnabled(!legacy_action_->isChecked());
  again_action_->setEnabled(!legacy_action_->isChecked());

  marketplace_action_ =
      menu_bar_->addAction(FromUtf8(kWebItem), this, &MainWindow::Web1Click);
  marketplace_action_->setObjectName("Web1");
}

void MainWindow::MakeControls() {
  client_ = new QWidget(this);
  client_->setObjectName("client");
  QFont font("Tahoma");
  font.setPixelSize(Scaled(kFontPixels));
  client_->setFont(font);
  setCentralWidget(client_);
  client_->installEventFilter(this);

  banner_ = new QLabel(client_);
  banner_->setObjectName("img1");
  banner_->setPixmap(QPixmap(":/pictures/banner.jpg"));
  banner_->setScaledContents(true);
  banner_->setCursor(Qt::PointingHandCursor);
  banner_->installEventFilter(this);

  target_box_ = new QGroupBox(FromUtf8(kTargetGroup), client_);
  target_box_->setObjectName("rg1");
  target_box_->setGeometry(Scaled(16), Scaled(119), Scaled(385), Scaled(52));
  target_buttons_ = new QButtonGroup(target_box_);
  const char* const items[] = {kTargetMain, kTargetDescription, kTargetAll, kTargetVideo};
  constexpr int kItems = std::size(items);
  // Four columns in one row, below the caption, each a quarter of the inner width.
  const int caption_height = QFontMetrics(font).height();
  const int column_width = (target_box_->width() - Scaled(10)) / kItems;
  const int row_top = caption_height + Scaled(1);
  const int row_height = target_box_->height() - caption_height - Scaled(5);
  for (int i = 0; i < kItems; ++i) {
    auto* item = new QRadioButton(FromUtf8(items[i]), target_box_);
    item->setObjectName(QString("rg1_item%1").arg(i));
    item->setGeometry(Scaled(8) + i * column_width, row_top, column_width, row_height);
    target_buttons_->addButton(item, i);
  }
  // The legacy reading starts on the first item, as the design's window always did.
  target_buttons_
      ->button(legacy_action_->isChecked() ? 0 : ItemOfTarget(settings_.Target()))
      ->setChecked(true);
  target_buttons_->button(ItemOfTarget(harvest::HarvestTarget::kVideo))
      ->setEnabled(!legacy_action_->isChecked());
  connect(target_buttons_, &QButtonGroup::idClicked, this,
          [this](int id) { settings_.SetTarget(TargetOfItem(id)); });
  // Qt makes the group one tab stop only once an item has had the focus; until then
  // every item is a stop, and Shift+Tab from Run would land on the last, unselected one.
  for (int i = 1; i < kItems; ++i) {
    QAbstractButton* item = target_buttons_->button(i);
    item->setFocusPolicy(
        static_cast<Qt::FocusPolicy>(item->focusPolicy() & ~Qt::TabFocus));
  }

  run_button_ = new QPushButton(FromUtf8(kRunButton), client_);
  run_button_->setObjectName("btn1");
  run_button_->setGeometry(Scaled(411), Scaled(127), Scaled(121), Scaled(44));
  QFont bold = font;
  bold.setBold(true);
  run_button_->setFont(bold);
  // An icon made from a pixmap never grows past the pixmap's own size, so the picture
  // is scaled before it becomes the icon.
  const QSize run_picture(Scaled(kRunPictureSize), Scaled(kRunPictureSize));
  run_button_->setIcon(
      QIcon(QPixmap(":/pictures/run_arrow.png")
                .scaled(run_picture, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  run_button_->setIconSize(run_picture);
  run_button_->setEnabled(false);
  connect(run_button_, &QPushButton::clicked, this, &MainWindow::btn1Click);
  // No room beside Run in the design's layout: Stop takes its place while a run goes.
  stop_button_ = new QPushButton(FromUtf8(kStopButton), client_);
  stop_button_->setObjectName("btn2");
  stop_button_->setGeometry(run_button_->geometry());
  stop_button_->setFont(bold);
  stop_button_->hide();
  connect(stop_button_, &QPushButton::clicked, this, &MainWindow::btn2Click);

  log_pane_ = new QPlainTextEdit(client_);
  log_pane_->setObjectName("mmo1");
  log_pane_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_pane_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  log_pane_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  log_pane_->setTabChangesFocus(true);
  QStringList instructions;
  for (const char* line : kInstructions) instructions << FromUtf8(line);
  log_pane_->setPlainText(instructions.join(u'\n'));

  panel_ = new QFrame(client_);
  panel_->setObjectName("pnl1");
  panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  folder_caption_ = new QLabel(FromUtf8(kSaveFolderLabel), panel_);
  folder_caption_->setObjectName("lbl1");
  folder_caption_->setGeometry(Scaled(14), Scaled(10), Scaled(75), Scaled(16));
  // Qt has no role for the desktop's window-frame colour; black is its usual value.
  QPalette frame_colour = folder_caption_->palette();
  frame_colour.setColor(QPalette::WindowText, Qt::black);
  folder_caption_->setPalette(frame_colour);
  folder_label_ = new QLabel(panel_);
  folder_label_->setObjectName("lbldir");
  folder_label_->move(Scaled(94), Scaled(10));
  progress_label_ = new QLabel(panel_);
  progress_label_->setObjectName("lblprogress");
  progress_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The design's rows above have no room; the panel's right end has.
  retry_button_ = new QPushButton(FromUtf8(kRetryFailedButton), panel_);
  retry_button_->setObjectName("btn3");
  retry_button_->hide();
  connect(retry_button_, &QPushButton::clicked, this, &MainWindow::btn3Click);

  // The log pane first, then the target, then Run; the panel and its labels take no
  // focus.
  setTabOrder(log_pane_, target_buttons_->button(0));
  setTabOrder(target_buttons_->button(0), target_buttons_->button(1));
  setTabOrder(target_buttons_->button(1), target_buttons_->button(2));
  setTabOrder(target_buttons_->button(2), run_button_);
  log_pane_->setFocus();
}

void MainWindow::PrepareFolders() {
  (void)base::EnsureFolder(places_.save_folder);
  (void)base::EnsureFolder(FolderOf(places_.job_list));
  save_folder_ = places_.save_folder;
  if (const QString chosen = settings_.ChosenSaveFolder(); !chosen.isEmpty()) {
    std::error_code ignored;
    if (std::filesystem::is_directory(base::FsPath(NativePath(chosen)), ignored)) {
      save_folder_ = SaveFolderIn(chosen);
    } else {
      // A removed drive or a deleted folder: the run would make it anew, somewhere the
      // user no longer looks.
      settings_.SetChosenSaveFolder(QString());
      log_pane_->appendPlainText(FromUtf8(kSaveFolderGone).arg(PathText(save_folder_)));
    }
  }
  ShowSaveFolder();
  harvest::KeptCaptionSettings caption = settings_.Caption();
  harvest::KeptPictureSettings pictures = settings_.Pictures();
  caption_ = std::move(caption.settings);
  pictures_ = std::move(pictures.settings);
  // One box for both groups, in the file's order.
  std::vector<harvest::SettingProblem> problems = std::move(caption.problems);
  problems.insert(problems.end(), pictures.problems.begin(), pictures.problems.end());
  harvest::InFileOrder(problems);
  if (!problems.empty()) {
    desktop_.show_error(this, FromUtf8(kSettingsCaption),
                        SettingProblemsText(settings_file_, problems));
  }
}

void MainWindow::LayOutDocked() {
  const int width = client_->width();
  const int height = client_->height();
  banner_->setGeometry(0, 0, width, Scaled(kBannerHeight));
  panel_->setGeometry(0, height - Scaled(kPanelHeight), width, Scaled(kPanelHeight));
  // The log pane keeps its height unless the client is shorter than the design's;
  // then it takes what lies between the controls above it and the panel.
  const int log_height =
      std::max(0, std::min(Scaled(kLogHeight), panel_->y() - Scaled(kLogTop)));
  log_pane_->setGeometry(0, panel_->y() - log_height, width, log_height);
  ShowSaveFolder();
}

void MainWindow::ShowSaveFolder() {
  const int margin = Scaled(14);
  const int gap = Scaled(12);
  int progress_right = panel_->width() - margin;
  if (retry_button_->isVisible()) {
    retry_button_->resize(retry_button_->sizeHint().width(),
                          panel_->height() - Scaled(8));
    retry_button_->move(panel_->width() - Scaled(4) - retry_button_->width(), Scaled(4));
    progress_right = retry_button_->x() - gap;
  }
  progress_label_->adjustSize();
  progress_label_->move(progress_right - progress_label_->width(), folder_label_->y());
  int right = panel_->width() - margin;
  if (!progress_label_->text().isEmpty()) right = progress_label_->x() - gap;
  const int room = std::max(0, right - folder_label_->x());
  const QString full = PathText(save_folder_);
  folder_label_->setText(
      folder_label_->fontMetrics().elidedText(full, Qt::ElideMiddle, room));
  folder_label_->setToolTip(full);
  folder_label_->adjustSize();
  if (folder_label_->width() > room) folder_label_->resize(room, folder_label_->height());
}

void MainWindow::ShowProgress(int run, const QString& text) {
  if (run != latest_run_) return;
  progress_label_->setText(text);
  ShowSaveFolder();
}

void MainWindow::ShowCommandError(const base::Error& error) {
  desktop_.show_error(this, ApplicationTitle(QCoreApplication::applicationFilePath()),
                      ErrorBoxText(FromUtf8(error.detail)));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  // FormClose; a run of the current reading is stopped in order first.
  if (RunGoing() && stop_ != nullptr) {
    if (!desktop_.ask(this, FromUtf8(kCloseCaption), FromUtf8(kCloseDuringRun))) return;
    StopAndWait();
  }
  desktop_.exit_process(0);
}

void MainWindow::StopAndWait() {
  if (stop_ != nullptr) stop_->store(true);
  stop_button_->setEnabled(false);
  QElapsedTimer waited;
  waited.start();
  // The run's end arrives as a queued call, so the event loop runs meanwhile; input is
  // held back, so that nothing starts while the window waits.
  while (RunGoing() && waited.elapsed() < kStopWaitMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  }
}

void MainWindow::RunEnded(int run, std::vector<std::size_t> blocked_lines,
                          std::size_t failed) {
  if (running_ > 0) --running_;
  if (run != latest_run_ || RunGoing()) return;
  const bool current = stop_ != nullptr;
  stop_.reset();
  stop_button_->hide();
  stop_button_->setEnabled(true);
  run_button_->show();
  run_button_->setEnabled(true);
  if (!current) return;
  retry_button_->setVisible(failed > 0);
  ShowSaveFolder();
  blocked_lines_ = std::move(blocked_lines);
  verify_action_->setEnabled(!blocked_lines_.empty());
  if (blocked_lines_.empty()) return;
  if (!HasBrowser()) {
    // Without a browser the offer could only end in the same check: the advice is said
    // once, and File > 在浏览器中验证 says it again when asked.
    if (!browser_advice_given_) ShowNoBrowser();
    return;
  }
  if (desktop_.ask(this, FromUtf8(kCloseCaption),
                   FromUtf8(kVerifyQuestion).arg(blocked_lines_.size()))) {
    Verify1Click();
  }
}

bool MainWindow::HasBrowser() const {
  return desktop_.has_browser ? desktop_.has_browser() : !browser::FindBrowser().empty();
}

void MainWindow::ShowNoBrowser() {
  browser_advice_given_ = true;
  desktop_.show_error(this, FromUtf8(kCloseCaption),
                      FromUtf8(kNoBrowserForVerify)
                          .arg(blocked_lines_.size())
                          .arg(FromUtf8(NoBrowserAdvice())));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) {
    LayOutDocked();
  } else if (watched == banner_ && event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
             banner_->rect().contains(
                 static_cast<QMouseEvent*>(event)->position().toPoint())) {
    img1Click();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::New1Click() {
  const std::string& path = places_.job_list;
  if (base::Result<void> made = harvest::MakeJobList(path); !made) {
    ShowCommandError(made.error());
    return;
  }
  run_button_->setEnabled(!RunGoing() || legacy_action_->isChecked());
  desktop_.open(QUrl::fromLocalFile(PathText(path)),
                [window = QPointer<MainWindow>(this)](bool opened) {
                  if (!opened && window) window->NoEditor();
                });
}

void MainWindow::NoEditor() {
  // No editor took the list: the seller has to find it another way.
  const std::string& path = places_.job_list;
  if (desktop_.ask(this, FromUtf8(kCloseCaption),
                   FromUtf8(kNoEditor).arg(PathText(path)))) {
    desktop_.open(QUrl::fromLocalFile(PathText(FolderOf(path) + "/")), nullptr);
  }
}

void MainWindow::N2Click() {
  const std::string& folder =
      run_save_folder_.empty() ? places_.data_folder : run_save_folder_;
  desktop_.open(QUrl::fromLocalFile(PathText(folder)), nullptr);
}

void MainWindow::Close1Click() {
  const bool stoppable = RunGoing() && stop_ != nullptr;
  if (desktop_.ask(this, FromUtf8(kCloseCaption),
                   FromUtf8(stoppable ? kCloseDuringRun : kCloseQuestion))) {
    if (stoppable) StopAndWait();
    desktop_.exit_process(0);
  }
}

void MainWindow::Caption1Click() {
  CaptionDialog dialog(
      caption_, pictures_,
      [this](QWidget* owner) {
        return desktop_.choose_file
                   ? desktop_.choose_file(owner, FromUtf8(kLogoChooserTitle),
                                          FromUtf8(kLogoChooserFilter))
                   : QString();
      },
      this);
  if (dialog.exec() != QDialog::Accepted) return;
  caption_ = dialog.Settings();
  settings_.SetCaption(caption_);
  pictures_ = dialog.Pictures();
  settings_.SetPictures(pictures_);
}

void MainWindow::btn2Click() {
  if (run_clicked_.isValid() &&
      run_clicked_.elapsed() < QApplication::doubleClickInterval())
    return;
  if (stop_ != nullptr) stop_->store(true);
  stop_button_->setEnabled(false);
}

void MainWindow::Save1Click() {
  const QString chosen = desktop_.choose_folder(this, FromUtf8(kChooseFolderTitle));
  // Cancel keeps the folder in use, the remembered one included.
  if (chosen.isEmpty()) return;
  save_folder_ = SaveFolderIn(chosen);
  settings_.SetChosenSaveFolder(chosen);
  ShowSaveFolder();
}

void MainWindow::Web1Click() {
  desktop_.open(QUrl(FromUtf8(harvest::kMarketplaceUrl)), nullptr);
}

void MainWindow::img1Click() {
  desktop_.open(QUrl(FromUtf8(harvest::kMakerHomeUrl)), nullptr);
}

namespace {

// The job-list lines of the products a robot check held back in one run, and how
// many products it did not harvest. Items end on pool threads; the window reads them
// once the run has ended.
class RunFailures : public harvest::RunObserver {
 public:
  void OnItemEnd(const harvest::ItemEnded& event) override {
    std::lock_guard lock(mutex_);
    tally_.Count(event);
    if (event.outcome == harvest::ItemOutcome::kBlocked) lines_.push_back(event.line);
  }
  std::size_t Failed() {
    std::lock_guard lock(mutex_);
    return tally_.not_done();
  }
  std::vector<std::size_t> Lines() {
    std::lock_guard lock(mutex_);
    std::vector<std::size_t> lines = lines_;
    std::sort(lines.begin(), lines.end());
    return lines;
  }

 private:
  std::mutex mutex_;
  std::vector<std::size_t> lines_;
  harvest::RunTally tally_;
};

}  // namespace

void MainWindow::btn1Click() {
  run_clicked_.start();
  StartHarvest({}, false);
}

void MainWindow::btn3Click() {
  if (RunGoing()) return;
  StartHarvest({}, false, harvest::RepeatRule::kOnlyFailed);
}

void MainWindow::Verify1Click() {
  if (blocked_lines_.empty() || RunGoing()) return;
  if (!HasBrowser()) return ShowNoBrowser();
  StartHarvest(blocked_lines_, true);
}

void MainWindow::Cookies1Click() {
  const QString chosen = desktop_.choose_file
                             ? desktop_.choose_file(this, FromUtf8(kCookiesChooserTitle),
                                                    FromUtf8(kCookiesChooserFilter))
                             : QString();
  if (chosen.isEmpty()) return;
  const std::string path = NativePath(chosen);
  base::Result<std::size_t> cookies = net::CountCookieFileEntries(path);
  if (!cookies || *cookies == 0) {
    desktop_.show_error(this, FromUtf8(kSettingsCaption),
                        FromUtf8(kCookiesUnusable).arg(chosen));
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(base::FsPath(CookiesFile()).parent_path(), error);
  std::filesystem::copy_file(base::FsPath(path), base::FsPath(CookiesFile()),
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    // The engine's words for the cause; only a cause it has no words for is the
    // system's.
    desktop_.show_error(
        this, FromUtf8(kSettingsCaption),
        FromUtf8(kCookiesNotKept)
            .arg(PathText(CookiesFile()),
                 FromUtf8(harvest::FailureCause(
                     base::CauseOfErrno(error.default_error_condition().value()),
                     error.message()))));
    return;
  }
  log_pane_->appendPlainText(FromUtf8(kCookiesImported).arg(*cookies));
}

std::string MainWindow::CookiesFile() const {
  return NativePath(QFileInfo(settings_file_).absolutePath()) + "/cookies.txt";
}

void MainWindow::StartHarvest(std::vector<std::size_t> only_lines, bool in_browser,
                              harvest::RepeatRule repeat) {
  harvest::RunRequest request;
  request.only_lines = std::move(only_lines);
  request.job_list_path = base::SystemPath::FromNative(places_.job_list);
  request.target = TargetOfItem(target_buttons_->checkedId());
  request.save_folder = base::SystemPath::FromNative(save_folder_);
  request.caption = harvest::CaptionText();
  const bool legacy = legacy_action_->isChecked();
  std::shared_ptr<std::atomic<bool>> stop;
  if (legacy) {
    request.reading = harvest::Reading::kLegacy;
  } else {
    // The list, the caption and the save folder are checked before anything starts,
    // so that the seller hears why in words, with what to do. The imported cookies are
    // read once for the run; a file that can no longer be read leaves the run without
    // cookies, as before the import.
    harvest::Preflight preflight;
    preflight.caption = caption_;
    request.pictures = pictures_;
    preflight.cookies_file = CookiesFile();
    preflight.cookies_required = false;
    std::expected<void, harvest::PreflightFailure> ready =
        harvest::PreflightRun(preflight, request);
    if (!ready) {
      switch (ready.error().step) {
        case harvest::PreflightStep::kJobList:
          if (desktop_.ask(this, FromUtf8(kCloseCaption),
                           FromUtf8(kJobListMissing)
                               .arg(PathText(places_.job_list),
                                    JobListReason(places_.job_list)))) {
            New1Click();
          }
          return;
        case harvest::PreflightStep::kSaveFolder:
          desktop_.show_error(
              this, FromUtf8(kSettingsCaption),
              FromUtf8(kSaveFolderCannotBeMade)
                  .arg(PathText(save_folder_), FolderReason(ready.error().error)));
          return;
        case harvest::PreflightStep::kCaption:
          desktop_.show_error(this, FromUtf8(kSettingsCaption),
                              FromUtf8(kLogoCannotBeRead).arg(PathText(caption_.logo)));
          return;
        case harvest::PreflightStep::kCookies:  // not required here: never fails
          desktop_.show_error(this, FromUtf8(kSettingsCaption),
                              FromUtf8(kCookiesUnusable).arg(PathText(CookiesFile())));
          return;
      }
    }
    stop = std::make_shared<std::atomic<bool>>(false);
    request.stop = stop.get();
    request.advice = harvest::Advice::kWindow;
  }
  // As velmar-harvest's default: today's client-rendered pages and robot checks go
  // through the browser when one is installed, unless the user turned it off. A second
  // reading of blocked products opens it on the desktop, where the seller passes the
  // check.
  request.browser_use = in_browser                     ? harvest::BrowserUse::kVisible
                        : browser_action_->isChecked() ? harvest::BrowserUse::kAuto
                                                       : harvest::BrowserUse::kNever;
  // Otherwise a product an earlier run harvested whole is skipped without a request.
  request.repeat = repeat == harvest::RepeatRule::kSkipDone && again_action_->isChecked()
                       ? harvest::RepeatRule::kAgain
                       : repeat;
  auto failures = std::make_shared<RunFailures>();
  request.observers.push_back(failures);
  // Runs may overlap; the panel shows the latest one that started. Its texts reach the
  // window thread as queued calls, through the application object, which outlives
  // the window, as the log's lines do.
  const int run = latest_run_ + 1;
  request.observers.push_back(std::make_shared<RunProgress>(
      [window = QPointer<MainWindow>(this), run](const QString& text) {
        // Once the application object is gone the process is ending.
        if (QCoreApplication* app = QCoreApplication::instance()) {
          QMetaObject::invokeMethod(
              app,
              [window, run, text] {
                if (window) window->ShowProgress(run, text);
              },
              Qt::QueuedConnection);
        }
      }));
  // The end comes on a pool thread; the flag lives until then.
  auto on_end = [window = QPointer<MainWindow>(this), run, stop, failures] {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app,
          [window, run, stopped = stop != nullptr && stop->load(),
           lines = failures->Lines(), failed = failures->Failed()] {
            if (!window) return;
            if (stopped)
              window->RunEnded(run, {}, 0);
            else
              window->RunEnded(run, lines, failed);
          },
          Qt::QueuedConnection);
    }
  };
  if (base::Result<std::size_t> started =
          harvest::StartRun(request, legacy ? log_ : queued_log_, on_end);
      !started) {
    if (started.error().code == base::ErrorCode::kBusy) {
      desktop_.show_error(this, FromUtf8(kCloseCaption),
                          FromUtf8(kSaveFolderBusy).arg(PathText(save_folder_)));
    } else if (legacy) {
      ShowCommandError(started.error());
    } else {
      // The preflight has read the list and made the folder: what is left is the
      // folder's lock. Its detail is the engine's English.
      const base::CauseCode cause = started.error().cause;
      desktop_.show_error(
          this, FromUtf8(kSettingsCaption),
          FromUtf8(kRunNotStarted)
              .arg(PathText(save_folder_),
                   cause.cause == base::Cause::kOther
                       ? FromUtf8(kReasonLockUnusable)
                       : FromUtf8(harvest::FailureCause(cause, ""))));
    }
    return;
  }
  latest_run_ = run;
  ++running_;
  run_save_folder_ = save_folder_;
  retry_button_->hide();
  ShowSaveFolder();
  if (!legacy) {
    // One run at a time: Stop stands where Run was until the run has ended.
    stop_ = std::move(stop);
    run_button_->setEnabled(false);
    run_button_->hide();
    stop_button_->setEnabled(true);
    stop_button_->show();
  }
}

}  // namespace app
