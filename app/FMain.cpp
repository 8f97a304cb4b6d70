/*
 * The main window of a PDF rebranding tool. It lays out fixed-position commands, two variable
 * lists stacked in one cell and a page view that can be hidden, loads a package folder's variables
 * into the lists, and hands the rows to the rebranding library to write a preview or a chosen
 * output file. Every command goes through RunGuarded. While a run serves messages, a RunLock
 * disables the commands and sets runUnderWay_, so handlers and drops refuse to start a second run.
 * Edits restart a single-shot timer that starts one background preview (previews_), whose marks
 * come back as problem texts on the rows of both lists. PDFFileName_, packageFolder_ and Formats_
 * are set when a package loads and are read by every later run, preview and save.
 */
#include "FMain.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "Browser.h"
#include "CodePage.h"
#include "ExceptionReporting.h"
#include "FileBytes.h"
#include "Gauge.h"
#include "PackageCheck.h"
#include "PageView.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "RebrandRun.h"
#include "Seams.h"
#include "Settings.h"
#include "ValuesFile.h"
#include "VariableList.h"

namespace {

// Pixel sizes of the fixed layout's client area and bars; the window adds the menu bar's height on
// top of kClientHeight.
constexpr int kClientWidth = 792;
constexpr int kClientHeight = 504;
constexpr int kTopBarHeight = 33;
constexpr int kBottomBarHeight = 48;
constexpr int kStatusBarHeight = 17;
constexpr int kCommandColumnWidth = 185;
constexpr int kRightMarginWidth = 14;
constexpr int kGaugeWidth = 130;
// Buttons sit at x 9 in the 185-pixel column, so 9 + 163 = 172 leaves a 13-pixel margin before the
// lists.
constexpr int kCommandButtonWidth = 163;
constexpr int kButtonHeight = 20;
// Upper bound applied in the constructor; a smaller desktop font is kept as it is.
constexpr qreal kLargestFontPoints = 9.0;

// Light yellow, the colour of the cells the user types into.
const QColor kCustomValueColour(255, 255, 221);

// Placed right of the command column and shrunk by ShrinkFontToFit to fit 792 - 187 - 4 = 601
// pixels.
const char* const kHintText =
    "Hints: Press F2 or click to edit custom values. If you leave any variables empty, it will "
    "be replaced by the default value.";
const char* const kBottomLabelText = "Your e-book, your brand.";
const char* const kSaveDialogTitle = "Save rebranded pdf";
const char* const kPDFNameFilter = "PDF files(*.pdf)";

// Converts the system's encoding to UTF-8 first; used for every path and library message put on
// screen.
QString FromSystem(const std::string& text) { return QString::fromStdString(SystemToUTF8(text)); }

// Deletion that may fail (a read-only folder, a file in use); the caller goes on either way.
void RemoveFileQuietly(const std::string& path) {
  // The error_code overload never throws, so a failed removal is only ignored.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Whether a run can put a file at `path`, probed as the library writes it (AtomicFile); `reason`
// says why not.
bool CanWriteFileAt(const std::string& path, std::string& reason) {
  // ProbeWritable reports refusal by throwing FileWriteError; only that type is caught here, any
  // other exception goes on to the caller.
  try {
    ProbeWritable(path);
    return true;
  } catch (const FileWriteError& failure) {
    reason = failure.Reason();
    return false;
  }
}

// The fixed places were measured for a small font; a larger desktop font is made just small
// enough for `text` to fit `room` pixels, down to a size that is still readable.
void ShrinkFontToFit(QWidget* widget, const QString& text, int room) {
  // Steps of 0.5 point: a 9-point text 20 pixels too wide tries 8.5, then 8.0 and so on, and stops
  // at 7.0 even if it still overflows.
  constexpr qreal kSmallestPoints = 7.0;
  QFont font = widget->font();
  // A font sized in pixels reports no point size (-1), so there is nothing to step down.
  if (font.pointSizeF() <= 0) {
    return;
  }
  while (font.pointSizeF() > kSmallestPoints && QFontMetrics(font).horizontalAdvance(text) > room) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  // Only a changed font is set, so an unshrunk widget keeps following the window's font.
  if (font != widget->font()) {
    widget->setFont(font);
  }
}

// The folder of a dropped or named package: the folder itself, or the folder of one of its files.
QString PackageFolderOf(const QString& path) {
  // "/books/a/file.dat" gives "/books/a"; the folder "/books/a" itself gives "/books/a".
  const QFileInfo info(path);
  return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

// The texts the library leaves at the start of each phase; a failed run still showing one of them
// gave no message of its own, which RebrandToFile turns into an explanatory tooltip.
bool IsPhaseStatus(const QString& status) {
  return status == QLatin1String(kStatusPreparing) ||
         status == QLatin1String(kStatusRemovingDuplicates) ||
         status == QLatin1String(kStatusReplacing);
}

QString WithPDFExtension(const QString& path) {
  // Compared case-insensitively, so "Book.PDF" is kept, "book" becomes "book.pdf" and "book.txt"
  // becomes "book.txt.pdf".
  if (QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
    return path;
  }
  return path + QStringLiteral(".pdf");
}

}  // namespace

// Progress and outcome of a run shown in the gauge and the status line, both drawn at once.
class TfrmMain::StatusObserver : public RunObserver {
 public:
  // Holds references only: the gauge and label must outlive the observer, which RebrandToFile
  // keeps as a local for the length of one run.
  StatusObserver(TGauge& gauge, QLabel& status) : gauge_(gauge), status_(status) {}

  void SetGaugeMax(int maximum) override { gauge_.SetMaximum(maximum); }
  void SetGaugeValue(int value) override { gauge_.SetValue(value); }
  // Repainted at once because the run may not return to the event loop between two statuses; a
  // hidden label is not forced to draw.
  void SetStatus(const std::string& text) override {
    status_.setText(FromSystem(text));
    if (status_.isVisible()) {
      status_.repaint();
    }
  }
  void ServeMessages() override { QCoreApplication::processEvents(); }
  // The replacement of a big book takes seconds: the window repaints and the gauge moves, while
  // the commands stay locked.
  void RecordStep() override { QCoreApplication::processEvents(); }

 private:
  TGauge& gauge_;
  QLabel& status_;
};

// While a run is under way the window keeps serving messages, so the commands that change the
// rows or start another run are disabled for its length and restored afterwards, however the
// run ends.
class TfrmMain::RunLock {
 public:
  // Each control's state is recorded before disabling, so the destructor gives back exactly what
  // was there: preview buttons still disabled before any load stay disabled.
  explicit RunLock(TfrmMain& window) : window_(window) {
    window_.runUnderWay_ = true;
    for (QWidget* control : std::initializer_list<QWidget*>{
             window.btnOpenPDF, window.btnPreviewOriginal, window.btnPreviewBranded,
             window.btnSaveRebrandablePDF, window.btnClear, window.chkRemoveDuplicated,
             window.btnOpenPackage, window.btnLoadValues, window.btnSaveValues}) {
      saved_.emplace_back(control, control->isEnabled());
      control->setEnabled(false);
    }
  }
  // Runs on every way out of the scope, an exception from the run included, so the window can't
  // stay locked.
  ~RunLock() {
    for (auto& [control, enabled] : saved_) {
      control->setEnabled(enabled);
    }
    window_.runUnderWay_ = false;
  }
  // Not copyable, so the saved states are restored only once.
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  TfrmMain& window_;
  std::vector<std::pair<QWidget*, bool>> saved_;
};

// The icon is compiled into this static library; nothing else would pull its resources in.
static void LoadIconResource() { Q_INIT_RESOURCE(icons); }

// Uses ProgramFolder() as the folder the program runs from.
TfrmMain::TfrmMain(QWidget* parent) : TfrmMain(ProgramFolder(), parent) {}

TfrmMain::TfrmMain(const std::string& programFolder, QWidget* parent)
    : QWidget(parent), programFolder_(WithTrailingSeparator(programFolder)) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Corvella Rebrander"));
  // The desktop's font, as far as the fixed places allow: 20-pixel buttons take at most a
  // 9-point font.
  QFont windowFont = font();
  if (windowFont.pointSizeF() > kLargestFontPoints) {
    windowFont.setPointSizeF(kLargestFontPoints);
    setFont(windowFont);
  }
  setAcceptDrops(true);
  // Order matters: the connections and the menu mirroring look up the buttons and the named
  // actions this call creates.
  CreateControls();
  ConnectCommands();
  MirrorButtonStatesInMenus();
  // The client area below the menu bar has the size of the original window.
  resize(kClientWidth, kClientHeight + menuBarHeight());
  // Room for the bottom bar's buttons and the whole command column.
  setMinimumSize(470, 380);
  // The page-view file carries the process id, so two running copies never write the same file;
  // with no cache location it stays empty and StartPreview writes no output.
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!cache.isEmpty()) {
    pageViewFile_ = QDir(cache)
                        .filePath(QStringLiteral("corvella-rebrander/page-view-%1.pdf")
                                      .arg(QCoreApplication::applicationPid()))
                        .toStdString();
  }
  // Single-shot and restarted by each edit: a burst of typing gives one preview kPreviewDelayMs
  // after the last key.
  previewTimer_.setSingleShot(true);
  previewTimer_.setInterval(kPreviewDelayMs);
  connect(&previewTimer_, &QTimer::timeout, this,
          [this] { RunGuarded([this] { StartPreview(); }); });
  // A finished background preview comes back on this window's thread through the signal.
  connect(&previews_, &TPreviewRunner::finished, this, &TfrmMain::ShowPreview);
  LoadIconResource();
  setWindowIcon(QIcon::fromTheme(QStringLiteral(CORVELLA_APP_ID),
                                 QIcon(QStringLiteral(":/icons/" CORVELLA_APP_ID ".svg"))));
  // Centred after the resize, so the centre uses the final size.
  CenterOnScreen();
  // Last, because it reads the tick and fills state that the lists and handlers use.
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // Closing the window below commits an editor still open; its edit must not reach members
  // that are already gone (the preview's timer).
  for (TVariableList* list : {lvwLinks, lvwLinks2}) {
    // Only the lists' connections to this window are cut; the lists themselves stay until Qt
    // deletes the children.
    disconnect(list, nullptr, this, nullptr);
  }
  // The timer is stopped first, so no new preview starts while the runner is being waited for.
  previewTimer_.stop();
  previews_.StopAndWait();
  // The page-view file belongs to this process alone, so it is removed on the way out.
  if (!pageViewFile_.empty()) RemoveFileQuietly(pageViewFile_);
  FormDestroy();
}

// Outer column: menu bar, then the client area with top bar, a middle row (fixed command column,
// splitter taking the spare width, right margin), bottom bar and status bar.
void TfrmMain::CreateControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // Set as the layout's menu bar, so it stays above the client area and outside its fixed sizes.
  outer->setMenuBar(CreateMenuBar());

  // The client area below the menu bar holds the layout of fixed places.
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  outer->addWidget(client, 1);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CreateTopBar());

  auto* middle = new QHBoxLayout();
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  middle->addWidget(CreateCommandColumn());
  middle->addWidget(CreateViewSplitter(), 1);
  middle->addSpacing(kRightMarginWidth);
  layout->addLayout(middle, 1);

  layout->addWidget(CreateBottomBar());
  layout->addWidget(CreateStatusBar());
}

// The usual menus and shortcuts; each entry does what its button does, or the About box.
QMenuBar* TfrmMain::CreateMenuBar() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("MenuBar"));
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  // Each action gets an object name, so MirrorButtonStatesInMenus and SetPageViewOpen can find it
  // with findChild, and triggers run through RunGuarded just like the button clicks.
  const auto entry = [this](QMenu* menu, const char* name, const QString& text,
                            const QKeySequence& keys, void (TfrmMain::*handler)()) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this,
            [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    return action;
  };
  entry(file, "actOpenPackage", QStringLiteral("&Open package..."), QKeySequence::Open,
        &TfrmMain::btnOpenPackageClick);
  entry(file, "actLoad", QStringLiteral("&Load branded PDF"), QKeySequence::Refresh,
        &TfrmMain::btnOpenPDFClick);
  file->addSeparator();
  entry(file, "actLoadValues", QStringLiteral("Load &values..."), QKeySequence(),
        &TfrmMain::btnLoadValuesClick);
  entry(file, "actSaveValues", QStringLiteral("Sa&ve values..."), QKeySequence(),
        &TfrmMain::btnSaveValuesClick);
  file->addSeparator();
  // This entry previews the loaded PDF as it is, the same as the button of the same caption.
  entry(file, "actPreviewOriginal", QStringLiteral("Preview &branded PDF"), QKeySequence(),
        &TfrmMain::btnPreviewOriginalClick);
  entry(file, "actPreviewBranded", QStringLiteral("&Preview rebranded PDF"),
        QKeySequence(Qt::CTRL | Qt::Key_P), &TfrmMain::btnPreviewBrandedClick);
  entry(file, "actSave", QStringLiteral("&Save rebranded PDF..."), QKeySequence::Save,
        &TfrmMain::btnSaveRebrandablePDFClick);
  file->addSeparator();
  entry(file, "actExit", QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        &TfrmMain::btnExitClick);
  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  // Checkable and kept in step by SetPageViewOpen rather than by the event filter, since it
  // mirrors the button's check and not its enabled state.
  QAction* pageView = view->addAction(QStringLiteral("&Page view"));
  pageView->setObjectName(QStringLiteral("actPageView"));
  pageView->setShortcut(QKeySequence(Qt::Key_F9));
  pageView->setCheckable(true);
  connect(pageView, &QAction::triggered, this,
          [this] { RunGuarded([this] { btnPageViewClick(); }); });
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  entry(help, "actAbout", QStringLiteral("&About Corvella Rebrander"), QKeySequence::HelpContents,
        &TfrmMain::ShowAbout);
  return bar;
}

// A menu entry is usable exactly when its button is, before a load and during a run alike.
void TfrmMain::MirrorButtonStatesInMenus() {
  // Each name must match an object name given in CreateMenuBar; findChild is used without a null
  // check.
  const std::pair<const char*, QPushButton*> pairs[] = {
      {"actOpenPackage", btnOpenPackage},         {"actLoad", btnOpenPDF},
      {"actLoadValues", btnLoadValues},           {"actSaveValues", btnSaveValues},
      {"actPreviewOriginal", btnPreviewOriginal}, {"actPreviewBranded", btnPreviewBranded},
      {"actSave", btnSaveRebrandablePDF}};
  for (const auto& [name, button] : pairs) {
    QAction* action = findChild<QAction*>(QString::fromLatin1(name));
    action->setEnabled(button->isEnabled());
    // Maps the button to its action for eventFilter; the initial state is copied just above,
    // because no event is sent for a state that is already set.
    mirroredActions_.insert(button, action);
    // EnabledChange then reaches this window for every change, whether from RunLock,
    // LoadPackageFrom or CreateCommandColumn.
    button->installEventFilter(this);
  }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // Watched objects that are not mirrored buttons map to a null action and are passed over.
  if (event->type() == QEvent::EnabledChange) {
    if (QAction* action = mirroredActions_.value(watched)) {
      action->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
    }
  }
  // The event is never consumed; the button still handles its own change.
  return QWidget::eventFilter(watched, event);
}

int TfrmMain::menuBarHeight() const {
  // Found by object name; without a menu bar the constructor adds no height.
  const QMenuBar* bar = findChild<QMenuBar*>(QStringLiteral("MenuBar"));
  return bar != nullptr ? bar->sizeHint().height() : 0;
}

void TfrmMain::ShowAbout() {
  MessageBox::about(this, QStringLiteral("About Corvella Rebrander"),
                    QStringLiteral("Corvella Rebrander %1\n\nRebrands a PDF e-book package: your "
                                   "name, site and links in every place the book names them.")
                        .arg(QStringLiteral(CORVELLA_VERSION)));
}

QWidget* TfrmMain::CreateTopBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("TopBar"));
  bar->setFixedHeight(kTopBarHeight);
  auto* hint = new QLabel(QString::fromLatin1(kHintText), bar);
  hint->setObjectName(QStringLiteral("lblHints"));
  // x 187 is just right of the 185-pixel command column, the same x as the bottom bar's first
  // button.
  hint->move(187, 11);
  ShrinkFontToFit(hint, hint->text(), kClientWidth - 187 - 4);
  hint->adjustSize();
  return bar;
}

QWidget* TfrmMain::CreateCommandColumn() {
  auto* column = new QWidget(this);
  column->setObjectName(QStringLiteral("CommandColumn"));
  column->setFixedWidth(kCommandColumnWidth);
  // Buttons are 20 pixels high at y 1, 28, 55, 82 and 109: a 27-pixel pitch leaving 7 pixels
  // between them.
  const auto at = [](int y) { return QRect(9, y, kCommandButtonWidth, kButtonHeight); };
  btnOpenPDF = CreateButton(column, "btnOpenPDF", QStringLiteral("Load branded  PDF"),
                            QStringLiteral("Load branded pdf"), at(1));
  btnPreviewOriginal =
      CreateButton(column, "btnPreviewOriginal", QStringLiteral("Preview branded PDF"),
                   QStringLiteral("Preview branded PDF"), at(28));
  btnPreviewBranded =
      CreateButton(column, "btnPreviewBranded", QStringLiteral("Preview rebranded PDF"),
                   QStringLiteral("Preview rebranded PDF with variables replaced"), at(55));
  btnSaveRebrandablePDF =
      CreateButton(column, "btnSaveRebrandablePDF", QStringLiteral("Save rebranded PDF"),
                   QStringLiteral("Save your rebranded version of the PDF "), at(82));
  btnExit = CreateButton(column, "btnExit", QStringLiteral("Exit"),
                         QStringLiteral("Exit application"), at(109));
  // Usable once a package has been loaded.
  for (QPushButton* button : {btnPreviewOriginal, btnPreviewBranded, btnSaveRebrandablePDF}) {
    button->setEnabled(false);
  }

  chkRemoveDuplicated = new QCheckBox(QStringLiteral("Remove duplicated variables"), column);
  chkRemoveDuplicated->setObjectName(QStringLiteral("chkRemoveDuplicated"));
  chkRemoveDuplicated->setGeometry(8, 136, 164, 25);
  // Ticked at start, so lvwLinks2, one row per variable, is the list shown first.
  chkRemoveDuplicated->setChecked(true);
  chkRemoveDuplicated->setCursor(Qt::PointingHandCursor);
  // Room for the caption is the 164-pixel box minus the indicator, its label spacing and 2 pixels.
  const int indicator = chkRemoveDuplicated->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                        chkRemoveDuplicated->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  ShrinkFontToFit(chkRemoveDuplicated, chkRemoveDuplicated->text(), 164 - indicator - 2);

  auto* recommended = new QLabel(QStringLiteral("(recommended)"), column);
  recommended->setObjectName(QStringLiteral("lblRecommended"));
  // Indented to sit under the check box's caption, just below it.
  recommended->move(29, 158);
  recommended->adjustSize();

  // A package anywhere on the disk, for installs whose program folder is read-only.
  btnOpenPackage = CreateButton(
      column, "btnOpenPackage", QStringLiteral("Open package..."),
      QStringLiteral("Load a package (file.dat and variables.dat) from any folder"), at(190));
  btnLoadValues = CreateButton(column, "btnLoadValues", QStringLiteral("Load values..."),
                               QStringLiteral("Fill in the values kept in a values file"), at(217));
  btnSaveValues =
      CreateButton(column, "btnSaveValues", QStringLiteral("Save values..."),
                   QStringLiteral("Keep the values typed here for other books"), at(244));
  // Enabled only by LoadPackageFrom, once there are rows to fill or read.
  for (QPushButton* button : {btnLoadValues, btnSaveValues}) {
    button->setEnabled(false);
  }
  btnPageView = CreateButton(column, "btnPageView", QStringLiteral("Page view"),
                             QStringLiteral("Show the page of the chosen row with the values put "
                                            "in, and whether each fits its line (F9)"),
                             at(271));
  // Checkable; clicking toggles it, and SetPageViewOpen then sets the check again to the view's
  // real state.
  btnPageView->setCheckable(true);
  return column;
}

// The lists and, once opened, the page view beside them. Closed, the view and the splitter's
// handle take no room, so the lists fill their place as they always did.
QWidget* TfrmMain::CreateViewSplitter() {
  viewSplitter_ = new QSplitter(Qt::Horizontal, this);
  viewSplitter_->setObjectName(QStringLiteral("ViewSplitter"));
  viewSplitter_->addWidget(CreateListArea());
  pageView_ = new TPageView(viewSplitter_);
  viewSplitter_->addWidget(pageView_);
  // The lists can never be dragged shut; only the page view can.
  viewSplitter_->setCollapsible(0, false);
  viewSplitter_->setCollapsible(1, true);
  pageView_->hide();
  // Dragged shut, the view is closed: no more previews are run for it.
  connect(viewSplitter_, &QSplitter::splitterMoved, this, [this] {
    // The right pane's size reads 0 once it is dragged shut; sizes().value gives 0 too if that
    // pane were missing.
    if (pageView_->isVisible() && viewSplitter_->sizes().value(1) == 0) SetPageViewOpen(false);
  });
  return viewSplitter_;
}

// Visible relative to this window, so the answer holds while the window itself is hidden or
// minimised.
bool TfrmMain::PageViewOpen() const { return pageView_->isVisibleTo(this); }

void TfrmMain::btnPageViewClick() { SetPageViewOpen(!PageViewOpen()); }

void TfrmMain::SetPageViewOpen(bool open) {
  // Both checks are set before the early return, so a button toggled without effect snaps back to
  // the view's state.
  btnPageView->setChecked(open);
  if (QAction* action = findChild<QAction*>(QStringLiteral("actPageView"))) {
    action->setChecked(open);
  }
  if (open == PageViewOpen()) {
    return;
  }
  if (!open) {
    // Closing stops the pending timer and waits for a running preview, so no later result is drawn
    // into a hidden view.
    previewTimer_.stop();
    previews_.StopAndWait();
    pageView_->hide();
    return;
  }
  // Room for a page beside the lists, as far as the screen has it.
  constexpr int kViewWidth = 460;
  const QScreen* target = screen();
  const int available = target != nullptr ? target->availableGeometry().width() : width();
  if (!isMaximized() && !isFullScreen()) {
    // A maximised or full-screen window keeps its size, and the splitter shares out what it has.
    resize(std::min(available, width() + kViewWidth), height());
  }
  pageView_->show();
  const int total = viewSplitter_->width();
  // The view gets at most half: a 1252-pixel splitter gives 460 to the view and 792 to the lists;
  // a 600-pixel one gives 300 each.
  viewSplitter_->setSizes(
      {total - std::min(kViewWidth, total / 2), std::min(kViewWidth, total / 2)});
  // LoadPackageFrom clears the document while the view is closed, so the loaded PDF is set here on
  // first opening.
  if (pageView_->DocumentPath().isEmpty() && !packageFolder_.empty()) {
    pageView_->SetDocument(FromSystem(PDFFileName_));
  }
  SchedulePreview();
}

bool TfrmMain::AnyValueTyped() const {
  // Reads the list the tick selects, the one the user sees and types into.
  const TVariableList* source = chkRemoveDuplicated->isChecked() ? lvwLinks2 : lvwLinks;
  for (const TListRow& row : source->RowsAsTyped()) {
    if (!row.SubItems[kCustomValue].empty()) return true;
  }
  return false;
}

void TfrmMain::SchedulePreview() {
  // Starting an active single-shot timer restarts it, so repeated calls only push the preview
  // later.
  if (PageViewOpen() && !packageFolder_.empty()) {
    previewTimer_.start();
  }
}

void TfrmMain::StartPreview() {
  // Checked again when the timer fires, since the view may have been closed or the package cleared
  // during the delay.
  if (!PageViewOpen() || packageFolder_.empty()) {
    return;
  }
  // A preview never runs beside a save or a branded preview; it is put off until the run has
  // ended.
  if (runUnderWay_) {
    SchedulePreview();  // after the run
    return;
  }
  TPreviewRequest request;
  // Same row sources as RebrandToFile: all rows always, the one-per-variable rows only when
  // merging.
  request.Rows = lvwLinks->RowsAsTyped();
  request.MergeDistinct = chkRemoveDuplicated->isChecked();
  if (request.MergeDistinct) {
    request.DistinctRows = lvwLinks2->RowsAsTyped();
  }
  request.Options.PDFFileName = PDFFileName_;
  request.Options.OutputFileName = pageViewFile_;
  // The folder must exist before the library writes the file.
  MakeCacheFolderFor(pageViewFile_);
  request.Options.LibraryName = libraryName_;
  // Nothing typed: the view shows the book as it is, and the check measures the defaults.
  request.Options.WriteOutput = AnyValueTyped() && !pageViewFile_.empty();
  previews_.Start(std::move(request));
}

void TfrmMain::ShowPreview(const TPreviewOutcome& outcome) {
  // A preview that was stopped before finishing changes nothing on screen.
  if (!outcome.Finished) {
    return;
  }
  // No output name means nothing was written, so the original PDF is shown with the marks.
  const QString shown = outcome.OutputFileName.empty() ? FromSystem(PDFFileName_)
                                                       : FromSystem(outcome.OutputFileName);
  pageView_->SetDocument(shown);
  pageView_->SetMarks(outcome.Marks);
  ShowRowProblems(outcome.Marks);
}

void TfrmMain::ShowRowProblems(const std::vector<TValueMark>& marks) {
  // byOccurrence is keyed by page and name for the full list; byVariable gathers every page of a
  // name for the one-per-variable list. Each problem text is kept once per key.
  QHash<QString, QStringList> byOccurrence;  // "page\nNAME"
  QHash<QString, QStringList> byVariable;
  for (const TValueMark& mark : marks) {
    if (mark.Problem.isEmpty()) continue;
    // Example: marks "too long" on page 3 twice and on page 5 for NAME give "3\nNAME" and
    // "5\nNAME" one line each, and NAME gets "page 3: too long" and "page 5: too long".
    const QString key = QString::number(mark.Page) + QLatin1Char('\n') + mark.VariableName;
    if (!byOccurrence[key].contains(mark.Problem)) byOccurrence[key] << mark.Problem;
    const QString onPage = QStringLiteral("page %1: %2").arg(mark.Page).arg(mark.Problem);
    if (!byVariable[mark.VariableName].contains(onPage)) byVariable[mark.VariableName] << onPage;
  }
  // Every row is set, and a row without marks gets an empty text, so problems of an earlier
  // preview are cleared.
  for (int i = 0; i < lvwLinks->RowCount(); ++i) {
    const TListRow row = lvwLinks->Row(i);
    // The page cell is trimmed to match QString::number(mark.Page), so " 3" meets the key made
    // from 3.
    const QString key = FromSystem(row.SubItems[kPage]).trimmed() + QLatin1Char('\n') +
                        FromSystem(row.SubItems[kVariableName]);
    lvwLinks->SetRowProblem(i, byOccurrence.value(key).join(QLatin1Char('\n')));
  }
  for (int i = 0; i < lvwLinks2->RowCount(); ++i) {
    const QString name = FromSystem(lvwLinks2->Row(i).SubItems[kVariableName]);
    lvwLinks2->SetRowProblem(i, byVariable.value(name).join(QLatin1Char('\n')));
  }
}

void TfrmMain::ShowRowOnPage(TVariableList* list, QTreeWidgetItem* item) {
  if (item == nullptr || !PageViewOpen()) {
    return;
  }
  // The row is looked up by the item's index among the list's top-level items.
  const int index = list->indexOfTopLevelItem(item);
  const TListRow row = list->Row(index);
  bool isNumber = false;
  // A page cell that isn't a whole number flashes nothing.
  const int page = FromSystem(row.SubItems[kPage]).trimmed().toInt(&isNumber);
  if (isNumber) {
    pageView_->FlashOccurrence(page, FromSystem(row.SubItems[kVariableName]));
  }
}

QWidget* TfrmMain::CreateListArea() {
  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("ListArea"));
  auto* stack = new QGridLayout(area);
  stack->setContentsMargins(0, 0, 0, 0);
  lvwLinks = CreateList("lvwLinks");
  lvwLinks2 = CreateList("lvwLinks2");
  // Both in the same cell: the hidden one takes no room.
  stack->addWidget(lvwLinks, 0, 0);
  stack->addWidget(lvwLinks2, 0, 0);
  return area;
}

TVariableList* TfrmMain::CreateList(const char* objectName) {
  auto* list = new TVariableList(this);
  list->setObjectName(QString::fromLatin1(objectName));
  // Both lists point at one sort order, so switching the tick shows the rows sorted the same way.
  list->SetSharedSortOrder(&sortOrder_);
  // Editing is decided by lvwLinksCanEditCell and the cell colours by lvwLinksDrawItemProp, for
  // both lists alike.
  list->SetCanEditCellHandler([this](TVariableList* sender, int item, int column, bool& allow) {
    lvwLinksCanEditCell(sender, item, column, allow);
  });
  list->SetDrawItemPropHandler([this](TVariableList* sender, int item, int subItem,
                                      QStyle::State state, QBrush& brush, QFont& font,
                                      const QString& text) {
    lvwLinksDrawItemProp(sender, item, subItem, state, brush, font, text);
  });
  return list;
}

QWidget* TfrmMain::CreateBottomBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("BottomBar"));
  bar->setFixedHeight(kBottomBarHeight);
  auto* label = new QLabel(QString::fromLatin1(kBottomLabelText), bar);
  label->setObjectName(QStringLiteral("lblBottom"));
  label->move(16, 18);
  label->adjustSize();
  btnClear = CreateButton(bar, "btnClear", QStringLiteral("Clear"),
                          QStringLiteral("Clear variable list"), QRect(187, 12, 116, 20));
  // No tooltip: CreateButton skips an empty hint.
  btnMakeMoney = CreateButton(bar, "btnMakeMoney", QStringLiteral("Make Money"), QString(),
                              QRect(307, 12, 147, 20));
  return bar;
}

QWidget* TfrmMain::CreateStatusBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setFixedHeight(kStatusBarHeight);
  bar->setFrameShape(QFrame::NoFrame);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(3, 0, 0, 0);
  layout->setSpacing(2);
  MainStatusPanel = new QLabel(bar);
  MainStatusPanel->setObjectName(QStringLiteral("MainStatusPanel"));
  MainStatusPanel->setFrameShape(QFrame::StyledPanel);
  MainStatusPanel->setFrameShadow(QFrame::Sunken);
  MainStatusPanel->setMinimumWidth(0);
  // Ignored horizontally, so a long status text is cut off rather than widening the window.
  MainStatusPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lblSavedFile = new QLabel(bar);
  lblSavedFile->setObjectName(QStringLiteral("lblSavedFile"));
  // Rich text with the links "file" and "folder", which OpenSavedFileLink tells apart.
  lblSavedFile->setTextFormat(Qt::RichText);
  lblSavedFile->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // Hidden until a save succeeds and hidden again by ShowRunStarting.
  lblSavedFile->hide();
  connect(lblSavedFile, &QLabel::linkActivated, this, &TfrmMain::OpenSavedFileLink);
  MainGauge = new TGauge(bar);
  MainGauge->setObjectName(QStringLiteral("MainGauge"));
  MainGauge->setFixedSize(kGaugeWidth, kStatusBarHeight);
  layout->addWidget(MainStatusPanel, 1);
  layout->addWidget(lblSavedFile);
  layout->addWidget(MainGauge);
  return bar;
}

QPushButton* TfrmMain::CreateButton(QWidget* parent, const char* objectName, const QString& caption,
                                    const QString& hint, QRect geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setGeometry(geometry);
  // Ten pixels of the button's width are left for its frame and padding.
  ShrinkFontToFit(button, caption, geometry.width() - 10);
  button->setCursor(Qt::PointingHandCursor);
  // Enter presses the focused button, as Space does.
  button->setAutoDefault(true);
  if (!hint.isEmpty()) {
    button->setToolTip(hint);
  }
  return button;
}

void TfrmMain::ConnectCommands() {
  // Each click goes through RunGuarded, the same as the menu entries.
  const auto command = [this](QAbstractButton* button, void (TfrmMain::*handler)()) {
    connect(button, &QAbstractButton::clicked, this,
            [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
  };
  command(btnOpenPDF, &TfrmMain::btnOpenPDFClick);
  command(btnOpenPackage, &TfrmMain::btnOpenPackageClick);
  command(btnLoadValues, &TfrmMain::btnLoadValuesClick);
  command(btnSaveValues, &TfrmMain::btnSaveValuesClick);
  command(btnPreviewOriginal, &TfrmMain::btnPreviewOriginalClick);
  command(btnPreviewBranded, &TfrmMain::btnPreviewBrandedClick);
  command(btnSaveRebrandablePDF, &TfrmMain::btnSaveRebrandablePDFClick);
  command(btnExit, &TfrmMain::btnExitClick);
  command(btnClear, &TfrmMain::btnClearClick);
  command(btnMakeMoney, &TfrmMain::btnMakeMoneyClick);
  // Toggled, not clicked: a tick set from code runs the handler too.
  connect(chkRemoveDuplicated, &QCheckBox::toggled, this,
          [this] { RunGuarded([this] { chkRemoveDuplicatedClick(); }); });
  for (TVariableList* list : {lvwLinks, lvwLinks2}) {
    // A finished edit marks the values as typed, so loading, clearing or closing asks first;
    // typing in an open editor only schedules a preview.
    connect(list, &TVariableList::cellEdited, this, [this] {
      valuesTyped_ = true;
      SchedulePreview();
    });
    connect(list, &TVariableList::editorTyped, this, &TfrmMain::SchedulePreview);
    // Moving the current row flashes its place on the page when the view is open.
    connect(list, &QTreeWidget::currentItemChanged, this,
            [this, list](QTreeWidgetItem* current) { ShowRowOnPage(list, current); });
  }
  command(btnPageView, &TfrmMain::btnPageViewClick);
}

void TfrmMain::CenterOnScreen() {
  const QScreen* target = screen();
  // With no screen known, the window keeps the position it has.
  if (target == nullptr) {
    return;
  }
  const QRect available = target->availableGeometry();
  move(available.center() - QPoint(width() / 2, height() / 2));
}

void TfrmMain::FormCreate() {
  ShowVisibleList();
  // Cleared before any toggle can run the tick's handler.
  Switching_ = false;
  // Read from the program folder, not the package, and used only by ReferralAddress.
  AffiliateID_ = ReadAffiliateID(programFolder_);
  Formats_.ClearAll();
}

void TfrmMain::FormDestroy() { Formats_.ClearAll(); }

void TfrmMain::ShowVisibleList() {
  // Ticked shows lvwLinks2, one row per variable; unticked shows lvwLinks, one row per occurrence.
  const bool ticked = chkRemoveDuplicated->isChecked();
  lvwLinks->setVisible(!ticked);
  lvwLinks2->setVisible(ticked);
}

std::string TfrmMain::ReferralAddress() const {
  // Joined as text from the host constant and the affiliate ID as read at start; the fixed path
  // parts are used as they stand.
  return std::string("http://") + kMarketplaceHost + "/r/44650/" + AffiliateID_ + "/285329";
}

const std::string& TfrmMain::PackageFolder() const {
  // Before any package is loaded, the program folder counts as the package folder; btnOpenPDFClick
  // loads from there.
  return packageFolder_.empty() ? programFolder_ : packageFolder_;
}

std::vector<std::string> TfrmMain::PreviewFileCandidates() const {
  // The order is the order of preference: beside the program first, then the user's cache, for
  // both preview commands.
  std::vector<std::string> candidates{programFolder_ + kPreviewFileName};
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!cache.isEmpty()) {
    candidates.push_back(
        QDir(cache)
            .filePath(QStringLiteral("corvella-rebrander/") + QString::fromLatin1(kPreviewFileName))
            .toStdString());
  }
  return candidates;
}

// The program's folder is what it is; the cache folder is made on first use.
void TfrmMain::MakeCacheFolderFor(const std::string& preview) const {
  const std::filesystem::path folder = std::filesystem::path(preview).parent_path();
  // programFolder_ ends with a separator, so its parent_path is the folder itself ("/opt/app/"
  // gives "/opt/app"), and the candidate beside the program is never created.
  if (folder != std::filesystem::path(programFolder_).parent_path()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
}

std::string TfrmMain::WritablePreviewFile(QString& reasons) const {
  // One line of reasons per refused candidate; an empty path returned means every candidate
  // refused.
  reasons.clear();
  for (const std::string& candidate : PreviewFileCandidates()) {
    MakeCacheFolderFor(candidate);
    std::string reason;
    if (CanWriteFileAt(candidate, reason)) {
      return candidate;
    }
    reasons += QStringLiteral("\n\"%1\": %2").arg(FromSystem(candidate), FromSystem(reason));
  }
  return {};
}

void TfrmMain::ReportPreviewNotWritable(const QString& reasons) {
  MessageBox::information(this, QStringLiteral("The preview can't be written:") + reasons);
}

void TfrmMain::btnOpenPDFClick() {
  // Ignored during a run, since this handler can be reached while the window serves messages.
  if (runUnderWay_) {
    return;
  }
  if (!ConfirmDiscardTypedValues()) {
    return;
  }
  const std::string folder = PackageFolder();
  // Set before the load because the package check reads PDFFileName_.
  PDFFileName_ = folder + kPDFFileName;
  LoadPackageFrom(folder);
}

void TfrmMain::btnOpenPackageClick() {
  if (runUnderWay_) {
    return;
  }
  SaveDialogRequest request;
  request.title = QStringLiteral("Open package");
  // Starts in the loaded package's folder, or the home folder before any load.
  request.directory = packageFolder_.empty() ? QDir::homePath() : FromSystem(packageFolder_);
  const QString folder = FileDialog::getExistingDirectory(this, request);
  if (!folder.isEmpty()) {
    OpenPackage(folder);
  }
}

bool TfrmMain::OpenPackage(const QString& folder) {
  if (runUnderWay_ || !ConfirmDiscardTypedValues()) {
    return false;
  }
  // The dropped or chosen path may be the folder or a file in it; either way the folder gets a
  // trailing separator for appending file names.
  const std::string candidate = WithTrailingSeparator(PackageFolderOf(folder).toStdString());
  // A package that fails its check must not leave its PDF behind the lists of the one loaded.
  const std::string previousPDF = PDFFileName_;
  PDFFileName_ = candidate + kPDFFileName;
  bool loaded = false;
  // The destructor puts the previous PDF back on every way out where the load did not succeed, an
  // exception included.
  struct RestoreOnFailure {
    bool& loaded;
    std::string& current;
    const std::string& previous;
    ~RestoreOnFailure() {
      if (!loaded) {
        current = previous;
      }
    }
  } restore{loaded, PDFFileName_, previousPDF};
  loaded = LoadPackageFrom(candidate);
  return loaded;
}

bool TfrmMain::LoadPackageFrom(const std::string& folder) {
  // Nothing of the loaded package is touched when the new one fails its check.
  if (!CheckPackageIn(folder)) {
    return false;
  }
  LoadVariableListsFrom(folder);
  // Recorded only after the lists are filled, so PackageFolder() keeps the old folder if loading
  // the variables throws.
  packageFolder_ = folder;
  for (QPushButton* button : {btnClear, btnPreviewOriginal, btnPreviewBranded,
                              btnSaveRebrandablePDF, btnLoadValues, btnSaveValues}) {
    button->setEnabled(true);
  }
  ShowLoadedPackage();
  // Marks of the previous package don't belong to this PDF.
  pageView_->SetMarks({});
  if (PageViewOpen()) {
    pageView_->SetDocument(FromSystem(PDFFileName_));
    pageView_->ShowPage(1);
  } else {
    pageView_->SetDocument(QString());  // opened when the view is
  }
  SchedulePreview();
  return true;
}

void TfrmMain::ShowLoadedPackage() {
  // cleanPath drops the trailing separator so dirName gives the last part: "/books/guide/" shows
  // "guide"; the root has no name and is shown whole.
  const QString folder = QDir::cleanPath(FromSystem(packageFolder_));
  const QString name = QDir(folder).dirName();
  setWindowTitle(
      QStringLiteral("%1 \u2014 Corvella Rebrander").arg(name.isEmpty() ? folder : name));
}

// Checks the current package folder with the PDF name already set.
bool TfrmMain::CheckPackage() { return CheckPackageIn(PackageFolder()); }

bool TfrmMain::CheckPackageIn(const std::string& folder) {
  // A variables file without a first line is no answer of the check but a failure; it leaves
  // this command for the program's failure reporting.
  const PackageCheckResult result = ::CheckPackage(folder, PDFFileName_);
  if (!result.ok) {
    MessageBox::information(this, QString::fromStdString(result.message));
  }
  return result.ok;
}

void TfrmMain::LoadVariableLists() { LoadVariableListsFrom(PackageFolder()); }

void TfrmMain::LoadVariableListsFrom(const std::string& folder) {
  // The file is read before anything is cleared, so a file that fails to load leaves the lists
  // and the variable list as they were.
  TFormats loaded;
  std::vector<std::string> notices;
  loaded.LoadAll(VariablesFilePath(folder), &notices);

  lvwLinks->ClearRows();
  lvwLinks2->ClearRows();
  Formats_.ClearAll();
  // Moved in after the old records are cleared, so Formats_ holds the new file's records only.
  Formats_ = std::move(loaded);
  // Freshly loaded lists hold nothing typed, so nothing needs confirming yet.
  valuesTyped_ = false;

  // Drawing is off while rows are added, so a long file isn't repainted row by row.
  lvwLinks->setUpdatesEnabled(false);
  lvwLinks2->setUpdatesEnabled(false);
  for (std::size_t i = 0; i < Formats_.Count(); ++i) {
    lvwLinks->AddRow(RowFromRecord(Formats_.Objects(i)));
  }
  // One row per variable, taken from the record DistinctVariables gives for it.
  for (std::size_t first : DistinctVariables(Formats_)) {
    lvwLinks2->AddRow(RowFromRecord(Formats_.Objects(first)));
  }
  lvwLinks->setUpdatesEnabled(true);
  lvwLinks2->setUpdatesEnabled(true);
  // A notice, not a failure: the records before the NUL byte are loaded as the file has them.
  if (!notices.empty()) {
    MainStatusPanel->setText(FromSystem(notices.front()));
  }
}

void TfrmMain::CommitOpenEditors() {
  lvwLinks->CommitOpenEditor();
  lvwLinks2->CommitOpenEditor();
}

bool TfrmMain::ConfirmDiscardTypedValues() {
  // An open editor is committed first, so text still in a cell counts as typed.
  CommitOpenEditors();
  // Asks only when something was typed since the last load, clear or save and a custom value is
  // still present.
  if (!valuesTyped_ || !(lvwLinks->HasCustomValue() || lvwLinks2->HasCustomValue())) {
    return true;
  }
  return MessageBox::question(this, QString::fromLatin1(kDiscardQuestion),
                              QStringLiteral("Discard")) == QMessageBox::Ok;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Also reached through btnExitClick, so the exit button asks the same question.
  if (ConfirmDiscardTypedValues()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // A drop is only offered while no run is under way and the first item is a local file.
  if (!runUnderWay_ && !urls.isEmpty() && urls.constFirst().isLocalFile()) {
    event->acceptProposedAction();
  }
}

void TfrmMain::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first dropped item is used; the rest are ignored.
  if (urls.isEmpty() || !urls.constFirst().isLocalFile()) {
    return;
  }
  event->acceptProposedAction();
  const QString path = urls.constFirst().toLocalFile();
  RunGuarded([this, path] { OpenPackage(path); });
}

void TfrmMain::lvwLinksCanEditCell(TVariableList* /*Sender*/, int /*iItem*/, int iSubItem,
                                   bool& Allow) {
  // Only the custom value column can be edited; for it Allow is left as the list passed it.
  if (iSubItem != TVariableList::kCustomValueColumn) {
    Allow = false;
  }
}

void TfrmMain::lvwLinksDrawItemProp(TVariableList* /*Sender*/, int /*ItemIndex*/, int SubitemIndex,
                                    QStyle::State /*AState*/, QBrush& ABrush, QFont& /*AFont*/,
                                    const QString& /*ItemText*/) {
  // Only the custom value cells get the light yellow background.
  if (SubitemIndex == kCustomValue) {
    ABrush = QBrush(kCustomValueColour);
  }
}

void TfrmMain::btnClearClick() {
  // Ignored during a run and kept when the user refuses to discard typed values.
  if (runUnderWay_ || !ConfirmDiscardTypedValues()) {
    return;
  }
  // Both lists: the one shown is then what a run uses, whichever it is.
  lvwLinks->ClearRows();
  lvwLinks2->ClearRows();
  valuesTyped_ = false;
  SchedulePreview();
}

void TfrmMain::chkRemoveDuplicatedClick() {
  if (Switching_) {
    return;
  }
  // Set before the question, because undoing the tick below runs this handler again.
  Switching_ = true;
  // Cleared on every way out, so a failure can't leave the switch dead.
  struct SwitchingReset {
    bool& flag;
    ~SwitchingReset() { flag = false; }
  } reset{Switching_};

  // Only asks when some value would be lost; otherwise the switch just clears and shows the other
  // list.
  if (lvwLinks->HasCustomValue() || lvwLinks2->HasCustomValue()) {
    const QMessageBox::StandardButton answer =
        MessageBox::warning(this, QString::fromLatin1(kSwitchQuestion));
    if (answer == QMessageBox::Cancel) {
      // Runs this handler again, which returns at once while Switching is set.
      chkRemoveDuplicated->setChecked(!chkRemoveDuplicated->isChecked());
      return;
    }
  }
  // Values are cleared in both lists, since the ones typed in one list don't carry over to the
  // other.
  for (TVariableList* list : {lvwLinks, lvwLinks2}) {
    for (int i = 0; i < list->RowCount(); ++i) {
      list->SetCustomValue(i, QString());
    }
  }
  valuesTyped_ = false;
  ShowVisibleList();
  // Both lists get a first row selected, so the one shown has a current row straight away.
  lvwLinks->SelectFirstRow();
  lvwLinks2->SelectFirstRow();
  SchedulePreview();
}

void TfrmMain::btnSaveRebrandablePDFClick() {
  if (runUnderWay_) {
    return;
  }
  CommitOpenEditors();
  // The full list is tested whichever list is shown; it is empty only before a package is loaded.
  if (lvwLinks->RowCount() == 0) {
    MessageBox::information(this, QString::fromLatin1(kLoadFirstMessage));
    return;
  }
  const std::string fileName = AskSaveFileName();
  if (fileName.empty()) {
    return;
  }
  // Said before any work, with the system's reason; the library can only say that it failed.
  std::string reason;
  if (!CanWriteFileAt(fileName, reason)) {
    ShowRunStarting();
    // Recorded so the status and link code name the file that failed.
    OutputFileName_ = fileName;
    MainStatusPanel->setText(QStringLiteral("Cannot write the output file \"%1\": %2")
                                 .arg(FromSystem(fileName), FromSystem(reason)));
    // As a run that fails: the gauge full, in the error colour.
    MainGauge->SetMaximum(100);
    MainGauge->SetValue(100);
    ShowRunFailed(QString());
    return;
  }
  // Marked saved and linked in the status bar only when the library reports the file written.
  if (RebrandToFile(fileName)) {
    valuesTyped_ = false;  // they are in the saved PDF now
    ShowFileSaved(FromSystem(fileName));
  }
}

void TfrmMain::ShowRunStarting() {
  // Takes away the look of an earlier failure and the link to an earlier file before a new run.
  MainGauge->SetFailed(false);
  MainStatusPanel->setPalette(QPalette());
  MainStatusPanel->setToolTip(QString());
  lblSavedFile->hide();
}

void TfrmMain::ShowRunFailed(const QString& tip) {
  MainGauge->SetFailed(true);
  QPalette colours = MainStatusPanel->palette();
  colours.setColor(QPalette::WindowText, ErrorColour(colours));
  MainStatusPanel->setPalette(colours);
  // With no tip given, the status text becomes the tooltip, so a message cut off by the bar can
  // still be read.
  MainStatusPanel->setToolTip(tip.isEmpty() ? MainStatusPanel->text() : tip);
}

void TfrmMain::ShowFileSaved(const QString& path) {
  const QFileInfo file(path);
  lblSavedFile->setText(
      QStringLiteral("<a href=\"file\">%1</a> &middot; <a href=\"folder\">Open folder</a>")
          .arg(file.fileName().toHtmlEscaped()));
  lblSavedFile->setToolTip(file.absoluteFilePath());
  lblSavedFile->show();
}

void TfrmMain::OpenSavedFileLink(const QString& link) {
  // OutputFileName_ is the last run's output, so both links follow the latest save or preview.
  const QFileInfo file(QString::fromStdString(OutputFileName_));
  DocumentOpener::open(link == QStringLiteral("folder") ? file.absolutePath()
                                                        : file.absoluteFilePath());
}

// The folder the save dialog opens in the first time: the package's, where the user can write
// there (a package beside a read-only install can't take the output), else their documents.
QString TfrmMain::FirstSaveFolder() const {
  std::string reason;
  // Probes with a sample file name in the package folder.
  if (CanWriteFileAt(PackageFolder() + "rebranded.pdf", reason)) {
    return FromSystem(PackageFolder());
  }
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return documents.isEmpty() ? QDir::homePath() : documents;
}

std::string TfrmMain::AskSaveFileName() {
  SaveDialogRequest request;
  request.title = QString::fromLatin1(kSaveDialogTitle);
  request.nameFilter = QString::fromLatin1(kPDFNameFilter);
  // Later saves reopen at the last file chosen, name included.
  if (lastSaveFile_.isEmpty()) {
    request.directory = FirstSaveFolder();
  } else {
    const QFileInfo last(lastSaveFile_);
    request.directory = last.absolutePath();
    request.selectedFile = last.fileName();
  }
  // A refused replacement reopens the dialog at the refused name instead of cancelling the save.
  for (;;) {
    const QString chosen = FileDialog::getSaveFileName(this, request);
    // An empty result is the user cancelling; the caller then does nothing.
    if (chosen.isEmpty()) {
      return {};
    }
    const QString path = WithPDFExtension(chosen);
    // Asked here rather than by the dialog: the name may have got its extension only now.
    if (!QFileInfo::exists(path) || ConfirmReplace(path)) {
      lastSaveFile_ = path;
      return lastSaveFile_.toStdString();
    }
    const QFileInfo refused(path);
    request.directory = refused.absolutePath();
    request.selectedFile = refused.fileName();
  }
}

TVariableList* TfrmMain::VisibleList() const {
  // Same choice as AnyValueTyped: the list the tick shows.
  return chkRemoveDuplicated->isChecked() ? lvwLinks2 : lvwLinks;
}

QString TfrmMain::ValuesDialogFolder() const {
  // The folder of the last values file loaded or saved, else documents, else home.
  if (!lastValuesFile_.isEmpty()) {
    return QFileInfo(lastValuesFile_).absolutePath();
  }
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return documents.isEmpty() ? QDir::homePath() : documents;
}

void TfrmMain::btnSaveValuesClick() {
  if (runUnderWay_) {
    return;
  }
  CommitOpenEditors();
  // One value per variable: the first typed in the list shown, the one the user edits.
  std::vector<TNamedValue> values;
  const TVariableList* list = VisibleList();
  for (int i = 0; i < list->RowCount(); ++i) {
    const TListRow row = list->Row(i);
    const std::string& name = row.SubItems[kVariableName];
    // Linear search over the names kept so far; the first typed value of a name wins and later
    // ones are skipped.
    const bool known = std::any_of(values.begin(), values.end(),
                                   [&](const TNamedValue& pair) { return pair.first == name; });
    // Rows with an empty value are skipped, so an empty cell never overwrites a saved value.
    if (!row.SubItems[kCustomValue].empty() && !known) {
      values.emplace_back(name, row.SubItems[kCustomValue]);
    }
  }
  if (values.empty()) {
    MessageBox::information(this, QStringLiteral("No value has been typed yet, so there is "
                                                 "nothing to save."));
    return;
  }
  SaveDialogRequest request;
  request.title = QStringLiteral("Save values");
  request.nameFilter = QStringLiteral("Values files (*.txt)");
  request.directory = ValuesDialogFolder();
  request.selectedFile = lastValuesFile_.isEmpty() ? QStringLiteral("values.txt")
                                                   : QFileInfo(lastValuesFile_).fileName();
  QString path;
  for (;;) {
    path = FileDialog::getSaveFileName(this, request);
    if (path.isEmpty()) {
      return;
    }
    if (!QFileInfo::exists(path) || ConfirmReplace(path)) {
      break;
    }
    request.directory = QFileInfo(path).absolutePath();
    request.selectedFile = QFileInfo(path).fileName();
  }
  std::vector<std::string> refused;
  // FormatValuesFile returns the names it could not write in refused; the rest are written.
  const std::string text = FormatValuesFile(values, refused);
  try {
    // encodeName gives the path in the file system's encoding for the library's write.
    WriteFileAtomically(QFile::encodeName(path).toStdString(), text);
  } catch (const FileWriteError& failure) {
    MessageBox::information(this, QStringLiteral("Cannot write the values file \"%1\": %2")
                                      .arg(path, QString::fromStdString(failure.Reason())));
    return;
  }
  lastValuesFile_ = path;
  // The values are kept in a file now, so leaving no longer needs to ask.
  valuesTyped_ = false;
  MainStatusPanel->setText(QStringLiteral("Values saved to \"%1\"").arg(path));
  if (!refused.empty()) {
    QString names;
    for (const std::string& name : refused) {
      names += QStringLiteral("\n  ") + QString::fromStdString(name);
    }
    MessageBox::information(
        this, QStringLiteral("These variables have names a values file can't hold, so their "
                             "values were not saved:") +
                  names);
  }
}

void TfrmMain::btnLoadValuesClick() {
  if (runUnderWay_) {
    return;
  }
  CommitOpenEditors();
  SaveDialogRequest request;
  request.title = QStringLiteral("Load values");
  request.nameFilter = QStringLiteral("Values files (*.txt)");
  request.directory = ValuesDialogFolder();
  const QString path = FileDialog::getOpenFileName(this, request);
  if (path.isEmpty()) {
    return;
  }
  std::vector<TNamedValue> values;
  try {
    // The read is bounded by kMaxValuesFileSize; both it and parsing report trouble as a
    // runtime_error whose text is shown.
    const std::string bytes = ReadBoundedFile(QFile::encodeName(path).toStdString(),
                                              kMaxValuesFileSize, "the values file");
    values = ParseValuesFile(bytes, path.toStdString());
  } catch (const std::runtime_error& failure) {
    MessageBox::information(this, QString::fromStdString(failure.what()));
    return;
  }
  // Remembered before filling, so the next dialog opens in this file's folder.
  lastValuesFile_ = path;
  TVariableList* list = VisibleList();
  QStringList unmatched;
  int filled = 0;
  // A name fills every matching row of the shown list and counts once: a name found on three rows
  // of lvwLinks fills three rows and adds 1 to filled.
  for (const auto& [name, value] : values) {
    bool matched = false;
    for (int i = 0; i < list->RowCount(); ++i) {
      if (list->Row(i).SubItems[kVariableName] == name) {
        list->SetCustomValue(i, QString::fromStdString(value));
        matched = true;
      }
    }
    if (matched) {
      ++filled;
    } else {
      unmatched << QString::fromStdString(name);
    }
  }
  SchedulePreview();
  // Example: 5 names in the file, 4 found in the list, reads "4 of 5 values loaded".
  MainStatusPanel->setText(QStringLiteral("%1 of %2 values loaded from \"%3\"")
                               .arg(filled)
                               .arg(values.size())
                               .arg(path));
  if (!unmatched.isEmpty()) {
    MessageBox::information(
        this, QStringLiteral("These names in \"%1\" match no variable of this package:\n  %2")
                  .arg(path, unmatched.join(QStringLiteral("\n  "))));
  }
}

bool TfrmMain::ConfirmReplace(const QString& path) {
  // The dialog's own replace question is not used, because the name may have just gained its
  // extension.
  const QString text =
      QStringLiteral("A file named \"%1\" already exists in \"%2\".\nDo you want to replace it?")
          .arg(QFileInfo(path).fileName(), QFileInfo(path).absolutePath());
  return MessageBox::question(this, text, QStringLiteral("Replace")) == QMessageBox::Ok;
}

bool TfrmMain::RebrandToFile(const std::string& FileName) {
  // Also reached from the preview command, so it guards itself as well.
  if (runUnderWay_) {
    return false;
  }
  // Open editors are committed so the run uses the text still being typed.
  CommitOpenEditors();
  // One run at a time in the library: a preview under way gives way to this one.
  previews_.StopAndWait();
  // From here until return the commands are disabled and runUnderWay_ is set.
  RunLock lock(*this);
  ShowRunStarting();
  // Set before the run so the status link and the branded preview find the file even when the run
  // fails.
  OutputFileName_ = FileName;
  // The run reads a copy of the rows, so nothing done to the lists while it serves messages
  // can pull a row from under it. An existing output file is left for the run to replace with
  // a complete new file only.
  const std::vector<TListRow> rows = lvwLinks->Rows();
  std::vector<TListRow> distinctRows;
  const bool mergeDistinct = chkRemoveDuplicated->isChecked();
  if (mergeDistinct) {
    distinctRows = lvwLinks2->Rows();
  }
  StatusObserver observer(*MainGauge, *MainStatusPanel);
  // The rows' values are written into Formats_, the records the run reads; with merging, the
  // one-per-variable rows are passed too.
  RecordsFromRows(rows, mergeDistinct ? &distinctRows : nullptr, Formats_, observer);

  RunOptions options;
  options.PDFFileName = PDFFileName_;
  options.OutputFileName = OutputFileName_;
  options.LibraryName = libraryName_;
  const RunResult result = RunRebranding(options, Formats_, observer);
  const bool saved = result.Saved;
  if (saved) {
    // Marks are shown on the rows only for a run that saved its file.
    ShowRowProblems(MarksOfRun(result, Formats_, true));
  }
  // Only starts the timer; StartPreview finds the lock released by the time it fires.
  SchedulePreview();
  if (!saved) {
    // A failed library call keeps the status of its phase; the library's own messages went to
    // standard output.
    const bool phaseOnly = IsPhaseStatus(MainStatusPanel->text());
    ShowRunFailed(phaseOnly ? QStringLiteral("The rebranding failed: the PDF library reported an "
                                             "error (its messages are on standard output).")
                            : QString());
  }
  return saved;
}

void TfrmMain::btnPreviewOriginalClick() {
  // Checked first, so a missing PDF gets its own message instead of copy errors.
  if (!FileExists(PDFFileName_)) {
    MessageBox::information(this, QString::fromLatin1(kMissingPDFMessage));
    return;
  }
  // Beside the program where it can be written, else in the user's cache.
  QString reasons;
  // Each candidate is tried in turn and the first copy that succeeds is opened; the reasons of
  // every failed copy are shown together.
  for (const std::string& preview : PreviewFileCandidates()) {
    MakeCacheFolderFor(preview);
    std::error_code error;
    // Overwrites an earlier preview, and the error_code overload reports failure without throwing.
    std::filesystem::copy_file(PDFFileName_, preview,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (!error) {
      DocumentOpener::open(FromSystem(preview));
      return;
    }
    reasons += QStringLiteral("\n\"%1\": %2")
                   .arg(FromSystem(preview), QString::fromStdString(error.message()));
  }
  ReportPreviewNotWritable(reasons);
}

void TfrmMain::btnPreviewBrandedClick() {
  if (runUnderWay_) {
    return;
  }
  QString reasons;
  // Only a place that passes the write probe is used; otherwise every refused candidate's reason
  // is shown.
  const std::string preview = WritablePreviewFile(reasons);
  if (preview.empty()) {
    ReportPreviewNotWritable(reasons);
    return;
  }
  // A failed run must not leave an earlier preview to be shown as its result.
  RemoveFileQuietly(preview);
  // Its result is not needed: the file exists afterwards only if this run wrote it.
  RebrandToFile(preview);
  // OutputFileName_ is the preview path, just set by RebrandToFile.
  if (FileExists(OutputFileName_)) {
    DocumentOpener::open(FromSystem(OutputFileName_));
  }
}

// Opens the referral address built from the affiliate ID read at start.
void TfrmMain::btnMakeMoneyClick() { LaunchBrowser(ReferralAddress()); }

// Goes through closeEvent, which asks before discarding typed values.
void TfrmMain::btnExitClick() { close(); }
