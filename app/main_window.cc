#include "app/main_window.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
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
#include "app/window_fit.h"
#include "app/window_texts.h"
#include "base/ensure_folder.h"
#include "base/system_path.h"
#include "harvest/defaults.h"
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
    default: return harvest::HarvestTarget::kMain;
  }
}

int ItemOfTarget(harvest::HarvestTarget target) {
  switch (target) {
    case harvest::HarvestTarget::kDescription: return 1;
    case harvest::HarvestTarget::kAll: return 2;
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

// Why a folder cannot be made, from the system's words in MakeFolder's detail.
QString FolderReason(const std::string& detail) {
  struct Known {
    const char* system;
    const char* reason;
  };
  static constexpr Known kKnown[] = {
      {"Permission denied", kReasonNoPermission},
      {"Read-only", kReasonReadOnly},
      {"No space", kReasonDiskFull},
      {"Not a directory", kReasonFileInTheWay},
      {"File exists", kReasonFileInTheWay},
      {"No such device", kReasonNoDrive},
  };
  for (const Known& known : kKnown) {
    if (detail.find(known.system) != std::string::npos) return FromUtf8(known.reason);
  }
  // The detail is the engine's English, or the system's words in its own language:
  // neither belongs in a Chinese sentence. TODO(#29): name the cause from the error's
  // cause code here once base::Error carries one.
  return FromUtf8(kReasonFolderOther);
}

// How long closing the window waits for a stopped run to end.
constexpr int kStopWaitMs = 5000;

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
    const int menu = mm1->sizeHint().height();
    scale_ = FittingScale(scale_, kClientHeight, 2 * menu + menu / 2,
                          screen->availableGeometry().height());
  }
  MakeControls();
  log_ = std::make_shared<PaneRunLog>(mmo1, PaneRunLog::Handover::kWaits,
                                      PaneRunLog::Encoding::kGbk);
  queued_log_ = std::make_shared<PaneRunLog>(mmo1, PaneRunLog::Handover::kQueued);

  // Where even the design's own size is too tall, the log pane gives up height.
  int window_height = Scaled(kClientHeight) + mm1->sizeHint().height();
  if (const QScreen* screen = this->screen()) {
    const int room = screen->availableGeometry().height() - 2 * mm1->sizeHint().height();
    window_height = std::max(std::min(window_height, room),
                             window_height - Scaled(kLogHeight - kMinLogHeight));
  }
  resize(Scaled(kClientWidth), window_height);
  const QRect desktop_area = screen() ? screen()->virtualGeometry() : QRect();
  move(desktop_area.left() + std::max(0, (desktop_area.width() - width()) / 2),
       desktop_area.top() + std::max(0, (desktop_area.height() - height()) / 2));

  FormCreate();
}

MainWindow::~MainWindow() = default;

int MainWindow::Scaled(int pixels_at_96_dpi) const {
  return qRound(pixels_at_96_dpi * scale_);
}

void MainWindow::MakeMenu() {
  mm1 = new QMenuBar(this);
  mm1->setObjectName("mm1");
  setMenuBar(mm1);

  N1 = mm1->addMenu(FromUtf8(kFileMenu));
  N1->setObjectName("N1");
  New1 = N1->addAction(FromUtf8(kNewItem), this, &MainWindow::New1Click);
  New1->setObjectName("New1");
  N2 = N1->addAction(FromUtf8(kOpenItem), this, &MainWindow::N2Click);
  N2->setObjectName("N2");
  Verify1 = N1->addAction(FromUtf8(kVerifyItem), this, &MainWindow::Verify1Click);
  Verify1->setObjectName("Verify1");
  Verify1->setEnabled(false);
  N3 = N1->addSeparator();
  N3->setObjectName("N3");
  Close1 = N1->addAction(FromUtf8(kCloseItem), this, &MainWindow::Close1Click);
  Close1->setObjectName("Close1");

  shezhi1 = mm1->addMenu(FromUtf8(kSettingsMenu));
  shezhi1->setObjectName("shezhi1");
  Save1 = shezhi1->addAction(FromUtf8(kSaveFolderItem), this, &MainWindow::Save1Click);
  Save1->setObjectName("Save1");
  Caption1 = shezhi1->addAction(FromUtf8(kCaptionItem), this, &MainWindow::Caption1Click);
  Caption1->setObjectName("Caption1");
  Cookies1 = shezhi1->addAction(FromUtf8(kCookiesItem), this, &MainWindow::Cookies1Click);
  Cookies1->setObjectName("Cookies1");
  Browser1 = shezhi1->addAction(FromUtf8(kBrowserItem));
  Browser1->setObjectName("Browser1");
  Browser1->setCheckable(true);
  Browser1->setChecked(settings_.ReadsThroughBrowser());
  connect(Browser1, &QAction::toggled, this,
          [this](bool on) { settings_.SetReadsThroughBrowser(on); });
  Legacy1 = shezhi1->addAction(FromUtf8(kLegacyItem));
  Legacy1->setObjectName("Legacy1");
  Legacy1->setCheckable(true);
  Legacy1->setChecked(settings_.ReadsLegacy());
  // Not remembered: a window that always harvested everything again would refetch
  // whole lists without the seller noticing. The legacy reading harvests everything
  // anyway.
  Again1 = shezhi1->addAction(FromUtf8(kAgainItem));
  Again1->setObjectName("Again1");
  Again1->setCheckable(true);
  connect(Legacy1, &QAction::toggled, this, [this](bool on) {
    settings_.SetReadsLegacy(on);
    Caption1->setEnabled(!on);
    Again1->setEnabled(!on);
  });
  Caption1->setEnabled(!Legacy1->isChecked());
  Again1->setEnabled(!Legacy1->isChecked());

  Web1 = mm1->addAction(FromUtf8(kWebItem), this, &MainWindow::Web1Click);
  Web1->setObjectName("Web1");
}

void MainWindow::MakeControls() {
  client_ = new QWidget(this);
  client_->setObjectName("client");
  QFont font("Tahoma");
  font.setPixelSize(Scaled(kFontPixels));
  client_->setFont(font);
  setCentralWidget(client_);
  client_->installEventFilter(this);

  img1 = new QLabel(client_);
  img1->setObjectName("img1");
  img1->setPixmap(QPixmap(":/pictures/banner.jpg"));
  img1->setScaledContents(true);
  img1->setCursor(Qt::PointingHandCursor);
  img1->installEventFilter(this);

  rg1 = new QGroupBox(FromUtf8(kTargetGroup), client_);
  rg1->setObjectName("rg1");
  rg1->setGeometry(Scaled(16), Scaled(119), Scaled(385), Scaled(52));
  rg1_items_ = new QButtonGroup(rg1);
  const char* const items[] = {kTargetMain, kTargetDescription, kTargetAll};
  // Three columns in one row, below the caption, each a third of the inner width.
  const int caption_height = QFontMetrics(font).height();
  const int column_width = (rg1->width() - Scaled(10)) / 3;
  const int row_top = caption_height + Scaled(1);
  const int row_height = rg1->height() - caption_height - Scaled(5);
  for (int i = 0; i < 3; ++i) {
    auto* item = new QRadioButton(FromUtf8(items[i]), rg1);
    item->setObjectName(QString("rg1_item%1").arg(i));
    item->setGeometry(Scaled(8) + i * column_width, row_top, column_width, row_height);
    rg1_items_->addButton(item, i);
  }
  // The legacy reading starts on the first item, as the design's window always did.
  rg1_items_->button(Legacy1->isChecked() ? 0 : ItemOfTarget(settings_.Target()))
      ->setChecked(true);
  connect(rg1_items_, &QButtonGroup::idClicked, this,
          [this](int id) { settings_.SetTarget(TargetOfItem(id)); });
  // Qt makes the group one tab stop only once an item has had the focus; until then
  // every item is a stop, and Shift+Tab from Run would land on the last, unselected one.
  for (int i = 1; i < 3; ++i) {
    QAbstractButton* item = rg1_items_->button(i);
    item->setFocusPolicy(
        static_cast<Qt::FocusPolicy>(item->focusPolicy() & ~Qt::TabFocus));
  }

  btn1 = new QPushButton(FromUtf8(kRunButton), client_);
  btn1->setObjectName("btn1");
  btn1->setGeometry(Scaled(411), Scaled(127), Scaled(121), Scaled(44));
  QFont bold = font;
  bold.setBold(true);
  btn1->setFont(bold);
  // An icon made from a pixmap never grows past the pixmap's own size, so the picture
  // is scaled before it becomes the icon.
  const QSize run_picture(Scaled(kRunPictureSize), Scaled(kRunPictureSize));
  btn1->setIcon(
      QIcon(QPixmap(":/pictures/run_arrow.png")
                .scaled(run_picture, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  btn1->setIconSize(run_picture);
  btn1->setEnabled(false);
  connect(btn1, &QPushButton::clicked, this, &MainWindow::btn1Click);
  // No room beside Run in the design's layout: Stop takes its place while a run goes.
  btn2 = new QPushButton(FromUtf8(kStopButton), client_);
  btn2->setObjectName("btn2");
  btn2->setGeometry(btn1->geometry());
  btn2->setFont(bold);
  btn2->hide();
  connect(btn2, &QPushButton::clicked, this, &MainWindow::btn2Click);

  mmo1 = new QPlainTextEdit(client_);
  mmo1->setObjectName("mmo1");
  mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mmo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  mmo1->setTabChangesFocus(true);
  QStringList instructions;
  for (const char* line : kInstructions) instructions << FromUtf8(line);
  mmo1->setPlainText(instructions.join(u'\n'));

  pnl1 = new QFrame(client_);
  pnl1->setObjectName("pnl1");
  pnl1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  lbl1 = new QLabel(FromUtf8(kSaveFolderLabel), pnl1);
  lbl1->setObjectName("lbl1");
  lbl1->setGeometry(Scaled(14), Scaled(10), Scaled(75), Scaled(16));
  // Qt has no role for the desktop's window-frame colour; black is its usual value.
  QPalette frame_colour = lbl1->palette();
  frame_colour.setColor(QPalette::WindowText, Qt::black);
  lbl1->setPalette(frame_colour);
  lbldir = new QLabel(pnl1);
  lbldir->setObjectName("lbldir");
  lbldir->move(Scaled(94), Scaled(10));
  lblprogress = new QLabel(pnl1);
  lblprogress->setObjectName("lblprogress");
  lblprogress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The design's rows above have no room; the panel's right end has.
  btn3 = new QPushButton(FromUtf8(kRetryFailedButton), pnl1);
  btn3->setObjectName("btn3");
  btn3->hide();
  connect(btn3, &QPushButton::clicked, this, &MainWindow::btn3Click);

  // The log pane first, then the target, then Run; the panel and its labels take no
  // focus.
  setTabOrder(mmo1, rg1_items_->button(0));
  setTabOrder(rg1_items_->button(0), rg1_items_->button(1));
  setTabOrder(rg1_items_->button(1), rg1_items_->button(2));
  setTabOrder(rg1_items_->button(2), btn1);
  mmo1->setFocus();
}

void MainWindow::FormCreate() {
  (void)base::EnsureFolder(places_.save_folder);
  (void)base::EnsureFolder(
      base::SystemPath::FromFs(base::FsPath(places_.job_list).parent_path()).native());
  save_folder_ = places_.save_folder;
  if (const QString chosen = settings_.ChosenSaveFolder(); !chosen.isEmpty()) {
    std::error_code ignored;
    if (std::filesystem::is_directory(base::FsPath(NativePath(chosen)), ignored)) {
      save_folder_ = SaveFolderIn(chosen);
    } else {
      // A removed drive or a deleted folder: the run would make it anew, somewhere the
      // user no longer looks.
      settings_.SetChosenSaveFolder(QString());
      mmo1->appendPlainText(FromUtf8(kSaveFolderGone).arg(PathText(save_folder_)));
    }
  }
  ShowSaveFolder();
  if (base::Result<harvest::CaptionSettings> caption = settings_.Caption()) {
    caption_ = std::move(*caption);
  } else {
    caption_ = harvest::DefaultCaptionSettings();
    desktop_.show_error(
        this, FromUtf8(kSettingsCaption),
        FromUtf8(kCaptionSettingBad).arg(FromUtf8(caption.error().detail)));
  }
}

void MainWindow::Dock() {
  const int width = client_->width();
  const int height = client_->height();
  img1->setGeometry(0, 0, width, Scaled(kBannerHeight));
  pnl1->setGeometry(0, height - Scaled(kPanelHeight), width, Scaled(kPanelHeight));
  // The log pane keeps its height unless the client is shorter than the design's;
  // then it takes what lies between the controls above it and the panel.
  const int log_height =
      std::max(0, std::min(Scaled(kLogHeight), pnl1->y() - Scaled(kLogTop)));
  mmo1->setGeometry(0, pnl1->y() - log_height, width, log_height);
  ShowSaveFolder();
}

void MainWindow::ShowSaveFolder() {
  const int margin = Scaled(14);
  const int gap = Scaled(12);
  int progress_right = pnl1->width() - margin;
  if (btn3->isVisible()) {
    btn3->resize(btn3->sizeHint().width(), pnl1->height() - Scaled(8));
    btn3->move(pnl1->width() - Scaled(4) - btn3->width(), Scaled(4));
    progress_right = btn3->x() - gap;
  }
  lblprogress->adjustSize();
  lblprogress->move(progress_right - lblprogress->width(), lbldir->y());
  int right = pnl1->width() - margin;
  if (!lblprogress->text().isEmpty()) right = lblprogress->x() - gap;
  const int room = std::max(0, right - lbldir->x());
  const QString full = PathText(save_folder_);
  lbldir->setText(lbldir->fontMetrics().elidedText(full, Qt::ElideMiddle, room));
  lbldir->setToolTip(full);
  lbldir->adjustSize();
  if (lbldir->width() > room) lbldir->resize(room, lbldir->height());
}

void MainWindow::ShowProgress(int run, const QString& text) {
  if (run != latest_run_) return;
  lblprogress->setText(text);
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
  btn2->setEnabled(false);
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
  btn2->hide();
  btn2->setEnabled(true);
  btn1->show();
  btn1->setEnabled(true);
  if (!current) return;
  btn3->setVisible(failed > 0);
  ShowSaveFolder();
  blocked_lines_ = std::move(blocked_lines);
  Verify1->setEnabled(!blocked_lines_.empty());
  if (!blocked_lines_.empty() &&
      desktop_.ask(this, FromUtf8(kCloseCaption),
                   FromUtf8(kVerifyQuestion).arg(blocked_lines_.size()))) {
    Verify1Click();
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) {
    Dock();
  } else if (watched == img1 && event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
             img1->rect().contains(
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
  btn1->setEnabled(!RunGoing() || Legacy1->isChecked());
  if (desktop_.open(QUrl::fromLocalFile(PathText(path)))) return;
  // No editor took the list: the seller has to find it another way.
  if (desktop_.ask(this, FromUtf8(kCloseCaption),
                   FromUtf8(kNoEditor).arg(PathText(path)))) {
    desktop_.open(QUrl::fromLocalFile(PathText(
        base::SystemPath::FromFs(base::FsPath(path).parent_path()).native() + "/")));
  }
}

void MainWindow::N2Click() {
  const std::string& folder =
      run_save_folder_.empty() ? places_.data_folder : run_save_folder_;
  desktop_.open(QUrl::fromLocalFile(PathText(folder)));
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
      caption_,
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
}

void MainWindow::btn2Click() {
  if (stop_ != nullptr) stop_->store(true);
  btn2->setEnabled(false);
}

void MainWindow::Save1Click() {
  const QString chosen = desktop_.choose_folder(this, FromUtf8(kChooseFolderTitle));
  // Cancel keeps the folder in use, the remembered one included.
  if (chosen.isEmpty()) return;
  save_folder_ = SaveFolderIn(chosen);
  settings_.SetChosenSaveFolder(chosen);
  ShowSaveFolder();
}

void MainWindow::Web1Click() { desktop_.open(QUrl(FromUtf8(harvest::kMarketplaceUrl))); }

void MainWindow::img1Click() { desktop_.open(QUrl(FromUtf8(harvest::kMakerHomeUrl))); }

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

void MainWindow::btn1Click() { StartHarvest({}, false); }

void MainWindow::btn3Click() {
  if (RunGoing()) return;
  StartHarvest({}, false, harvest::RepeatRule::kOnlyFailed);
}

void MainWindow::Verify1Click() {
  if (blocked_lines_.empty() || RunGoing()) return;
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
    desktop_.show_error(
        this, FromUtf8(kSettingsCaption),
        FromUtf8(kCookiesNotKept)
            .arg(PathText(CookiesFile()), QString::fromLocal8Bit(error.message())));
    return;
  }
  mmo1->appendPlainText(FromUtf8(kCookiesImported).arg(*cookies));
}

std::string MainWindow::CookiesFile() const {
  return NativePath(QFileInfo(settings_file_).absolutePath()) + "/cookies.txt";
}

void MainWindow::StartHarvest(std::vector<std::size_t> only_lines, bool in_browser,
                              harvest::RepeatRule repeat) {
  harvest::RunRequest request;
  request.only_lines = std::move(only_lines);
  request.job_list_path = places_.job_list;
  request.target = TargetOfItem(rg1_items_->checkedId());
  request.save_folder = save_folder_;
  request.caption = harvest::CaptionText();
  const bool legacy = Legacy1->isChecked();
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
                  .arg(PathText(save_folder_), FolderReason(ready.error().error.detail)));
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
  request.browser_use = in_browser              ? harvest::BrowserUse::kVisible
                        : Browser1->isChecked() ? harvest::BrowserUse::kAuto
                                                : harvest::BrowserUse::kNever;
  // Otherwise a product an earlier run harvested whole is skipped without a request.
  request.repeat = repeat == harvest::RepeatRule::kSkipDone && Again1->isChecked()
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
    ShowCommandError(started.error());
    return;
  }
  latest_run_ = run;
  ++running_;
  run_save_folder_ = save_folder_;
  btn3->hide();
  ShowSaveFolder();
  if (!legacy) {
    // One run at a time: Stop stands where Run was until the run has ended.
    stop_ = std::move(stop);
    btn1->setEnabled(false);
    btn1->hide();
    btn2->setEnabled(true);
    btn2->show();
  }
}

}  // namespace app
