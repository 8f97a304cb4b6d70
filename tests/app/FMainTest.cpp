// The main window driven through its widgets, offscreen, on packages made in temporary folders.
// Modal boxes, the save dialog and the document viewer are answered through their seams; runs
// load the scriptable fake PDF library or a library name that does not exist.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "FMain.h"
#include "Gauge.h"
#include "PageView.h"
#include "Seams.h"
#include "VariableList.h"
#include "fake_control.h"
#include "md5.h"

namespace {

// A library file name that no system provides, so a run given it fails to load its library; the
// tests that use it expect the status "Error: Cannot find dynapdf.dll" and no output file.
const char* const kMissingLibrary = "libdynapdf-not-installed.so";

// Occurrences of three variables: "[[name]]" twice (once written "[[NAME]]"), "[[site]]" once and
// the link variable "[[link]]" once.
const char* const kRecords =
    "1^Hello [[name]]^Alice^Text^1^0^[[name]]\n"
    "1^[[site]]^example.com^Text^1^0^[[site]]\n"
    "1^http://x.test/?u=[[link]]^Alice^Link^2^3^[[link]]\n"
    "1^Dear [[NAME]]^ALICE^Text^2^0^[[NAME]]\n";

// The bytes of the package's file.dat. Its MD5 is the fingerprint that WriteVariables puts first
// in variables.dat, and several tests compare file.dat or a preview copy against these bytes to
// show the file came through unchanged.
const char* const kPDFBytes = "%PDF-1.4\n% stands in for the rebrandable e-book\n%%EOF\n";

// A program folder with a package in it.
class Package {
 public:
  // The PDF is written before the variables file because WriteVariables, given no fingerprint,
  // hashes the file.dat already on disk; in the other order it would hash a missing file.
  explicit Package(const QByteArray& records = kRecords) {
    Write("file.dat", kPDFBytes);
    WriteVariables(records);
  }

  // Path("") names the temporary folder itself, which the tests hand to OpenPackage and to the
  // dialog seam as the package's folder.
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // The folder as a std::string, the form the window's program-folder constructor takes.
  std::string Folder() const { return dir_.path().toStdString(); }

  void Write(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    // QVERIFY and QCOMPARE in a void helper return from the helper only; the test records the
    // failure but goes on past the call.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
  }

  void WriteVariables(const QByteArray& records, const QByteArray& fingerprint = {}) const {
    // A null fingerprint means the right one: the lower-case hex MD5 of the current file.dat. Any
    // other value, including a wrong or altered one, is written exactly as given so tests can
    // build packages that must be refused.
    const QByteArray first =
        fingerprint.isNull()
            ? QByteArray::fromStdString(MD5ToHex(MD5File(Path("file.dat").toStdString())))
            : fingerprint;
    // The variables file is the fingerprint line, a newline, then the records exactly as passed,
    // each ending in its own newline (LF or CRLF, whichever the test wrote).
    Write("variables.dat", first + "\n" + records);
  }

  // The result of the removal is ignored; tests use this to make packages that lack one of their
  // two files.
  void Remove(const QString& name) const { QFile::remove(Path(name)); }

 private:
  // The folder and everything written in it are deleted with the Package. Tests declare the
  // Package before the Window, so the window is destroyed first and never outlives the files it
  // read.
  QTemporaryDir dir_;
};

struct Window {
  explicit Window(const Package& package) : Window(package.Folder()) {}
  // The form is built on the program folder, whose package a plain Load reads.
  explicit Window(const std::string& programFolder) : frm(programFolder) {
    frm.show();
    // Offscreen the window may never report being exposed; that only warns, so geometry and grab
    // checks still run and report their own results.
    if (!QTest::qWaitForWindowExposed(&frm)) {
      qWarning("the window was not exposed");
    }
  }

  template <typename T>
  T* Child(const char* name) {
    T* child = frm.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) {
      // qFatal ends the whole test program, so a renamed or missing control fails at once instead
      // of as a null dereference further on.
      qFatal("no control %s", name);
    }
    return child;
  }
  QPushButton* Button(const char* name) { return Child<QPushButton>(name); }
  TVariableList* List(const char* name) { return Child<TVariableList>(name); }
  QWidget* Client() { return Child<QWidget>("ClientArea"); }
  QCheckBox* Switch() { return Child<QCheckBox>("chkRemoveDuplicated"); }
  QString Status() { return Child<QLabel>("MainStatusPanel")->text(); }
  TGauge* Gauge() { return Child<TGauge>("MainGauge"); }
  // The same button a user clicks to load: it reads the program folder's package, or the package
  // last opened from elsewhere.
  void Load() { Button("btnOpenPDF")->click(); }

  TfrmMain frm;
};

// The texts of the boxes the non-interactive MessageBox seam has recorded since the last
// clearShown, in the order they were shown.
QStringList ShownTexts() {
  QStringList texts;
  for (const MessageBox::Shown& shown : MessageBox::shown()) {
    texts << shown.text;
  }
  return texts;
}

// Reads the rows in their current display order, so after a header click the result shows the
// sorted order.
QStringList Column(TVariableList* list, int column) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    texts << list->topLevelItem(i)->text(column);
  }
  return texts;
}

// The child's top-left corner mapped into `window`'s coordinates with its size unchanged, so
// positions compare against the layout measured inside the client area.
QRect GeometryIn(QWidget* window, QWidget* child) {
  return QRect(child->mapTo(window, QPoint(0, 0)), child->size());
}

// Opens the editor of a cell the way the user would, as `how` says.
void TryToEdit(TVariableList* list, int row, int column, const QString& how) {
  // The cell's row becomes current and selected, as a click or a key would leave it, before the
  // chosen way of opening the editor is tried.
  const QModelIndex index = list->model()->index(row, column);
  list->setFocus();
  list->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (how == "F2") {
    QTest::keyClick(list, Qt::Key_F2);
  } else if (how == "Space") {
    QTest::keyClick(list, Qt::Key_Space);
  } else {
    // Any `how` other than "F2" and "Space" is taken as a click on the centre of the cell.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    // A click on the selected row may open its editor after the double-click interval.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
  }
}

// Drops `paths` onto the window as a file manager would; true when the window took them.
bool Drop(QWidget* window, const QStringList& paths) {
  // Each path becomes a local-file URL, the form a file manager puts on a drag.
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) {
    urls << QUrl::fromLocalFile(path);
  }
  data.setUrls(urls);
  const QPoint at = window->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(window, &enter);
  // A real drop follows only an accepted drag-enter, so a refused enter returns false without
  // sending the drop.
  if (!enter.isAccepted()) {
    return false;
  }
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(window, &drop);
  return drop.isAccepted();
}

// An unreadable or missing file gives an empty array, so a check against expected bytes fails
// instead of throwing.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Types a custom value into a row of the visible list the way a user does.
void TypeValue(TVariableList* list, int row, const QString& value) {
  // Column 2 is the custom value, the only one the lists edit; F2 opens its editor, selectAll
  // makes the typed text replace whatever it held, and Return commits it.
  list->setFocus();
  list->selectionModel()->setCurrentIndex(
      list->model()->index(row, 2),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(list, Qt::Key_F2);
  // The first QLineEdit under the viewport is taken as the editor; only one is open at a time.
  QLineEdit* editor = list->viewport()->findChild<QLineEdit*>();
  QVERIFY(editor != nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, value);
  QTest::keyClick(editor, Qt::Key_Return);
  // The editor hands its text to the item from the event loop, so the comparison is retried until
  // it lands or times out.
  QTRY_COMPARE(list->topLevelItem(row)->text(2), value);
}

QPoint CellCentre(TVariableList* list, int row, int column) {
  return list->visualRect(list->model()->index(row, column)).center();
}

QLineEdit* OpenEditor(TVariableList* list) {
  // Null unless the list says a cell is being edited, so a leftover hidden editor widget is not
  // taken for an open one.
  return list->IsEditing() ? list->viewport()->findChild<QLineEdit*>() : nullptr;
}

// Whether the left edge of a cell shows the strong blue frame of the current cell.
bool ShowsCurrentCellFrame(TVariableList* list, int row, int column) {
  // The grab is in device pixels, so points in widget coordinates are scaled by the image's
  // devicePixelRatio; the sample is one pixel inside the cell's left edge at its vertical centre,
  // and counts as the frame when it is strongly blue (blue above 150, red below 90, green below
  // 130).
  const QImage image = list->viewport()->grab().toImage();
  const QRect cell = list->visualRect(list->model()->index(row, column));
  const QColor edge =
      image.pixelColor(QPoint(cell.left() + 1, cell.center().y()) * image.devicePixelRatio());
  return edge.blue() > 150 && edge.red() < 90 && edge.green() < 130;
}

}  // namespace

class FMainTest : public QObject {
  Q_OBJECT

 private slots:
  // Set once for the whole run so the previews of every test that fall back to the cache write
  // under cache_, never into the user's real cache.
  void initTestCase() {
    // Previews that fall back to the user's cache write into this test's own folder.
    QVERIFY(cache_.isValid());
    qputenv("XDG_CACHE_HOME", cache_.path().toLocal8Bit());
  }

  void init() {
    // Set again before each test because one test points XDG_CACHE_HOME at a regular file; boxes
    // are then recorded instead of shown, the record emptied, and every document the window would
    // open is only noted in opened_.
    qputenv("XDG_CACHE_HOME", cache_.path().toLocal8Bit());
    MessageBox::setNonInteractive(true);
    MessageBox::clearShown();
    DocumentOpener::setOpener([this](const QString& path) { opened_ << path; });
    opened_.clear();
  }

  void startUpStatesAndLayout();
  void listsFillTheRestOnResize();
  void loadFillsBothLists();
  // Each _data slot builds a table whose rows QtTest feeds, one run per row, to the slot of the
  // same name through QFETCH.
  void packageFromAnywhere_data();
  void packageFromAnywhere();
  void packageThatFailsKeepsTheOneLoaded();
  void secondLoadForgetsCustomValues();
  void typedValuesAreNotLostSilently_data();
  void typedValuesAreNotLostSilently();
  void noQuestionOnceTheValuesAreSaved();
  void questionsDefaultToCancel();
  void saveAsksBeforeReplacingAFile();
  void valuesAreKeptAndReused();
  void badValuesFilesAreRefused_data();
  void badValuesFilesAreRefused();
  void packageCheckFailures_data();
  void packageCheckFailures();
  void unreadableVariablesFileIsReportedAndChangesNothing();
  void onlyTheCustomValueColumnIsEditable_data();
  void onlyTheCustomValueColumnIsEditable();
  void arrowKeysMoveTheColumnToEdit();
  void editingStartsTheWayUsersExpect_data();
  void editingStartsTheWayUsersExpect();
  void customValuesHoldAtMost1024Characters();
  void customValueCellsAreLightYellow();
  void headerClickSortsByBytesWithSharedDirection();
  void pageColumnSortsByNumber();
  void elidedCellsShowTheirTextInATooltip();
  void columnsTheUserSizedKeepTheirWidth();
  void typedValuesAreReadableUnderADarkPalette();
  void clearEmptiesBothLists();
  void switchWithoutCustomValuesAsksNothing();
  void switchCancelKeepsTickAndValues();
  void switchOkEmptiesValuesAndFlipsList();
  void saveWithoutRowsAsksForALoad();
  void saveThroughTheDialog();
  void cancelledSaveChangesNothing();
  void valuesOfDistinctListReachEveryOccurrence();
  void windows1252PackageIsReadAsOneCodePage();
  void statusAfterFailedLibraryCall();
  void statusAfterFailure_data();
  void statusAfterFailure();
  void commandsAreDisabledDuringARun();
  void windowStaysAliveDuringTheReplacement();
  void failureLooksLikeAFailure_data();
  void failureLooksLikeAFailure();
  void outputThatIsThePackagesPdfIsRefused();
  void successNamesTheFileSaved();
  void previewOfTheOriginalOpensACopy();
  void previewOfTheRebrandedPDFWithoutLibraryOpensNothing();
  void previewsWhereTheFolderCannotTakeTheFile();
  void previewsOfAReadOnlyInstallGoToTheCache();
  void menusShortcutsAndEnter();
  void aShortcutWhileTypingKeepsTheValue();
  void referralAddress_data();
  void referralAddress();
  void samplePackageRebrandedWithTheCoreLibrary();
  void pageViewShowsThePageOfTheChosenRow();
  void pageViewTurnsPages();
  void valueThatDoesNotFitMarksItsRow_data();
  void valueThatDoesNotFitMarksItsRow();
  void aFailedSaveKeepsTypedValuesForTheNextSave();

 private:
  // The paths the DocumentOpener seam was asked to open, in order; emptied before each test.
  QStringList opened_;
  // The cache folder that replaces the user's own for the whole run; the cache-fallback tests
  // expect previews under it.
  QTemporaryDir cache_;
};

void FMainTest::startUpStatesAndLayout() {
  Package package;
  Window w(package);
  // The client area is checked at 792×504, and every geometry below is measured inside it, so the
  // menu bar's height never enters the expected rectangles.
  QCOMPARE(w.frm.objectName(), QString("frmMain"));
  QCOMPARE(w.frm.windowTitle(), QString("Corvella Rebrander"));
  // The original window's client area, below the menu bar.
  QCOMPARE(w.Client()->size(), QSize(792, 504));
  QCOMPARE(w.Client()->y(), w.Child<QWidget>("MenuBar")->height());

  struct Expected {
    const char* name;
    const char* caption;
    const char* hint;
    bool enabled;
    QRect geometry;  // in the window's client area
  };
  // The bottom row's y is 504 - 17 - 48 + 12 = 451; listsFillTheRestOnResize expects 700 - 65 + 12
  // = 647 for a 700-high client, the same distance of 53 from the bottom edge.
  const Expected buttons[] = {
      {"btnOpenPDF", "Load branded  PDF", "Load branded pdf", true, {9, 34, 163, 20}},
      {"btnPreviewOriginal", "Preview branded PDF", "Preview branded PDF", false, {9, 61, 163, 20}},
      {"btnPreviewBranded",
       "Preview rebranded PDF",
       "Preview rebranded PDF with variables replaced",
       false,
       {9, 88, 163, 20}},
      {"btnSaveRebrandablePDF",
       "Save rebranded PDF",
       "Save your rebranded version of the PDF ",
       false,
       {9, 115, 163, 20}},
      {"btnExit", "Exit", "Exit application", true, {9, 142, 163, 20}},
      {"btnClear", "Clear", "Clear variable list", true, {187, 504 - 17 - 48 + 12, 116, 20}},
      {"btnMakeMoney", "Make Money", "", true, {307, 504 - 17 - 48 + 12, 147, 20}},
  };
  // Every button is checked for caption, tooltip, enabled state, pointing-hand cursor and place;
  // only loading, exiting, clearing and the money button work before a load.
  for (const Expected& e : buttons) {
    QPushButton* button = w.Button(e.name);
    QCOMPARE(button->text(), QString(e.caption));
    QCOMPARE(button->toolTip(), QString(e.hint));
    QCOMPARE(button->isEnabled(), e.enabled);
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(GeometryIn(w.Client(), button), e.geometry);
  }
  QCheckBox* box = w.Switch();
  QCOMPARE(box->text(), QString("Remove duplicated variables"));
  QVERIFY(box->isChecked());
  QVERIFY(box->isEnabled());
  // The switch sits at y 33 + 136 = 169, under the column of buttons.
  QCOMPARE(GeometryIn(w.Client(), box), QRect(8, 33 + 136, 164, 25));

  // The switch starts ticked, so the list without duplicates is the one shown and the list of
  // every occurrence is hidden.
  QVERIFY(w.List("lvwLinks2")->isVisible());
  QVERIFY(!w.List("lvwLinks")->isVisible());
  // The list's height, 406, is the client's 504 less 98; the resize test expects the same 98 taken
  // from a 700-high client.
  QCOMPARE(GeometryIn(w.Client(), w.List("lvwLinks2")), QRect(185, 33, 593, 406));
  QCOMPARE(w.Status(), QString());
  QCOMPARE(w.Gauge()->Value(), 0);
  QCOMPARE(w.Gauge()->Maximum(), 100);
  QCOMPARE(w.Gauge()->width(), 130);
  // QRect's right and bottom are the last pixel inside, so a 130×17 gauge in the corner of a
  // 792×504 client ends at 791 and 503.
  QCOMPARE(GeometryIn(w.Client(), w.Gauge()).right(), 791);
  QCOMPARE(GeometryIn(w.Client(), w.Gauge()).bottom(), 503);

  // Both lists carry the same five headers and let the user drag columns into another order.
  for (const char* name : {"lvwLinks", "lvwLinks2"}) {
    TVariableList* list = w.List(name);
    QCOMPARE(list->topLevelItemCount(), 0);
    QTreeWidgetItem* head = list->headerItem();
    QCOMPARE(head->text(0), QString("Tagged text and links"));
    QCOMPARE(head->text(1), QString("Default values"));
    QCOMPARE(head->text(2), QString("Edit custom values"));
    QCOMPARE(head->text(3), QString("Type"));
    QCOMPARE(head->text(4), QString("Page"));
    QVERIFY(list->header()->sectionsMovable());
  }
  // The "Type" column starts at a fixed 150 pixels; the first three share what it and "Page"
  // leave.
  QCOMPARE(w.List("lvwLinks2")->columnWidth(3), 150);
  // With no settings file in the package folder this default identifier is used; referralAddress
  // expects the same one in the referral address.
  QCOMPARE(w.frm.AffiliateID(), std::string("harrowfield"));
  QCOMPARE(w.frm.PDFFileName(), std::string());
  QCOMPARE(w.frm.OutputFileName(), std::string());
}

void FMainTest::listsFillTheRestOnResize() {
  Package package;
  Window w(package);
  // Menu bar height is added so the client area itself becomes 1000×700; the list then spans 1000
  // - 185 - 14 = 801 by 700 - 98 = 602.
  w.frm.resize(1000, 700 + w.Client()->y());
  QTRY_COMPARE(GeometryIn(w.Client(), w.List("lvwLinks2")),
               QRect(185, 33, 1000 - 185 - 14, 700 - 98));
  QCOMPARE(GeometryIn(w.Client(), w.Button("btnOpenPDF")), QRect(9, 34, 163, 20));
  QCOMPARE(GeometryIn(w.Client(), w.Button("btnClear")), QRect(187, 700 - 65 + 12, 116, 20));
  // The gauge keeps its 130×17 size in the client's bottom-right corner, at x 1000 - 130 and y 700
  // - 17.
  QCOMPARE(GeometryIn(w.Client(), w.Gauge()), QRect(1000 - 130, 700 - 17, 130, 17));
  // The first three columns share what "Type" and "Page" leave.
  TVariableList* list = w.List("lvwLinks2");
  const int share = list->columnWidth(0);
  QCOMPARE(list->columnWidth(1), share);
  QCOMPARE(list->columnWidth(2), share);
  // Three shares plus 150 plus the page column must match the viewport's width; a difference under
  // 3 pixels allows for dividing the rest into whole pixels.
  QVERIFY(qAbs(3 * share + 150 + list->columnWidth(4) - list->viewport()->width()) < 3);
}

void FMainTest::loadFillsBothLists() {
  Package package;
  Window w(package);
  w.Load();
  QCOMPARE(ShownTexts(), QStringList());
  // The PDF a load reads is the package's file.dat in the program folder.
  QCOMPARE(w.frm.PDFFileName(), package.Path("file.dat").toStdString());

  TVariableList* all = w.List("lvwLinks");
  TVariableList* distinct = w.List("lvwLinks2");
  // The list of every occurrence keeps one row per record, in the order of variables.dat, with the
  // custom value column empty.
  QCOMPARE(Column(all, 0), QStringList({"Hello [[name]]", "[[site]]", "http://x.test/?u=[[link]]",
                                        "Dear [[NAME]]"}));
  QCOMPARE(Column(all, 1), QStringList({"Alice", "example.com", "Alice", "ALICE"}));
  QCOMPARE(Column(all, 2), QStringList({"", "", "", ""}));
  QCOMPARE(Column(all, 3), QStringList({"Text", "Text", "Link", "Text"}));
  QCOMPARE(Column(all, 4), QStringList({"1", "1", "2", "2"}));
  // The link record's link handle (3) and variable name reach the row's sub-items even though the
  // list shows neither.
  const TListRow link = all->Row(2);
  QCOMPARE(link.SubItems[kLinkHandle], std::string("3"));
  QCOMPARE(link.SubItems[kVariableName], std::string("[[link]]"));

  // "[[name]]" and "[[NAME]]" share the row of the first.
  QCOMPARE(Column(distinct, 0),
           QStringList({"Hello [[name]]", "[[site]]", "http://x.test/?u=[[link]]"}));
  QCOMPARE(distinct->Row(0).SubItems[kVariableName], std::string("[[name]]"));
  // The distinct list folds "[[name]]" and "[[NAME]]" into one row, yet a run merges its values
  // byte for byte, so valuesOfDistinctListReachEveryOccurrence sees the "[[NAME]]" occurrence keep
  // its default value.
  QCOMPARE(distinct->visualItemRect(distinct->topLevelItem(0)).height(), 20);

  for (const char* name :
       {"btnPreviewOriginal", "btnPreviewBranded", "btnSaveRebrandablePDF", "btnClear"}) {
    QVERIFY2(w.Button(name)->isEnabled(), name);
  }
  QVERIFY(distinct->isVisible());
  // The records count every occurrence (4), not the 3 rows of the list shown.
  QCOMPARE(w.frm.Formats().Count(), std::size_t{4});
}

void FMainTest::packageFromAnywhere_data() {
  // The four ways a package outside the program folder can be given to the window.
  QTest::addColumn<QString>("how");
  QTest::newRow("Open package dialog") << "dialog";
  QTest::newRow("folder dropped") << "drop folder";
  QTest::newRow("its files dropped") << "drop files";
  QTest::newRow("folder named on the command line") << "argument";
}

// A package outside the program's folder: the window loads it, names it in its title, and
// "Load branded  PDF" reloads it afterwards.
void FMainTest::packageFromAnywhere() {
  QFETCH(QString, how);
  // The fake library is reset before the window exists so its log holds only this test's calls.
  fakepdf::FakeControl fake;
  fake.reset();
  // The program folder is empty and stays so: everything loaded must come from the folder named
  // "My Book".
  QTemporaryDir programFolder;  // an install with no package beside the program
  QTemporaryDir parent;
  const QString folder = parent.filePath("My Book");
  QVERIFY(QDir().mkpath(folder));
  {
    Package source;
    for (const char* name : {"file.dat", "variables.dat"}) {
      QVERIFY(QFile::copy(source.Path(name), folder + "/" + name));
    }
  }
  Window w(programFolder.path().toStdString());
  // Runs load the scriptable fake library, whose log records each call and its arguments.
  w.frm.SetLibraryName(FAKEPDF_PATH);
  if (how == "dialog") {
    FileDialog::setNextFileName(folder);
    w.Button("btnOpenPackage")->click();
  } else if (how == "drop folder") {
    QVERIFY(Drop(&w.frm, {folder}));
  } else if (how == "drop files") {
    QVERIFY(Drop(&w.frm, {folder + "/file.dat", folder + "/variables.dat"}));
  } else {
    QVERIFY(w.frm.OpenPackage(folder));
  }
  QCOMPARE(ShownTexts(), QStringList());
  QCOMPARE(w.List("lvwLinks2")->topLevelItemCount(), 3);
  // The title is the package folder's name, an em dash and the program's name.
  QCOMPARE(w.frm.windowTitle(), QString("My Book \u2014 Corvella Rebrander"));
  QCOMPARE(QString::fromStdString(w.frm.PDFFileName()), folder + "/file.dat");
  QVERIFY(w.Button("btnSaveRebrandablePDF")->isEnabled());

  // Loading again reloads that package, not the empty program folder.
  w.List("lvwLinks2")->SetCustomValue(0, "Bob");
  w.Load();
  QCOMPARE(ShownTexts(), QStringList());
  QCOMPARE(w.List("lvwLinks2")->CustomValue(0), QString());
  QCOMPARE(QString::fromStdString(w.frm.PDFFileName()), folder + "/file.dat");

  // A run reads the package's PDF.
  FileDialog::setNextFileName(parent.filePath("out.pdf"));
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  // The fake library's log names the file it opened in quotes, so the package's own file.dat path
  // must appear there.
  QVERIFY(fake.Log().find("\"" + folder.toStdString() + "/file.dat\"") != std::string::npos);
}

void FMainTest::packageThatFailsKeepsTheOneLoaded() {
  Package package;
  QTemporaryDir notAPackage;
  Window w(package);
  w.Load();
  const QString title = w.frm.windowTitle();
  QVERIFY(title.endsWith(QString::fromUtf8(" \u2014 Corvella Rebrander")));
  // An empty folder fails on its first check, the variables file, so the message is about that
  // file; the loaded package, its title and its rows stay.
  QVERIFY(!w.frm.OpenPackage(notAPackage.path()));
  QCOMPARE(
      ShownTexts(),
      QStringList({"Your variables configuration file don't exists. Please reinstall again!"}));
  QCOMPARE(w.frm.PDFFileName(), package.Path("file.dat").toStdString());
  QCOMPARE(w.frm.windowTitle(), title);
  QCOMPARE(w.List("lvwLinks2")->topLevelItemCount(), 3);
  // A drop of something that is not a local file is refused.
  QMimeData web;
  web.setUrls({QUrl("https://example.com/book/")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, {});
  QApplication::sendEvent(&w.frm, &enter);
  QVERIFY(!enter.isAccepted());
}

void FMainTest::secondLoadForgetsCustomValues() {
  Package package;
  Window w(package);
  w.Load();
  w.List("lvwLinks2")->SetCustomValue(0, "Bob");
  w.Load();
  // The second load empties every custom value and leaves the switch ticked.
  QCOMPARE(Column(w.List("lvwLinks2"), 2), QStringList({"", "", ""}));
  QVERIFY(w.Switch()->isChecked());
}

void FMainTest::typedValuesAreNotLostSilently_data() {
  // Five actions, each once cancelled and once discarded: ten rows.
  QTest::addColumn<QString>("action");
  QTest::addColumn<bool>("discard");
  for (const char* action : {"Load", "Open package", "Exit", "close", "Clear"}) {
    QTest::addRow("%s, cancelled", action) << action << false;
    QTest::addRow("%s, discarded", action) << action << true;
  }
}

void FMainTest::typedValuesAreNotLostSilently() {
  QFETCH(QString, action);
  QFETCH(bool, discard);
  Package package;
  Window w(package);
  w.Load();
  if (action == "Clear") {
    w.Switch()->setChecked(false);  // so Clear would empty the list shown
  }
  // The list the switch shows is the one typed into, so for Clear it is the list of every
  // occurrence.
  TVariableList* view = w.Switch()->isChecked() ? w.List("lvwLinks2") : w.List("lvwLinks");
  TypeValue(view, 1, "my.site");
  QVERIFY(w.frm.ValuesTyped());
  // Ok answers the question by discarding the values; Cancel keeps them.
  MessageBox::setNextAnswer(discard ? QMessageBox::Ok : QMessageBox::Cancel);
  if (action == "Load") {
    w.Load();
  } else if (action == "Open package") {
    // OpenPackage returns false when the user keeps the typed values, true when they are discarded
    // and the package loads.
    QCOMPARE(w.frm.OpenPackage(package.Path("")), discard);
  } else if (action == "Exit") {
    w.Button("btnExit")->click();
  } else if (action == "close") {
    w.frm.close();
  } else {
    w.Button("btnClear")->click();
  }
  // Each of the five actions asks exactly once, with a Question box, before anything typed is
  // lost.
  QCOMPARE(MessageBox::shown().size(), 1);
  QCOMPARE(MessageBox::shown().at(0).kind, MessageBox::Kind::Question);
  QCOMPARE(MessageBox::shown().at(0).text, QString("Discard the values you typed?"));
  // Exit and closing the window hide it when the values are discarded; the other three actions
  // empty the values and clear ValuesTyped.
  const bool leaves = action == "Exit" || action == "close";
  if (!discard) {
    QCOMPARE(view->CustomValue(1), QString("my.site"));
    QVERIFY(w.frm.isVisible());
  } else if (leaves) {
    QVERIFY(!w.frm.isVisible());
  } else {
    QVERIFY(!view->HasCustomValue());
    QVERIFY(!w.frm.ValuesTyped());
  }
}

void FMainTest::noQuestionOnceTheValuesAreSaved() {
  // A completed save counts as keeping what was typed, so the following load asks nothing.
  fakepdf::FakeControl fake;
  fake.reset();
  Package package;
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  w.Load();
  TypeValue(w.List("lvwLinks2"), 0, "Bob");
  FileDialog::setNextFileName("saved.pdf");
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  w.Load();
  QCOMPARE(ShownTexts(), QStringList());
  // A preview is no save: what was typed for it is still asked about.
  TypeValue(w.List("lvwLinks2"), 0, "Bob");
  // A preview runs the rebranding too, but what was typed for it stays unsaved, so the load after
  // it asks about discarding again.
  w.Button("btnPreviewBranded")->click();
  MessageBox::setNextAnswer(QMessageBox::Cancel);
  w.Load();
  QCOMPARE(ShownTexts(), QStringList({"Discard the values you typed?"}));
}

// The real boxes, answered with Enter: the questions that can lose work keep it.
void FMainTest::questionsDefaultToCancel() {
  // Here the real modal boxes are shown instead of recorded ones, so each answer must come from
  // inside the box's own event loop.
  Package package;
  Window w(package);
  w.Load();
  TypeValue(w.List("lvwLinks2"), 0, "Bob");
  MessageBox::setNonInteractive(false);
  QStringList boxes;
  const auto answerWithEnter = [&] {
    // A zero-delay timer runs once the modal box's event loop is turning, which is when
    // activeModalWidget is the box and a key can reach it.
    QTimer::singleShot(0, &w.frm, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      boxes << box->text();
      QTest::keyClick(box, Qt::Key_Return);
    });
  };
  // Each answer is armed just before the action that opens its box: first the switch's warning,
  // then the load's question.
  answerWithEnter();
  w.Switch()->click();
  answerWithEnter();
  w.Load();
  // Boxes go back to being recorded before the checks, so a failing check leaves no real box for
  // what follows.
  MessageBox::setNonInteractive(true);
  QCOMPARE(boxes, QStringList({"Change this feature will clean your variables values!\n"
                               " Are you agree to continue with this action?",
                               "Discard the values you typed?"}));
  // Enter took each box's default button, and both defaults keep the work: the switch stays ticked
  // and the typed value stays.
  QVERIFY(w.Switch()->isChecked());
  QCOMPARE(w.List("lvwLinks2")->CustomValue(0), QString("Bob"));
}

void FMainTest::saveAsksBeforeReplacingAFile() {
  fakepdf::FakeControl fake;
  fake.reset();
  Package package;
  package.Write("book.pdf", "the reseller's earlier book");
  // A file named book.pdf is already in the package folder before the window opens.
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  w.Load();
  const int dialogs = FileDialog::openCount();
  // "No" goes back to the dialog, on the same name; cancelling it then saves nothing.
  FileDialog::setNextFileName("book");
  MessageBox::setNextAnswer(QMessageBox::Cancel);
  FileDialog::setNextFileName(QString());
  w.Button("btnSaveRebrandablePDF")->click();
  // Refusing to replace reopens the dialog (two openings in all), with the name that was refused
  // selected.
  QCOMPARE(FileDialog::openCount(), dialogs + 2);
  QCOMPARE(FileDialog::lastRequest().selectedFile, QString("book.pdf"));
  QCOMPARE(ShownTexts(),
           QStringList({QString("A file named \"book.pdf\" already exists in \"%1\".\n"
                                "Do you want to replace it?")
                            .arg(QFileInfo(package.Path("book.pdf")).absolutePath())}));
  QCOMPARE(w.frm.OutputFileName(), std::string());
  // The cancelled save names no output and leaves the earlier file's bytes untouched.
  QCOMPARE(FileBytes(package.Path("book.pdf")), QByteArray("the reseller's earlier book"));

  // Accepting the replacement writes the run's output to that path and reports the save.
  FileDialog::setNextFileName("book.pdf");
  MessageBox::setNextAnswer(QMessageBox::Ok);
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.frm.OutputFileName(), package.Path("book.pdf").toStdString());
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
}

void FMainTest::valuesAreKeptAndReused() {
  Package package;
  QTemporaryDir keep;
  const QString valuesFile = keep.filePath("my values.txt");
  {
    // The window lives only in this block, so it is destroyed before the values file is read back.
    Window w(package);
    w.Load();
    TypeValue(w.List("lvwLinks2"), 0, "Bob Émile");
    TypeValue(w.List("lvwLinks2"), 2, "id=42");
    FileDialog::setNextFileName(valuesFile);
    w.Button("btnSaveValues")->click();
    QCOMPARE(ShownTexts(), QStringList());
    QVERIFY(!w.frm.ValuesTyped());
    QCOMPARE(w.Status(), QString("Values saved to \"%1\"").arg(valuesFile));
  }
  // The first line of the values file is a "#" comment; one NAME=VALUE line follows per typed
  // value, UTF-8 encoded, and the final newline leaves an empty last element after split.
  const QList<QByteArray> lines = FileBytes(valuesFile).split('\n');
  QVERIFY(lines.at(0).startsWith("#"));
  // Only the two rows typed into appear, [[name]] and [[link]]; [[site]], left at its default, is
  // not written.
  QCOMPARE(lines.mid(1), QList<QByteArray>({"[[name]]=Bob \xC3\x89mile", "[[link]]=id=42", ""}));

  // Another book: every occurrence of a matching name gets its value, in the list shown; names
  // the book lacks are named. "[[NAME]]" is its own variable, byte for byte.
  Window w(package);
  w.Load();
  // Unticked, so the file's values go into the list of every occurrence.
  w.Switch()->setChecked(false);
  package.Write("more.txt", QByteArray("\xEF\xBB\xBF# kept for every book\r\n[[name]]=Carol\r\n\r\n"
                                       "[[gone]]=x\n[[site]]=carol.example\n"));
  FileDialog::setNextFileName(package.Path("more.txt"));
  w.Button("btnLoadValues")->click();
  // Both occurrences that match a name byte for byte get the file's value; the link and "[[NAME]]"
  // rows match none and stay empty.
  QCOMPARE(Column(w.List("lvwLinks"), 2), QStringList({"Carol", "carol.example", "", ""}));
  QCOMPARE(ShownTexts(), QStringList({QString("These names in \"%1\" match no variable of this "
                                              "package:\n  [[gone]]")
                                          .arg(package.Path("more.txt"))}));
  // Three names were read and two matched, hence "2 of 3"; [[gone]] is also named in one box.
  QCOMPARE(w.Status(), QString("2 of 3 values loaded from \"%1\"").arg(package.Path("more.txt")));

  // The saved file loads back as it was typed.
  w.Switch()->setChecked(true);
  MessageBox::clearShown();
  // Loading the first saved file into the distinct list gives back the typed values, the two UTF-8
  // bytes decoding to one É.
  FileDialog::setNextFileName(valuesFile);
  w.Button("btnLoadValues")->click();
  QCOMPARE(ShownTexts(), QStringList());
  QCOMPARE(Column(w.List("lvwLinks2"), 2), QStringList({"Bob \u00C9mile", "", "id=42"}));
}

void FMainTest::badValuesFilesAreRefused_data() {
  // A null content means no file is written at all, so the load meets a missing file.
  QTest::addColumn<QByteArray>("content");  // null: no file at all
  QTest::addColumn<QString>("message");     // %1: the file
  QTest::newRow("no equals sign") << QByteArray("[[name]]=Bob\njust a name\n")
                                  << "\"%1\", line 2: expected NAME=VALUE, got \"just a name\"";
  // A line that starts with "=" has an empty name and is refused like a line with no equals sign,
  // with its one-based line number.
  QTest::newRow("empty name") << QByteArray("=Bob\n")
                              << "\"%1\", line 1: expected NAME=VALUE, got \"=Bob\"";
  QTest::newRow("missing file") << QByteArray()
                                << "Cannot read the values file \"%1\": No such file or directory";
}

void FMainTest::badValuesFilesAreRefused() {
  QFETCH(QByteArray, content);
  QFETCH(QString, message);
  Package package;
  // Only a non-null content is written to values.txt.
  if (!content.isNull()) {
    package.Write("values.txt", content);
  }
  Window w(package);
  w.Load();
  FileDialog::setNextFileName(package.Path("values.txt"));
  w.Button("btnLoadValues")->click();
  QCOMPARE(ShownTexts(), QStringList({message.arg(package.Path("values.txt"))}));
  // A refused values file changes no custom value.
  QVERIFY(!w.List("lvwLinks2")->HasCustomValue());
}

void FMainTest::packageCheckFailures_data() {
  QTest::addColumn<bool>("withVariables");
  QTest::addColumn<bool>("withPDF");
  // A null fingerprint becomes the right one when the package is written.
  QTest::addColumn<QByteArray>("fingerprint");  // null: the right one
  QTest::addColumn<QString>("message");
  const QString noVariables =
      "Your variables configuration file don't exists. Please reinstall again!";
  const QString noPDF = "Your rebrandable pdf don't exists. Please reinstall again!";
  const QString foreign =
      "You are attempting to rebrand another file. You can only rebrand a unique rebrandable "
      "pdf!";
  // The hex MD5 of the PDF's bytes, the value WriteVariables would compute from file.dat; since
  // the upper-case row must be refused, the comparison is exact and this hex has lower-case
  // letters.
  const QByteArray right =
      QByteArray::fromStdString(MD5ToHex(MD5Bytes(kPDFBytes, strlen(kPDFBytes))));
  // With both files missing the variables file is reported, so its check comes first.
  QTest::newRow("nothing there") << false << false << QByteArray() << noVariables;
  QTest::newRow("no variables file") << false << true << QByteArray() << noVariables;
  QTest::newRow("no PDF") << true << false << QByteArray() << noPDF;
  QTest::newRow("upper-case fingerprint") << true << true << right.toUpper() << foreign;
  // A trailing blank after the right fingerprint is refused as another file's, so the line is not
  // trimmed before comparing.
  QTest::newRow("trailing blank") << true << true << right + " " << foreign;
  QTest::newRow("other file") << true << true << QByteArray(32, '0') << foreign;
}

void FMainTest::packageCheckFailures() {
  QFETCH(bool, withVariables);
  QFETCH(bool, withPDF);
  QFETCH(QByteArray, fingerprint);
  QFETCH(QString, message);
  Package package;
  package.WriteVariables(kRecords, fingerprint);
  if (!withVariables) {
    package.Remove("variables.dat");
  }
  if (!withPDF) {
    package.Remove("file.dat");
  }
  // Each case ends the load with one Information box and empty lists; save and preview stay
  // disabled.
  Window w(package);
  w.Load();
  QCOMPARE(MessageBox::shown().size(), 1);
  QCOMPARE(MessageBox::shown().at(0).kind, MessageBox::Kind::Information);
  QCOMPARE(MessageBox::shown().at(0).text, message);
  QCOMPARE(w.List("lvwLinks")->topLevelItemCount(), 0);
  QCOMPARE(w.List("lvwLinks2")->topLevelItemCount(), 0);
  QVERIFY(!w.Button("btnSaveRebrandablePDF")->isEnabled());
  QVERIFY(!w.Button("btnPreviewBranded")->isEnabled());
  // The PDF path is set even when the package check fails.
  QCOMPARE(w.frm.PDFFileName(), package.Path("file.dat").toStdString());
}

void FMainTest::unreadableVariablesFileIsReportedAndChangesNothing() {
  Package package;
  Window w(package);
  w.Load();
  package.Write("variables.dat", "");
  MessageBox::clearShown();
  w.Load();
  // The failure ends the command and reaches the failure report; nothing else changes.
  QCOMPARE(MessageBox::shown().size(), 1);
  QCOMPARE(MessageBox::shown().at(0).kind, MessageBox::Kind::Critical);
  // The failed load leaves the earlier 4 and 3 rows in place and the load button usable.
  QCOMPARE(w.List("lvwLinks")->topLevelItemCount(), 4);
  QCOMPARE(w.List("lvwLinks2")->topLevelItemCount(), 3);
  QVERIFY(w.Button("btnOpenPDF")->isEnabled());
}

void FMainTest::onlyTheCustomValueColumnIsEditable_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("editable");
  // Two lists, three ways to start editing and five columns make 30 rows; only column 2 is
  // editable.
  for (const char* list : {"lvwLinks", "lvwLinks2"}) {
    for (const char* how : {"F2", "Space", "click"}) {
      for (int column = 0; column < 5; ++column) {
        QTest::addRow("%s column %d %s", list, column, how)
            << QString(list) << column << QString(how) << (column == 2);
      }
    }
  }
}

void FMainTest::onlyTheCustomValueColumnIsEditable() {
  QFETCH(QString, list);
  QFETCH(int, column);
  QFETCH(QString, how);
  QFETCH(bool, editable);
  Package package;
  Window w(package);
  w.Load();
  if (list == "lvwLinks") {
    w.Switch()->setChecked(false);
  }
  TVariableList* view = w.List(list.toLatin1().constData());
  QVERIFY(view->isVisible());
  // Row 1 of whichever list is shown, so both lists are tried.
  TryToEdit(view, 1, column, how);
  QCOMPARE(view->IsEditing(), editable);
  if (editable) {
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Bob");
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor hands its text over once control is back in the event loop.
    QTRY_COMPARE(view->topLevelItem(1)->text(2), QString("Bob"));
  }
}

void FMainTest::arrowKeysMoveTheColumnToEdit() {
  Package package;
  Window w(package);
  w.Load();
  TVariableList* view = w.List("lvwLinks2");
  // F2 on the caption column opens no editor; two Right presses move the current column to the
  // custom value, where F2 does.
  TryToEdit(view, 0, 0, "F2");
  QVERIFY(!view->IsEditing());
  QTest::keyClick(view, Qt::Key_Right);
  QTest::keyClick(view, Qt::Key_Right);
  QCOMPARE(view->currentIndex().column(), 2);
  QTest::keyClick(view, Qt::Key_F2);
  QVERIFY(view->IsEditing());
  // Escape closes the editor without keeping its text, and the close is awaited before the next
  // key.
  QTest::keyClick(view->viewport()->findChild<QLineEdit*>(), Qt::Key_Escape);
  QTRY_VERIFY(!view->IsEditing());
  QTest::keyClick(view, Qt::Key_Left);
  // Space on the "Default values" column opens no editor either; the current cell stays at row 0,
  // column 1.
  QTest::keyClick(view, Qt::Key_Space);
  QVERIFY(!view->IsEditing());
  QCOMPARE(view->currentIndex().column(), 1);
  QCOMPARE(view->currentIndex().row(), 0);
}

void FMainTest::editingStartsTheWayUsersExpect_data() {
  // For columns 0, 2 and 4: a double-click on an unselected row, one on the selected row, a click
  // then F2, and a click then typing (12 rows); three keyboard-only rows start from row 0
  // selected.
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("column");  // the cell the user aims at
  QTest::addColumn<bool>("selectedBefore");
  for (int column : {0, 2, 4}) {
    for (bool selected : {false, true}) {
      QTest::addRow("double-click column %d%s", column, selected ? " of the selected row" : "")
          << "double-click" << column << selected;
    }
    QTest::addRow("click column %d then F2", column) << "click, F2" << column << false;
    QTest::addRow("click column %d then type", column) << "click, type" << column << false;
  }
  QTest::newRow("Down then type") << "Down, type" << 0 << true;
  QTest::newRow("Down then Space") << "Down, Space" << 0 << true;
  // End moves to the last row, which the test computes from the row count instead of naming it.
  QTest::newRow("End then F2") << "End, F2" << 3 << true;
}

// Whatever way the user starts, the value typed lands in the custom value of the row aimed at.
void FMainTest::editingStartsTheWayUsersExpect() {
  // Row 1 is aimed at unless a row is already selected: a double-click then targets the selected
  // row 0, and the keyboard rows move from it.
  QFETCH(QString, how);
  QFETCH(int, column);
  QFETCH(bool, selectedBefore);
  Package package;
  Window w(package);
  w.Load();
  TVariableList* view = w.List("lvwLinks2");
  view->setFocus();
  int row = 1;
  if (selectedBefore) {
    view->selectionModel()->setCurrentIndex(
        view->model()->index(0, column),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (how == "double-click") {
      row = 0;
    }
  }
  const QStringList steps = how.split(", ");
  for (const QString& step : steps) {
    if (step == "double-click") {
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, CellCentre(view, row, column));
    } else if (step == "click") {
      // Clicking any column makes the custom value the current cell: the frame must show on column
      // 2 and not on the column clicked (column 0 when column 2 itself was clicked).
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellCentre(view, row, column));
      // The selected row shows its custom value as the current cell.
      QCOMPARE(view->currentIndex(), view->model()->index(row, 2));
      QVERIFY(ShowsCurrentCellFrame(view, row, 2));
      QVERIFY(!ShowsCurrentCellFrame(view, row, column == 2 ? 0 : column));
    } else if (step == "F2") {
      QTest::keyClick(view, Qt::Key_F2);
    } else if (step == "Space") {
      QTest::keyClick(view, Qt::Key_Space);
    } else if (step == "Down") {
      QTest::keyClick(view, Qt::Key_Down);
      row = 1;
    } else if (step == "End") {
      QTest::keyClick(view, Qt::Key_End);
      row = view->topLevelItemCount() - 1;
    } else if (step == "type") {
      // The first character opens the editor and is part of the value.
      QTest::keyClick(view, 'B');
      QVERIFY(OpenEditor(view) != nullptr);
      QCOMPARE(OpenEditor(view)->text(), QString("B"));
    }
  }
  QVERIFY(view->IsEditing());
  QLineEdit* editor = OpenEditor(view);
  QVERIFY(editor != nullptr);
  // Whichever way editing began, the editor belongs to the custom value of the row aimed at.
  QCOMPARE(view->currentIndex(), view->model()->index(row, 2));
  if (!steps.contains("type")) {
    QTest::keyClick(editor, 'B');
  }
  // When the steps typed nothing, 'B' is typed first so every row ends with the same value.
  QTest::keyClicks(editor, "ob");
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE(view->topLevelItem(row)->text(2), QString("Bob"));
  // No other row's custom value is touched.
  for (int other = 0; other < view->topLevelItemCount(); ++other) {
    if (other != row) {
      QCOMPARE(view->topLevelItem(other)->text(2), QString());
    }
  }
}

void FMainTest::customValuesHoldAtMost1024Characters() {
  Package package;
  Window w(package);
  w.Load();
  TVariableList* view = w.List("lvwLinks2");
  TryToEdit(view, 0, 2, "F2");
  auto* editor = view->viewport()->findChild<QLineEdit*>();
  QVERIFY(editor != nullptr);
  // The text is set directly, past any per-keystroke limit, so what is cut is the committed value:
  // 1500 characters arrive as the first 1024.
  editor->setText(QString(1500, QChar('x')));
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_COMPARE(view->topLevelItem(0)->text(2), QString(1024, QChar('x')));
}

void FMainTest::customValueCellsAreLightYellow() {
  Package package;
  Window w(package);
  w.Load();
  TVariableList* view = w.List("lvwLinks2");
  // With no selection and no current item, the cell is painted in its own colour, not the
  // highlight.
  view->clearSelection();
  view->setCurrentItem(nullptr);
  const QImage image = view->viewport()->grab().toImage();
  const QRect custom = view->visualRect(view->model()->index(1, 2));
  const QRect type = view->visualRect(view->model()->index(1, 3));
  const qreal ratio = image.devicePixelRatio();
  const auto colourAt = [&](const QRect& cell) {
    // The sample point is 4 pixels in and 3 down from the cell's top-left, scaled to device
    // pixels.
    return image.pixelColor(QPoint(cell.left() + 4, cell.top() + 3) * ratio).rgb();
  };
  // The custom value cells are filled with light yellow (255, 255, 221); the "Type" cell of the
  // same row is not.
  QCOMPARE(colourAt(custom), QColor(255, 255, 221).rgb());
  QVERIFY(colourAt(type) != QColor(255, 255, 221).rgb());
}

void FMainTest::headerClickSortsByBytesWithSharedDirection() {
  // Three captions that differ only in case, with defaults 1, 2 and 3 in that order.
  Package package("1^b^1^Text^1^0^v1\n1^B^2^Text^1^0^v2\n1^a^3^Text^1^0^v3\n");
  Window w(package);
  w.Load();
  TVariableList* distinct = w.List("lvwLinks2");
  QHeaderView* head = distinct->header();
  const auto clickHeader = [](QHeaderView* header, int section) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
  };
  clickHeader(head, 0);
  // Sorting compares bytes, and 'B' (0x42) comes before 'a' (0x61) and 'b' (0x62), hence B, a, b
  // ascending.
  QCOMPARE(Column(distinct, 0), QStringList({"B", "a", "b"}));
  QCOMPARE(head->sortIndicatorOrder(), Qt::AscendingOrder);
  clickHeader(head, 0);
  QCOMPARE(Column(distinct, 0), QStringList({"b", "a", "B"}));
  // Another column sorts in the direction now current.
  clickHeader(head, 1);
  // Clicking "Default values" keeps the descending direction now current: b, B, a have defaults 1,
  // 2, 3, so they read 3, 2, 1.
  QCOMPARE(Column(distinct, 1), QStringList({"3", "2", "1"}));

  // The direction is shared: the other list starts descending too.
  w.Switch()->setChecked(false);
  TVariableList* all = w.List("lvwLinks");
  clickHeader(all->header(), 0);
  // The list of every occurrence, sorted for the first time, also starts descending.
  QCOMPARE(Column(all, 0), QStringList({"b", "a", "B"}));
}

void FMainTest::pageColumnSortsByNumber() {
  // Pages "10", "2", "x" and "1" check that numbers sort by value and a page that is not a number
  // comes after all of them.
  Package package("1^a^1^Text^10^0^v1\n1^b^1^Text^2^0^v2\n1^c^1^Text^x^0^v3\n1^d^1^Text^1^0^v4\n");
  Window w(package);
  w.Load();
  TVariableList* distinct = w.List("lvwLinks2");
  QHeaderView* head = distinct->header();
  const QPoint page(head->sectionViewportPosition(4) + 5, head->height() / 2);
  QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, page);
  // As numbers, 1, 2, 10; compared as text "10" would come before "2". Reversed, "x" leads.
  QCOMPARE(Column(distinct, 4), QStringList({"1", "2", "10", "x"}));
  QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, page);
  QCOMPARE(Column(distinct, 4), QStringList({"x", "10", "2", "1"}));
}

void FMainTest::elidedCellsShowTheirTextInATooltip() {
  const QByteArray target =
      "http://x.test/a/very/long/path/that/no/column/of/this/window/can/"
      "show/whole?affiliate=[[link]]&campaign=spring";
  // A caption far wider than any column, and a short one, both on page 1.
  Package package("1^" + target + "^me^Link^1^0^[[link]]\n1^short^me^Text^1^0^v\n");
  Window w(package);
  w.Load();
  TVariableList* distinct = w.List("lvwLinks2");
  const auto tooltipAt = [&](int row, int column) {
    QToolTip::hideText();
    // The previous tooltip is hidden and waited on for up to 2 s, so one still showing from the
    // last call is not taken for the new one.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) {
      return QString("(the last tooltip stayed)");
    }
    const QPoint at = CellCentre(distinct, row, column);
    // The tooltip is asked for as a help event at the cell's centre, as hovering there would.
    QHelpEvent help(QEvent::ToolTip, at, distinct->viewport()->mapToGlobal(at));
    QApplication::sendEvent(distinct->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  // Only the cut-off cell gets a tooltip, holding its full text; the short caption and the short
  // default value get none.
  QCOMPARE(tooltipAt(0, 0), QString::fromLatin1(target));
  QCOMPARE(tooltipAt(1, 0), QString());
  QCOMPARE(tooltipAt(0, 1), QString());
}

void FMainTest::columnsTheUserSizedKeepTheirWidth() {
  Package package;
  Window w(package);
  w.Load();
  TVariableList* list = w.List("lvwLinks2");
  const int second = list->columnWidth(1);
  const int third = list->columnWidth(2);
  // Resizing the header section directly stands for the user's drag of its divider.
  list->header()->resizeSection(0, 420);  // as a drag of the header's divider does
  QCOMPARE(list->columnWidth(1), second);
  QCOMPARE(list->columnWidth(2), third);
  // Only the window's width matters here: the list widens to 1000 - 185 - 14 = 801 while every
  // column keeps its width.
  w.frm.resize(1000, 700);
  QTRY_COMPARE(list->width(), 1000 - 185 - 14);
  QCOMPARE(list->columnWidth(0), 420);
  QCOMPARE(list->columnWidth(1), second);
  QCOMPARE(list->columnWidth(2), third);
  QCOMPARE(list->columnWidth(3), 150);
}

// Under a dark theme the list's text is light; on the yellow cells the typed value is drawn dark.
void FMainTest::typedValuesAreReadableUnderADarkPalette() {
  // Light text on a dark base set on the window, so the custom cells' yellow must be drawn with
  // their own dark text.
  Package package;
  Window w(package);
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
  dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
  w.frm.setPalette(dark);
  w.Load();
  TVariableList* view = w.List("lvwLinks2");
  view->SetCustomValue(0, "WWWWWWWW");
  view->clearSelection();
  view->setCurrentItem(nullptr);
  const QImage image = view->viewport()->grab().toImage();
  const auto darkestIn = [&](int column) {
    const QRect cell = view->visualRect(view->model()->index(0, column));
    int darkest = 255;
    // Each cell is scanned with a 2-pixel margin so its borders and grid lines don't count.
    for (int x = cell.left() + 2; x < cell.right() - 2; ++x) {
      for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y) {
        darkest = std::min(darkest,
                           image.pixelColor(QPoint(x, y) * image.devicePixelRatio()).lightness());
      }
    }
    return darkest;
  };
  const QRect custom = view->visualRect(view->model()->index(0, 2));
  // The right end of the custom cell is sampled, away from the text, to show the yellow fill is
  // still there under a dark palette.
  QCOMPARE(image.pixelColor(QPoint(custom.right() - 4, custom.top() + 3) * image.devicePixelRatio())
               .rgb(),
           QColor(255, 255, 221).rgb());
  QVERIFY(darkestIn(2) < 80);    // dark text on the yellow
  // The darkest point of the "Type" cell is the dark base, below 0x30, so the yellow is only in
  // the custom column.
  QVERIFY(darkestIn(3) < 0x30);  // the dark base elsewhere
  const QString path = QCoreApplication::applicationDirPath() + "/app-window-dark.png";
  // The grab is saved beside the test binary for a look by eye; the check is only that it could be
  // written.
  QVERIFY(w.frm.grab().save(path));
}

void FMainTest::clearEmptiesBothLists() {
  fakepdf::FakeControl fake;
  fake.reset();
  Package package;
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  // Ticked and then unticked: Clear empties both lists either way, leaves the switch's list shown
  // and leaves saving enabled.
  for (bool ticked : {true, false}) {
    w.Load();
    w.Switch()->setChecked(ticked);
    w.Button("btnClear")->click();
    QCOMPARE(w.List("lvwLinks")->topLevelItemCount(), 0);
    QCOMPARE(w.List("lvwLinks2")->topLevelItemCount(), 0);
    QCOMPARE(w.List(ticked ? "lvwLinks2" : "lvwLinks")->isVisible(), true);
    QVERIFY(w.Button("btnSaveRebrandablePDF")->isEnabled());
  }
  QCOMPARE(ShownTexts(), QStringList());
  // What is shown is what a run uses: nothing, so the preview is an unchanged copy.
  fake.reset();
  w.Switch()->setChecked(true);
  w.Button("btnPreviewBranded")->click();
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  QCOMPARE(w.frm.Formats().Count(), std::size_t{0});
  QVERIFY(fake.Log().find("pdfEditPage") == std::string::npos);
}

void FMainTest::switchWithoutCustomValuesAsksNothing() {
  Package package;
  Window w(package);
  w.Load();
  // Without custom values the switch flips the shown list both ways and asks nothing.
  w.Switch()->click();
  QVERIFY(!w.Switch()->isChecked());
  QVERIFY(w.List("lvwLinks")->isVisible());
  QVERIFY(!w.List("lvwLinks2")->isVisible());
  w.Switch()->click();
  QVERIFY(w.List("lvwLinks2")->isVisible());
  QCOMPARE(ShownTexts(), QStringList());
  // Switching is false once the change of list has finished.
  QVERIFY(!w.frm.Switching());
}

void FMainTest::switchCancelKeepsTickAndValues() {
  Package package;
  Window w(package);
  w.Load();
  w.List("lvwLinks2")->SetCustomValue(1, "my.site");
  // Cancel on the warning keeps the tick, the shown list and the value.
  MessageBox::setNextAnswer(QMessageBox::Cancel);
  w.Switch()->click();
  QCOMPARE(MessageBox::shown().size(), 1);
  QCOMPARE(MessageBox::shown().at(0).kind, MessageBox::Kind::Warning);
  QCOMPARE(MessageBox::shown().at(0).text,
           QString("Change this feature will clean your variables values!\n"
                   " Are you agree to continue with this action?"));
  QVERIFY(w.Switch()->isChecked());
  QVERIFY(w.List("lvwLinks2")->isVisible());
  QCOMPARE(w.List("lvwLinks2")->CustomValue(1), QString("my.site"));
  QVERIFY(!w.frm.Switching());
}

void FMainTest::switchOkEmptiesValuesAndFlipsList() {
  Package package;
  Window w(package);
  w.Load();
  // Unticked first, so the value goes into the fourth occurrence's row in the list of every
  // occurrence.
  w.Switch()->setChecked(false);
  w.List("lvwLinks")->SetCustomValue(3, "Carol");
  MessageBox::setNextAnswer(QMessageBox::Ok);
  // Ok on the warning empties the values of both lists and shows the distinct list, with its first
  // row current and selected.
  w.Switch()->click();
  QCOMPARE(MessageBox::shown().size(), 1);
  QVERIFY(w.Switch()->isChecked());
  QVERIFY(w.List("lvwLinks2")->isVisible());
  QVERIFY(!w.List("lvwLinks")->HasCustomValue());
  QVERIFY(!w.List("lvwLinks2")->HasCustomValue());
  QCOMPARE(w.List("lvwLinks2")->currentItem(), w.List("lvwLinks2")->topLevelItem(0));
  QVERIFY(w.List("lvwLinks2")->topLevelItem(0)->isSelected());
}

void FMainTest::saveWithoutRowsAsksForALoad() {
  Package package;
  Window w(package);
  w.Load();
  // After Clear, saving stays enabled but asks for a load and opens no save dialog.
  w.Button("btnClear")->click();
  const int dialogs = FileDialog::openCount();
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(ShownTexts(), QStringList({"Please load the branded pdf!"}));
  QCOMPARE(FileDialog::openCount(), dialogs);
  QCOMPARE(w.frm.OutputFileName(), std::string());
}

void FMainTest::saveThroughTheDialog() {
  fakepdf::FakeControl fake;
  fake.reset();
  Package package;
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  w.Load();

  // A name with no extension gets ".pdf" and lands in the dialog's folder, the package folder.
  FileDialog::setNextFileName("rebranded");
  w.Button("btnSaveRebrandablePDF")->click();
  const SaveDialogRequest first = FileDialog::lastRequest();
  QCOMPARE(first.title, QString("Save rebranded pdf"));
  QCOMPARE(first.nameFilter, QString("PDF files(*.pdf)"));
  QCOMPARE(QDir(first.directory), QDir(package.Path("")));
  const QString expected = package.Path("rebranded.pdf");
  QCOMPARE(QString::fromStdString(w.frm.OutputFileName()), expected);
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  QCOMPARE(w.Gauge()->Maximum(), 100);
  QCOMPARE(w.Gauge()->Value(), 100);
  // The fake's log shows the output file it was asked to open, quoted.
  QVERIFY(fake.Log().find("pdfOpenOutputFileA \"" + expected.toStdString() + "\"") !=
          std::string::npos);
  QCOMPARE(ShownTexts(), QStringList());

  // The dialog opens where the last file went, with its name; a .pdf of any case is kept,
  // another extension gets .pdf appended.
  QTemporaryDir elsewhere;
  // A ".PDF" extension, in any case, is kept as typed; the next dialog opens where this file went.
  FileDialog::setNextFileName(elsewhere.filePath("book.PDF"));
  w.Button("btnSaveRebrandablePDF")->click();
  // Each dialog offers the name of the last file saved, here the first save's.
  QCOMPARE(FileDialog::lastRequest().selectedFile, QString("rebranded.pdf"));
  QCOMPARE(QString::fromStdString(w.frm.OutputFileName()), elsewhere.filePath("book.PDF"));
  // A relative name is resolved in the dialog's folder, and a ".txt" gets ".pdf" appended.
  FileDialog::setNextFileName("notes.txt");
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(QDir(FileDialog::lastRequest().directory), QDir(elsewhere.path()));
  QCOMPARE(FileDialog::lastRequest().selectedFile, QString("book.PDF"));
  QCOMPARE(QString::fromStdString(w.frm.OutputFileName()), elsewhere.filePath("notes.txt.pdf"));
}

void FMainTest::cancelledSaveChangesNothing() {
  Package package;
  Window w(package);
  w.Load();
  // An empty name from the dialog is a cancel: no status, an empty gauge and no output name.
  FileDialog::setNextFileName(QString());
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.Status(), QString());
  QCOMPARE(w.Gauge()->Value(), 0);
  QCOMPARE(w.frm.OutputFileName(), std::string());
}

void FMainTest::valuesOfDistinctListReachEveryOccurrence() {
  fakepdf::FakeControl fake;
  fake.reset();
  Package package;
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  w.Load();
  TVariableList* distinct = w.List("lvwLinks2");
  distinct->SetCustomValue(0, "Bob");
  // Three blanks are a custom value, not an empty one, and replace the default.
  distinct->SetCustomValue(2, "   ");
  // A run straight to a file, without the save dialog.
  w.frm.RebrandToFile(package.Path("out.pdf").toStdString());
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));

  const TFormats& formats = w.frm.Formats();
  // One record per occurrence: 4, from the 3 rows of the distinct list.
  QCOMPARE(formats.Count(), std::size_t{4});
  QCOMPARE(formats.Objects(0).Value, std::string("Bob"));
  QCOMPARE(formats.Objects(1).Value, std::string("example.com"));  // no custom value: default
  QCOMPARE(formats.Objects(2).Value, std::string("   "));          // blanks are a value
  // Byte for byte: "[[NAME]]" is not "[[name]]" and keeps its default value.
  QCOMPARE(formats.Objects(3).Value, std::string("ALICE"));
  // The link's target has its variable name replaced by the value.
  QVERIFY(fake.Log().find("pdfChangeLinkAnnot 3 \"http://x.test/?u=   \"") != std::string::npos);
}

// A package made on Windows: its file is Windows-1252 as a whole, so a value typed in the window
// (UTF-8) joins the link's old target into one well-formed UTF-8 address.
void FMainTest::windows1252PackageIsReadAsOneCodePage() {
  // One link record whose caption and default value hold a 0xE9 byte (Windows-1252 é), with a CRLF
  // ending.
  fakepdf::FakeControl fake;
  fake.reset();
  Package package("1^http://x.test/caf\xE9/ID^Jos\xE9^Link^2^3^ID\r\n");
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  w.Load();
  TVariableList* list = w.List("lvwLinks2");  // the duplicates switch is ticked at start
  // Read as Windows-1252, the 0xE9 byte shows as é and is stored as its two UTF-8 bytes.
  QCOMPARE(list->topLevelItem(0)->text(0), QString::fromUtf8("http://x.test/caf\xC3\xA9/ID"));
  QCOMPARE(list->topLevelItem(0)->text(1), QString::fromUtf8("Jos\xC3\xA9"));
  // The string is split after \xA9 because a hex escape would otherwise take the following 'e' as
  // one more hex digit.
  list->SetCustomValue(0, QString::fromUtf8("Ren\xC3\xA9"
                                            "e"));
  w.frm.RebrandToFile(package.Path("out.pdf").toStdString());
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  const std::string log = fake.Log();
  // The link's variable name "ID" is replaced by the typed value, giving a target that is UTF-8
  // from end to end.
  QVERIFY2(log.find("pdfChangeLinkAnnot 3 \"http://x.test/caf\xC3\xA9/Ren\xC3\xA9"
                    "e\"") != std::string::npos,
           log.c_str());
}

void FMainTest::statusAfterFailedLibraryCall() {
  fakepdf::FakeControl fake;
  fake.reset();
  // The fake makes this call fail, as a library call that returns -1.
  fake.fail("pdfInitStack");
  Package package;
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  w.Load();
  w.frm.RebrandToFile(package.Path("out.pdf").toStdString());
  // "-1" leaves the status of the phase in which the run failed.
  QCOMPARE(w.Status(), QString("Replacing variables..."));
  QCOMPARE(w.Gauge()->Maximum(), 100);
  QCOMPARE(w.Gauge()->Value(), 100);
  QCOMPARE(ShownTexts(), QStringList());
  QVERIFY(w.Button("btnSaveRebrandablePDF")->isEnabled());
}

void FMainTest::statusAfterFailure_data() {
  QTest::addColumn<QByteArray>("records");
  QTest::addColumn<bool>("missingLibrary");
  QTest::addColumn<QString>("status");
  // Each row gives the variables records, whether the library is missing, and the status the run
  // must end with.
  QTest::newRow("no library") << QByteArray(kRecords) << true << "Error: Cannot find dynapdf.dll";
  QTest::newRow("page not a number")
      << QByteArray("1^[[b]]^x^Text^1^0^b\n1^[[a]]^x^Text^3x^0^a\n") << false
      << "variables.dat, record 2: page '3x' is not a number";
  // A record with an empty tagged text ends the run with the library's message about an empty
  // search text.
  QTest::newRow("empty tagged text")
      << QByteArray("1^^x^Text^1^0^a\n") << false << "The search text cannot be an empty string!";
}

void FMainTest::statusAfterFailure() {
  QFETCH(QByteArray, records);
  QFETCH(bool, missingLibrary);
  QFETCH(QString, status);
  fakepdf::FakeControl fake;
  fake.reset();
  Package package(records);
  package.Write("earlier.pdf", "an earlier output");
  Window w(package);
  w.frm.SetLibraryName(missingLibrary ? kMissingLibrary : FAKEPDF_PATH);
  w.Load();
  // Unticked so that every record, the faulty one included, goes to the run.
  w.Switch()->setChecked(false);
  FileDialog::setNextFileName("earlier.pdf");
  MessageBox::setNextAnswer(QMessageBox::Ok);  // replace it
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.Status(), status);
  QCOMPARE(w.Gauge()->Maximum(), 100);
  QCOMPARE(w.Gauge()->Value(), 100);
  // Only the question about replacing the file; the failure shows in the status line.
  QCOMPARE(MessageBox::shown().size(), 1);
  QCOMPARE(MessageBox::shown().at(0).kind, MessageBox::Kind::Question);
  // A failed run replaces nothing.
  QFile earlier(package.Path("earlier.pdf"));
  QVERIFY(earlier.open(QIODevice::ReadOnly));
  // The earlier file's content is unchanged, because an output is replaced only by a complete new
  // file.
  QCOMPARE(earlier.readAll(), QByteArray("an earlier output"));
}

// The save dialog gives every name ".pdf", but a link of that name may lead to the package's
// own PDF: the run refuses it and the package stays whole.
void FMainTest::outputThatIsThePackagesPdfIsRefused() {
  fakepdf::FakeControl fake;
  fake.reset();
  Package package;
  // book.pdf is a symbolic link to the package's own PDF, so its path ends in ".pdf" though it
  // names file.dat.
  QVERIFY(QFile::link(package.Path("file.dat"), package.Path("book.pdf")));
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  w.Load();
  FileDialog::setNextFileName(package.Path("book.pdf"));
  MessageBox::setNextAnswer(QMessageBox::Ok);  // replace it
  w.Button("btnSaveRebrandablePDF")->click();
  // The refusal names the path as the user chose it and says it is one of the package's own files.
  QVERIFY2(w.Status().startsWith(
               QStringLiteral("Cannot write the output file \"%1\": it is the package's own file")
                   .arg(package.Path("book.pdf"))),
           qPrintable(w.Status()));
  QVERIFY(w.Gauge()->Failed());
  QFile pdf(package.Path("file.dat"));
  QVERIFY(pdf.open(QIODevice::ReadOnly));
  // The package's PDF still holds its original bytes.
  QCOMPARE(pdf.readAll(), QByteArray(kPDFBytes));
}

void FMainTest::failureLooksLikeAFailure_data() {
  QTest::addColumn<QString>("cause");
  QTest::addColumn<QString>("status");  // %1: the output file
  // Each row gives the cause of the failure and the status expected; %1 becomes the output path.
  QTest::newRow("library missing") << "library"
                                   << "Error: Cannot find dynapdf.dll";
  QTest::newRow("library call failed") << "call"
                                       << "Replacing variables...";
  QTest::newRow("output folder missing")
      << "folder"
      << "Cannot write the output file \"%1\": No such file or directory";
}

void FMainTest::failureLooksLikeAFailure() {
  QFETCH(QString, cause);
  QFETCH(QString, status);
  fakepdf::FakeControl fake;
  fake.reset();
  if (cause == "call") {
    fake.fail("pdfInitStack");
  }
  Package package;
  Window w(package);
  w.frm.SetLibraryName(cause == "library" ? kMissingLibrary : FAKEPDF_PATH);
  w.Load();
  // The folder "gone" is never made, so writing the output fails.
  const QString output =
      cause == "folder" ? package.Path("gone/book.pdf") : package.Path("book.pdf");
  FileDialog::setNextFileName(output);
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.Status(), status.arg(output));
  QCOMPARE(ShownTexts(), QStringList());
  TGauge* gauge = w.Gauge();
  // The gauge shows it failed: the text "Failed" and a red bar, sampled a sixth of the way along
  // its middle (red above 150, green and blue below 100).
  QVERIFY(gauge->Failed());
  QCOMPARE(gauge->text(), QString("Failed"));
  const QImage bar = gauge->grab().toImage();
  const QColor chunk =
      bar.pixelColor(QPoint(gauge->width() / 6, gauge->height() / 2) * bar.devicePixelRatio());
  QVERIFY2(chunk.red() > 150 && chunk.green() < 100 && chunk.blue() < 100,
           qPrintable(chunk.name()));
  QLabel* panel = w.Child<QLabel>("MainStatusPanel");
  // The status panel takes the palette's error colour and gets a tooltip; the saved-file label
  // stays hidden and no output file appears.
  QCOMPARE(panel->palette().color(QPalette::WindowText), ErrorColour(panel->palette()));
  QVERIFY(!panel->toolTip().isEmpty());
  QVERIFY(!w.Child<QLabel>("lblSavedFile")->isVisible());
  QVERIFY(!QFile::exists(output));

  // The next run that works looks like one again.
  fake.reset();
  w.frm.SetLibraryName(FAKEPDF_PATH);
  FileDialog::setNextFileName(package.Path("book.pdf"));
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  QVERIFY(!gauge->Failed());
  QCOMPARE(gauge->text(), QString("100%"));
  QVERIFY(panel->palette().color(QPalette::WindowText) != ErrorColour(panel->palette()));
}

void FMainTest::successNamesTheFileSaved() {
  fakepdf::FakeControl fake;
  fake.reset();
  Package package;
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  w.Load();
  QLabel* saved = w.Child<QLabel>("lblSavedFile");
  QVERIFY(!saved->isVisible());
  // A name with '<' and '>' that would be markup if not escaped in the label's rich text.
  FileDialog::setNextFileName("My <Book>");
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  QVERIFY(saved->isVisible());
  // The label shows the name escaped; its tooltip holds the plain full path.
  QVERIFY2(saved->text().contains("My &lt;Book&gt;.pdf"), qPrintable(saved->text()));
  QCOMPARE(saved->toolTip(), package.Path("My <Book>.pdf"));
  // The label's "file" link opens the saved file, its "folder" link the folder's absolute path,
  // both through the opener seam.
  emit saved->linkActivated("file");
  emit saved->linkActivated("folder");
  QCOMPARE(opened_,
           QStringList({package.Path("My <Book>.pdf"), QDir(package.Path("")).absolutePath()}));
  // A preview names no saved file.
  w.Button("btnPreviewBranded")->click();
  // A preview hides the saved-file label, since it is no save.
  QVERIFY(!saved->isVisible());
}

// The replacement serves window messages once per record: a timer of the window fires while
// the gauge moves through it, and the commands stay locked.
void FMainTest::windowStaysAliveDuringTheReplacement() {
  // 300 records, each with its own caption and variable name, spread over pages 1 to 30 by i % 30
  // + 1, so the replacement takes enough steps to be watched.
  fakepdf::FakeControl fake;
  fake.reset();
  QByteArray records;
  for (int i = 0; i < 300; ++i) {
    records += "1^tag" + QByteArray::number(i) + "^v^Text^" + QByteArray::number(i % 30 + 1) +
               "^0^n" + QByteArray::number(i) + "\n";
  }
  Package package(records);
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  w.Load();
  QList<int> gaugeDuringReplacement;
  bool locked = true;
  QTimer watcher;
  // A zero-interval timer fires each time the event loop runs, so each firing shows the window was
  // given a turn during the run.
  watcher.setInterval(0);
  connect(&watcher, &QTimer::timeout, &w.frm, [&] {
    if (w.Status() == "Replacing variables...") {
      gaugeDuringReplacement << w.Gauge()->Value();
      // Locked stays true only if load, open-package and clear are disabled at every sample taken
      // while replacing.
      locked = locked && !w.Button("btnOpenPDF")->isEnabled() &&
               !w.Button("btnOpenPackage")->isEnabled() && !w.Button("btnClear")->isEnabled();
    }
  });
  watcher.start();
  QVERIFY(w.frm.RebrandToFile(package.Path("out.pdf").toStdString()));
  watcher.stop();
  // More than 100 samples from 300 records show messages are served through the replacement, not
  // only once at its end, and a rising gauge shows it moved between them.
  QVERIFY2(gaugeDuringReplacement.size() > 100,
           qPrintable(QString::number(gaugeDuringReplacement.size())));
  QVERIFY(gaugeDuringReplacement.first() < gaugeDuringReplacement.last());
  QVERIFY(locked);
  // After the run the commands are enabled again.
  QVERIFY(w.Button("btnOpenPackage")->isEnabled());
}

void FMainTest::commandsAreDisabledDuringARun() {
  Package package;
  Window w(package);
  // With no library the run still prepares its records, serving window messages while it does.
  w.frm.SetLibraryName(kMissingLibrary);
  w.Load();
  w.Switch()->setChecked(false);
  const char* const locked[] = {"btnOpenPDF", "btnPreviewOriginal", "btnPreviewBranded",
                                "btnSaveRebrandablePDF", "btnClear"};
  QStringList enabledDuringRun;
  bool switchEnabled = true;
  bool ran = false;
  // Runs while the preparation serves window messages.
  QTimer::singleShot(0, &w.frm, [&] {
    ran = true;
    for (const char* name : locked) {
      if (w.Button(name)->isEnabled()) {
        enabledDuringRun << name;
      }
    }
    switchEnabled = w.Switch()->isEnabled();
    QTest::mouseClick(w.Button("btnClear"), Qt::LeftButton);
    QTest::mouseClick(w.Button("btnOpenPDF"), Qt::LeftButton);
  });
  w.frm.RebrandToFile(package.Path("out.pdf").toStdString());
  QVERIFY(ran);
  QCOMPARE(enabledDuringRun, QStringList());
  QVERIFY(!switchEnabled);
  // The clicks made during the run changed nothing: 4 rows and 4 records remain.
  QCOMPARE(w.List("lvwLinks")->topLevelItemCount(), 4);
  QCOMPARE(w.frm.Formats().Count(), std::size_t{4});
  for (const char* name : locked) {
    QVERIFY2(w.Button(name)->isEnabled(), name);
  }
  QVERIFY(w.Switch()->isEnabled());
  // After the run every command and the switch are usable again and no run is under way.
  QVERIFY(!w.frm.RunUnderWay());
}

void FMainTest::previewOfTheOriginalOpensACopy() {
  Package package;
  package.Write("test.pdf", "an earlier rebranded preview");
  Window w(package);
  w.Load();
  w.Button("btnPreviewOriginal")->click();
  // The preview of the original is a copy named test.pdf in the package folder, with the package
  // PDF's bytes, opened through the seam.
  QCOMPARE(opened_, QStringList({package.Path("test.pdf")}));
  QFile preview(package.Path("test.pdf"));
  QVERIFY(preview.open(QIODevice::ReadOnly));
  QCOMPARE(preview.readAll(), QByteArray(kPDFBytes));
}

void FMainTest::previewOfTheRebrandedPDFWithoutLibraryOpensNothing() {
  Package package;
  package.Write("test.pdf", "an earlier preview");
  Window w(package);
  w.frm.SetLibraryName(kMissingLibrary);
  w.Load();
  // Clear shows the rebranded preview needs no rows.
  w.Button("btnClear")->click();  // the preview doesn't need rows
  w.Button("btnPreviewBranded")->click();
  QCOMPARE(w.Status(), QString("Error: Cannot find dynapdf.dll"));
  QCOMPARE(opened_, QStringList());
  // The earlier preview is removed before the run, so a failed run leaves no stale preview; the
  // output name still points at test.pdf.
  QVERIFY(!QFile::exists(package.Path("test.pdf")));
  QCOMPARE(w.frm.OutputFileName(), package.Path("test.pdf").toStdString());
}

void FMainTest::previewsWhereTheFolderCannotTakeTheFile() {
  // A folder in the way of "test.pdf" can be neither replaced nor deleted, whoever runs the
  // test (permissions would not stop root).
  Package package;
  // A non-empty folder called test.pdf sits where the previews would go.
  QVERIFY(QDir(package.Path("")).mkpath("test.pdf/held"));
  Window w(package);
  w.frm.SetLibraryName(kMissingLibrary);
  w.Load();
  w.Button("btnPreviewOriginal")->click();
  w.Button("btnPreviewBranded")->click();
  // The rebranded preview fails on the missing library but stays enabled, and no box is shown.
  QCOMPARE(w.Status(), QString("Error: Cannot find dynapdf.dll"));
  QVERIFY(QFileInfo(package.Path("test.pdf")).isDir());
  QVERIFY(w.Button("btnPreviewBranded")->isEnabled());
  QCOMPARE(ShownTexts(), QStringList());
  // Both previews went to the user's cache instead, and only a written preview was opened.
  const QString cached = cache_.filePath("corvella-rebrander/test.pdf");
  // The original's copy went to the cache and was opened; the rebranded preview, aimed at the same
  // cached path, failed and opened nothing.
  QCOMPARE(opened_, QStringList({cached}));
  QCOMPARE(QString::fromStdString(w.frm.OutputFileName()), cached);
}

// A program folder that can't be written (here: one that doesn't exist, which stops root too)
// with the package elsewhere: the previews go to the user's cache, and say so when that fails
// as well.
void FMainTest::previewsOfAReadOnlyInstallGoToTheCache() {
  // The program folder path does not exist and is never made, so nothing can be written there.
  fakepdf::FakeControl fake;
  fake.reset();
  Package package;
  QTemporaryDir root;
  Window w(root.filePath("no-such-program-folder").toStdString());
  w.frm.SetLibraryName(FAKEPDF_PATH);
  QVERIFY(w.frm.OpenPackage(package.Path("")));
  const QString cached = cache_.filePath("corvella-rebrander/test.pdf");
  // The cache folder is shared by every test of the run, so a preview left by an earlier test is
  // removed first.
  QFile::remove(cached);

  w.Button("btnPreviewOriginal")->click();
  QCOMPARE(opened_, QStringList({cached}));
  QCOMPARE(FileBytes(cached), QByteArray(kPDFBytes));

  // The fake library writes no file; the run was pointed at the cache.
  w.Button("btnPreviewBranded")->click();
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  // The fake library writes no file; the output name and the fake's log show the run was aimed at
  // the cached path.
  QCOMPARE(QString::fromStdString(w.frm.OutputFileName()), cached);
  QVERIFY(fake.Log().find("pdfOpenOutputFileA \"" + cached.toStdString() + "\"") !=
          std::string::npos);
  QCOMPARE(ShownTexts(), QStringList());

  // No cache folder can be made either: both previews say so and open nothing.
  package.Write("not-a-folder", "x");
  // The cache home is a regular file, so no cache folder can be made under it; init puts the real
  // setting back for the next test.
  qputenv("XDG_CACHE_HOME", package.Path("not-a-folder").toLocal8Bit());
  opened_.clear();
  w.Button("btnPreviewOriginal")->click();
  w.Button("btnPreviewBranded")->click();
  QCOMPARE(opened_, QStringList());
  // Each preview shows one box naming both paths it tried; nothing is opened.
  QCOMPARE(MessageBox::shown().size(), 2);
  for (const MessageBox::Shown& shown : MessageBox::shown()) {
    QVERIFY2(shown.text.startsWith("The preview can't be written:"), qPrintable(shown.text));
    QVERIFY2(shown.text.contains("no-such-program-folder/test.pdf"), qPrintable(shown.text));
    QVERIFY2(shown.text.contains("not-a-folder/corvella-rebrander/test.pdf"),
             qPrintable(shown.text));
  }
  // The status is still the previous run's, so the rebranded preview started no run.
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));  // no run was started
}

void FMainTest::menusShortcutsAndEnter() {
  Package package;
  QTemporaryDir empty;
  // An empty program folder, so there is nothing to load until a package is opened.
  Window w(empty.path().toStdString());
  w.frm.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w.frm));
  QVERIFY(!w.frm.windowIcon().isNull());

  // F1 shows the about box, which begins with the program's name and version.
  QTest::keyClick(&w.frm, Qt::Key_F1);
  QCOMPARE(MessageBox::shown().size(), 1);
  QVERIFY2(MessageBox::shown().at(0).text.startsWith("Corvella Rebrander 0.1\n"),
           qPrintable(MessageBox::shown().at(0).text));

  // The menus offer what the buttons offer: before a load, no save and no preview.
  const auto usable = [&](const char* action) { return w.Child<QAction>(action)->isEnabled(); };
  QVERIFY(usable("actOpenPackage") && usable("actLoad") && usable("actExit"));
  QVERIFY(!usable("actSave") && !usable("actPreviewBranded") && !usable("actSaveValues"));

  FileDialog::setNextFileName(package.Path(""));
  // Ctrl+O opens the package folder the dialog seam hands back, and the actions that need rows
  // become usable.
  QTest::keyClick(&w.frm, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(w.List("lvwLinks2")->topLevelItemCount(), 3);
  QVERIFY(usable("actSave") && usable("actPreviewBranded") && usable("actSaveValues"));

  const int dialogs = FileDialog::openCount();
  FileDialog::setNextFileName(QString());
  // Ctrl+S opens the save dialog once; the empty name cancels it.
  QTest::keyClick(&w.frm, Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(FileDialog::openCount(), dialogs + 1);
  QCOMPARE(FileDialog::lastRequest().title, QString("Save rebranded pdf"));

  // Enter presses the focused button, as Space does.
  MessageBox::clearShown();
  w.Button("btnClear")->setFocus();
  // Return on a focused button presses it, as Space does; here it empties the list.
  QTest::keyClick(w.Button("btnClear"), Qt::Key_Return);
  QCOMPARE(w.List("lvwLinks2")->topLevelItemCount(), 0);

  // Ctrl+Q closes the window with no question, since nothing was typed.
  QTest::keyClick(&w.frm, Qt::Key_Q, Qt::ControlModifier);
  QVERIFY(!w.frm.isVisible());
  QCOMPARE(ShownTexts(), QStringList());
}

// Ctrl+S while the editor is still open: the run and the values file get what is typed.
void FMainTest::aShortcutWhileTypingKeepsTheValue() {
  fakepdf::FakeControl fake;
  fake.reset();
  Package package;
  Window w(package);
  w.frm.SetLibraryName(FAKEPDF_PATH);
  w.Load();
  w.frm.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w.frm));
  TVariableList* list = w.List("lvwLinks2");
  list->setFocus();
  list->selectionModel()->setCurrentIndex(
      list->model()->index(0, 2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(list, Qt::Key_F2);
  QLineEdit* editor = list->viewport()->findChild<QLineEdit*>();
  QVERIFY(editor != nullptr);
  QTest::keyClicks(editor, "Bob");
  FileDialog::setNextFileName("typed.pdf");
  // Ctrl+S goes to the open editor; the run must take its text, "Bob", as the first record's value
  // and close the editor.
  QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  QCOMPARE(w.frm.Formats().Objects(0).Value, std::string("Bob"));
  QVERIFY(!list->IsEditing());
}

void FMainTest::referralAddress_data() {
  // A null settings content means no settings file; the identifier then falls back to the default
  // that startUpStatesAndLayout checks.
  QTest::addColumn<QByteArray>("settings");  // null: no settings file
  QTest::addColumn<QString>("address");
  QTest::newRow("no settings file")
      << QByteArray() << "http://www.corvella-market.com/r/44650/harrowfield/285329";
  // Section and key match in any case, the spaces around them are dropped and the quotes are taken
  // off the value, leaving "joe 42" with its inner space.
  QTest::newRow("identifier") << QByteArray("[settings]\n affiliateid = \"joe 42\" \n")
                              << "http://www.corvella-market.com/r/44650/joe 42/285329";
  // An empty identifier leaves an empty segment, so two slashes follow each other in the address.
  QTest::newRow("empty identifier") << QByteArray("[Settings]\nAffiliateID=\n")
                                    << "http://www.corvella-market.com/r/44650//285329";
}

void FMainTest::referralAddress() {
  QFETCH(QByteArray, settings);
  QFETCH(QString, address);
  Package package;
  if (!settings.isNull()) {
    package.Write("dbconfig.dat", settings);
  }
  // A browser that writes down its arguments, one a line.
  const QString browser = package.Path("fake-browser");
  package.Write("fake-browser",
                "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\n"
                "mv \"$0.args.tmp\" \"$0.args\"\n");
  QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray previous = qgetenv("BROWSER");
  // BROWSER names the program the desktop opener uses for web addresses; it is put back as soon as
  // the click has been made.
  qputenv("BROWSER", browser.toLocal8Bit());
  Window w(package);
  w.Button("btnMakeMoney")->click();
  if (previous.isNull()) {
    qunsetenv("BROWSER");
  } else {
    qputenv("BROWSER", previous);
  }
  // The browser is started apart from the window, so its file is awaited for up to 10 s.
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(browser + ".args"), 10000);
  QFile args(browser + ".args");
  QVERIFY(args.open(QIODevice::ReadOnly));
  // The browser got exactly one argument, the referral address, and no box was shown.
  QCOMPARE(QString::fromUtf8(args.readAll()), address + "\n");
  QCOMPARE(ShownTexts(), QStringList());
}

void FMainTest::samplePackageRebrandedWithTheCoreLibrary() {
#ifndef CORVELLA_CORE_LIBRARY
  QSKIP("the core library is not part of this build");
#else
  // Skipped unless the build names the core library, the library has been built and pdftotext is
  // installed.
  if (!QFile::exists(CORVELLA_CORE_LIBRARY)) {
    QSKIP("the core library has not been built");
  }
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) {
    QSKIP("pdftotext is not installed");
  }
  Package package;
  // The sample package's two files replace the generated ones, and the run uses the real core
  // library.
  for (const char* name : {"file.dat", "variables.dat"}) {
    package.Remove(name);
    QVERIFY(QFile::copy(QString(CORVELLA_SAMPLE_DIR "/") + name, package.Path(name)));
  }
  Window w(package);
  w.frm.SetLibraryName(CORVELLA_CORE_LIBRARY);
  w.Load();
  QCOMPARE(ShownTexts(), QStringList());
  TVariableList* distinct = w.List("lvwLinks2");
  QVERIFY(distinct->topLevelItemCount() > 0);
  const QString value = "Corvella Tester";
  distinct->SetCustomValue(0, value);
  FileDialog::setNextFileName("rebranded");
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));

  QProcess pdftotext;
  // pdftotext writes the PDF's text to standard output ("-"), which must contain the value typed
  // in the first row.
  pdftotext.start("pdftotext", {package.Path("rebranded.pdf"), "-"});
  QVERIFY(pdftotext.waitForFinished(30000));
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  QVERIFY2(text.contains(value), qPrintable(text));

  w.Button("btnPreviewBranded")->click();
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  // The rebranded preview is test.pdf in the package folder, written by the real library and not
  // empty.
  QCOMPARE(opened_, QStringList({package.Path("test.pdf")}));
  QVERIFY(QFileInfo(package.Path("test.pdf")).size() > 0);
#endif
}

namespace {

// The one-column fit fixture as a package: [[AUTHOR]] ends a full line of page 1 and sits in a
// line of page 2; [[SITE]] starts the short last line of page 1.
const char* const kFitRecords =
    "1^[[AUTHOR]]^AUTHOR^Text^1^^AUTHOR^\r\n"
    "1^[[SITE]]^SITE^Text^1^^SITE^\r\n"
    "1^[[AUTHOR]]^AUTHOR^Text^2^^AUTHOR^\r\n";

// A window on the fit package with the real core library and its page view open; empty when
// this build can't run one (the test is then skipped).
bool CanRunThePageView() {
#ifdef CORVELLA_CORE_LIBRARY
  // True only when the build names the core library and that file exists.
  return QFile::exists(CORVELLA_CORE_LIBRARY);
#else
  return false;
#endif
}

void LoadFitPackage(Package& package, Window& w) {
  package.Remove("file.dat");
  // The fixture replaces file.dat before the variables are written, so the fingerprint is taken
  // from the fixture; in the other order the package check would refuse it.
  QVERIFY(QFile::copy(CORVELLA_FIXTURES_DIR "/fit/one_column.pdf", package.Path("file.dat")));
  package.WriteVariables(kFitRecords);
#ifdef CORVELLA_CORE_LIBRARY
  w.frm.SetLibraryName(CORVELLA_CORE_LIBRARY);
#endif
  // The load, the click on the page view button and the checks all follow the package change, with
  // page 1 shown first.
  w.Load();
  QCOMPARE(ShownTexts(), QStringList());
  w.Button("btnPageView")->click();
  TPageView* view = w.Child<TPageView>("PageView");
  QVERIFY(view->isVisible());
  QCOMPARE(view->DocumentPath(), package.Path("file.dat"));
  QCOMPARE(view->CurrentPage(), 1);
  // The check of the default values has measured every occurrence.
  QTRY_COMPARE(view->Marks().size(), size_t(3));
}

// The row of `list` for `variable` on `page`.
int RowOf(TVariableList* list, const std::string& variable, const std::string& page) {
  // The first row whose variable name and page match exactly; -1 when none does.
  for (int i = 0; i < list->RowCount(); ++i) {
    const TListRow row = list->Row(i);
    if (row.SubItems[kVariableName] == variable && row.SubItems[kPage] == page) return i;
  }
  return -1;
}

}  // namespace

void FMainTest::pageViewShowsThePageOfTheChosenRow() {
  if (!CanRunThePageView()) QSKIP("the core library is not part of this build");
  Package package;
  Window w(package);
  // The lists keep their place until the view is asked for.
  QVERIFY(!w.Child<TPageView>("PageView")->isVisible());
  LoadFitPackage(package, w);
  TPageView* view = w.Child<TPageView>("PageView");
  // Unticked, so the second AUTHOR occurrence has its own row and its own page.
  w.Switch()->setChecked(false);  // every occurrence, one row each
  TVariableList* list = w.List("lvwLinks");
  list->setFocus();
  list->setCurrentItem(list->topLevelItem(RowOf(list, "AUTHOR", "2")));
  // Choosing a row turns the view to that occurrence's page and flashes it.
  QCOMPARE(view->CurrentPage(), 2);
  QVERIFY(view->Flashing());
  QVERIFY(!view->RenderedPage().isNull());
  list->setCurrentItem(list->topLevelItem(RowOf(list, "SITE", "1")));
  QCOMPARE(view->CurrentPage(), 1);
  // The line of the chosen occurrence is on the rendered page, where the page has ink.
  const auto site = std::find_if(view->Marks().begin(), view->Marks().end(),
                                 [](const TValueMark& m) { return m.VariableName == "SITE"; });
  QVERIFY(site != view->Marks().end());
  const QRectF box = view->PixelRectOf(site->Line);
  const QImage page = view->RenderedPage();
  // The highlighted line's rectangle, in device-independent pixels, lies wholly inside the
  // rendered page.
  QVERIFY(QRectF(QPointF(0, 0), page.deviceIndependentSize()).contains(box));
  bool inked = false;
  // A pixel along the middle of that line darker than value 128 counts as ink, which shows the
  // highlight covers text.
  for (int x = int(box.left()); x < int(box.right()) && !inked; ++x) {
    inked =
        page.pixelColor(QPoint(x, int(box.center().y())) * page.devicePixelRatio()).value() < 128;
  }
  QVERIFY2(inked, "the highlighted line holds text of the rendered page");
}

void FMainTest::pageViewTurnsPages() {
  if (!CanRunThePageView()) QSKIP("the core library is not part of this build");
  Package package;
  Window w(package);
  LoadFitPackage(package, w);
  TPageView* view = w.Child<TPageView>("PageView");
  // At page 1 of 2 there is no page before; at page 2 none after.
  QVERIFY(!w.Button("btnPrevPage")->isEnabled());
  w.Button("btnNextPage")->click();
  QCOMPARE(view->CurrentPage(), 2);
  QVERIFY(!w.Button("btnNextPage")->isEnabled());
  view->setFocus();
  // PageUp and PageDown turn pages as the buttons do.
  QTest::keyClick(view, Qt::Key_PageUp);
  QCOMPARE(view->CurrentPage(), 1);
  QTest::keyClick(view, Qt::Key_PageDown);
  QCOMPARE(view->CurrentPage(), 2);
  // The wheel past the top of a page turns back to the page before.
  QWidget* viewport = w.Child<QWidget>("PageScroll")->findChild<QWidget*>("qt_scrollarea_viewport");
  QVERIFY(viewport != nullptr);
  // A wheel step up (angle 120) on the scroll area's viewport at the top of page 2 turns back to
  // page 1.
  QWheelEvent up(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &up);
  QCOMPARE(view->CurrentPage(), 1);
  QCOMPARE(w.Child<QLabel>("lblPageNumber")->text(), QString("Page 1 of 2"));
}

void FMainTest::valueThatDoesNotFitMarksItsRow_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("marked");
  // [[AUTHOR]] ends lines as long as their block: a longer name runs past the margin.
  QTest::newRow("long value runs past the margin") << "Jonathan Smith-Barnes" << true;
  QTest::newRow("short value") << "Jo Doe" << false;
}

void FMainTest::valueThatDoesNotFitMarksItsRow() {
  if (!CanRunThePageView()) QSKIP("the core library is not part of this build");
  QFETCH(QString, value);
  QFETCH(bool, marked);
  Package package;
  Window w(package);
  LoadFitPackage(package, w);
  TPageView* view = w.Child<TPageView>("PageView");
  TVariableList* list = w.List("lvwLinks2");
  // In the distinct list, AUTHOR's single row carries page 1, its first occurrence.
  const int author = RowOf(list, "AUTHOR", "1");
  QVERIFY(author >= 0);
  // The default values fit, so the row starts with no problem.
  QCOMPARE(list->RowProblem(author), QString());

  // Typed and left open: the view follows what the editor holds.
  list->setFocus();
  list->selectionModel()->setCurrentIndex(
      list->model()->index(author, 2),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(list, Qt::Key_F2);
  QLineEdit* editor = list->viewport()->findChild<QLineEdit*>();
  QVERIFY(editor != nullptr);
  // The value is typed but not committed; the editor stays open.
  QTest::keyClicks(editor, value);
  QVERIFY(list->IsEditing());
  // The view switches to the file made from the values being typed and measures its three marks
  // again.
  QTRY_COMPARE(view->DocumentPath(), QString::fromStdString(w.frm.PageViewFile()));
  QTRY_COMPARE(view->Marks().size(), size_t(3));

  const QString problem = list->RowProblem(author);
  QCOMPARE(!problem.isEmpty(), marked);
  const int site = RowOf(list, "SITE", "1");
  // SITE's value was not changed, so its row and its mark keep no problem.
  QCOMPARE(list->RowProblem(site), QString());
  int outlined = 0;
  for (const TValueMark& mark : view->Marks()) {
    if (!mark.Problem.isEmpty()) ++outlined;
    if (mark.VariableName == "SITE") QCOMPARE(mark.Problem, QString());
  }
  // A long name outlines both AUTHOR occurrences, pages 1 and 2; a short one outlines none.
  QCOMPARE(outlined, marked ? 2 : 0);
  if (marked) {
    // The row's problem has one line per page holding the occurrence, in page order, each in
    // FitProblemText's wording.
    QVERIFY2(problem.contains(
                 QRegularExpression("^page 1: the line now runs \\d+ pt past the right margin\\n"
                                    "page 2: the line now runs \\d+ pt past the right margin$")),
             qPrintable(problem));
    // For a look by eye: the window widened as a user would, the outlined line in view.
    w.frm.resize(1280, 640);
    QTRY_VERIFY(view->RenderedPage().width() > 500);
    const QString path = QCoreApplication::applicationDirPath() + "/app-page-view.png";
    QVERIFY(w.frm.grab().save(path));
  }
}

// A run that fails (here: no library) leaves every value as the user typed it, so the next save,
// once the cause is fixed, writes them without typing anything again.
void FMainTest::aFailedSaveKeepsTypedValuesForTheNextSave() {
  fakepdf::FakeControl fake;
  fake.reset();
  Package package;
  Window w(package);
  w.Load();
  TVariableList* list = w.List("lvwLinks2");
  // One value set straight into the list, one typed below, so both kinds must survive the failed
  // run.
  list->SetCustomValue(1, "my-own-site.example");
  list->setFocus();
  // A click on the caption of row 2 makes its custom value current, and the first letter typed
  // opens the editor.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(list, 2, 0));
  QTest::keyClick(list, 'j');
  QVERIFY(list->IsEditing());
  QTest::keyClicks(list->viewport()->findChild<QLineEdit*>(), "ane42");
  QTest::keyClick(list->viewport()->findChild<QLineEdit*>(), Qt::Key_Return);
  QTRY_COMPARE(list->CustomValue(2), QString("jane42"));

  // Saving with the missing library fails; no book.pdf is written and both values stay as they
  // were.
  w.frm.SetLibraryName(kMissingLibrary);
  FileDialog::setNextFileName(package.Path("book.pdf"));
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.Status(), QString("Error: Cannot find dynapdf.dll"));
  QVERIFY(!QFile::exists(package.Path("book.pdf")));
  QCOMPARE(list->CustomValue(1), QString("my-own-site.example"));
  QCOMPARE(list->CustomValue(2), QString("jane42"));

  // The fake library this time; the link's target gets the typed value with no typing again.
  w.frm.SetLibraryName(FAKEPDF_PATH);
  FileDialog::setNextFileName(package.Path("book.pdf"));
  w.Button("btnSaveRebrandablePDF")->click();
  QCOMPARE(w.Status(), QString("Rebranded PDF saved!"));
  QVERIFY(fake.Log().find("pdfChangeLinkAnnot 3 \"http://x.test/?u=jane42\"") != std::string::npos);
}

// QTEST_MAIN makes the application and runs each private slot of FMainTest, with init before each
// one; the .moc include is needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(FMainTest)
#include "FMainTest.moc"
