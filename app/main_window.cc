#include "app/main_window.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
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
#include <utility>

#include "app/error_box.h"
#include "app/pane_run_log.h"
#include "app/run_progress.h"
#include "app/window_texts.h"
#include "base/ensure_folder.h"
#include "harvest/defaults.h"
#include "harvest/run.h"
#include "harvest/settings.h"

// Resources compiled into a static library are registered only when asked for by name,
// and the macro must be used outside any namespace.
static void InitPictures() { Q_INIT_RESOURCE(pictures); }

namespace app {
namespace {

QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Paths are file-system bytes, which are not GBK on this platform: they come from the
// system and go back to it unchanged, and only their display is decoded.
QString PathText(const std::string& path) { return QFile::decodeName(path.c_str()); }

// Geometry of the controls on a 96 DPI screen.
constexpr int kClientWidth = 548;
constexpr int kClientHeight = 419;
constexpr int kBannerHeight = 102;
constexpr int kLogHeight = 197;
constexpr int kPanelHeight = 35;
constexpr int kFontPixels = 13;
constexpr int kRunPictureSize = 45;

// A folder from the chooser ("/" for the root) as the save folder it names: a folder
// gets images/ inside it; the root gives "//images/", which the system reads as one
// separator.
std::string SaveFolderIn(const QString& chosen) {
  return QFile::encodeName(chosen).toStdString() + "/images/";
}

}  // namespace

MainWindow::MainWindow(Desktop desktop, std::string app_dir, QString settings_file)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      desktop_(std::move(desktop)),
      app_dir_(std::move(app_dir)),
      places_(harvest::DefaultPlaces(app_dir_)),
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
  MakeControls();
  log_ = std::make_shared<PaneRunLog>(mmo1);

  resize(Scaled(kClientWidth), Scaled(kClientHeight) + mm1->sizeHint().height());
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
  N3 = N1->addSeparator();
  N3->setObjectName("N3");
  Close1 = N1->addAction(FromUtf8(kCloseItem), this, &MainWindow::Close1Click);
  Close1->setObjectName("Close1");

  shezhi1 = mm1->addMenu(FromUtf8(kSettingsMenu));
  shezhi1->setObjectName("shezhi1");
  Save1 = shezhi1->addAction(FromUtf8(kSaveFolderItem), this, &MainWindow::Save1Click);
  Save1->setObjectName("Save1");
  Browser1 = shezhi1->addAction(FromUtf8(kBrowserItem));
  Browser1->setObjectName("Browser1");
  Browser1->setCheckable(true);
  Browser1->setChecked(settings_.ReadsThroughBrowser());
  connect(Browser1, &QAction::toggled, this,
          [this](bool on) { settings_.SetReadsThroughBrowser(on); });
  // Not remembered: a window that always harvested everything again would refetch
  // whole lists without the seller noticing.
  Again1 = shezhi1->addAction(FromUtf8(kAgainItem));
  Again1->setObjectName("Again1");
  Again1->setCheckable(true);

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
  rg1_items_->button(0)->setChecked(true);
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
      std::filesystem::path(places_.job_list).parent_path().string());
  save_folder_ = places_.save_folder;
  if (const QString chosen = settings_.ChosenSaveFolder(); !chosen.isEmpty()) {
    std::error_code ignored;
    if (std::filesystem::is_directory(QFile::encodeName(chosen).toStdString(), ignored)) {
      save_folder_ = SaveFolderIn(chosen);
    } else {
      // A removed drive or a deleted folder: the run would make it anew, somewhere the
      // user no longer looks.
      settings_.SetChosenSaveFolder(QString());
      mmo1->appendPlainText(FromUtf8(kSaveFolderGone).arg(PathText(save_folder_)));
    }
  }
  ShowSaveFolder();
}

void MainWindow::Dock() {
  const int width = client_->width();
  const int height = client_->height();
  img1->setGeometry(0, 0, width, Scaled(kBannerHeight));
  pnl1->setGeometry(0, height - Scaled(kPanelHeight), width, Scaled(kPanelHeight));
  mmo1->setGeometry(0, pnl1->y() - Scaled(kLogHeight), width, Scaled(kLogHeight));
  ShowSaveFolder();
}

void MainWindow::ShowSaveFolder() {
  const int margin = Scaled(14);
  const int gap = Scaled(12);
  lblprogress->adjustSize();
  lblprogress->move(pnl1->width() - margin - lblprogress->width(), lbldir->y());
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
                      ErrorBoxText(QString::fromLocal8Bit(error.detail)));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // FormClose.
  desktop_.exit_process(0);
  event->ignore();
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
  desktop_.open(QUrl::fromLocalFile(PathText(path)));
  btn1->setEnabled(true);
}

void MainWindow::N2Click() {
  const std::string& folder =
      run_save_folder_.empty() ? places_.data_folder : run_save_folder_;
  desktop_.open(QUrl::fromLocalFile(PathText(folder)));
}

void MainWindow::Close1Click() {
  if (desktop_.ask(this, FromUtf8(kCloseCaption), FromUtf8(kCloseQuestion))) {
    desktop_.exit_process(0);
  }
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

// The radio group's items in their order on screen.
harvest::HarvestTarget TargetOfItem(int id) {
  switch (id) {
    case 1: return harvest::HarvestTarget::kDescription;
    case 2: return harvest::HarvestTarget::kAll;
    default: return harvest::HarvestTarget::kMain;
  }
}

}  // namespace

void MainWindow::btn1Click() {
  harvest::RunRequest request;
  request.job_list_path = places_.job_list;
  request.target = TargetOfItem(rg1_items_->checkedId());
  request.save_folder = save_folder_;
  request.caption = harvest::CaptionText();
  // As velmar-harvest's default: today's client-rendered pages and robot checks go
  // through the browser when one is installed, unless the user turned it off.
  request.browser_use =
      Browser1->isChecked() ? harvest::BrowserUse::kAuto : harvest::BrowserUse::kNever;
  // Otherwise a product an earlier run harvested whole is skipped without a request.
  if (Again1->isChecked()) request.repeat = harvest::RepeatRule::kAgain;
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
  if (base::Result<std::size_t> started = harvest::StartRun(request, log_); !started) {
    ShowCommandError(started.error());
    return;
  }
  latest_run_ = run;
  run_save_folder_ = save_folder_;
}

}  // namespace app
