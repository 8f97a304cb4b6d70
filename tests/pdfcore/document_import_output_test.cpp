// Import keeps the whole document; the output file is written completely or not at all.
#include <sys/stat.h>

#include <new>

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "../injected_file_failure.h"
#include "document/links.h"
#include "document_test_support.h"

namespace {

using namespace document_test;
using pdfcore::Instance;

// An XMP packet attached to the catalog as /Metadata. The test reads it back and compares only its
// decoded length.
const char* const kXmp =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>"
    "<?xpacket end='w'?>";
// Contents of the embedded file, compared byte for byte after the round trip.
const char* const kAttachment = "notes attached to the e-book\n";

// whole.pdf plus what ReportLab can't write: an attachment, XMP metadata, a named destination
// used by the GoTo link, viewer preferences and a structure tree root.
std::string MakeWholeDocument(const TempDir& dir) {
  // Loads the fixture, adds the extra parts in memory and saves the result as a new file in the
  // test's folder, so the import test starts from a file that has every part.
  QPDF pdf;
  pdf.processFile(Fixture("whole.pdf").c_str());
  QPDFObjectHandle root = pdf.getRoot();

  // The attachment is stored under the name notes.txt in the embedded-files name tree, and the
  // test later looks it up by that name.
  auto stream = QPDFEFStreamObjectHelper::createEFStream(pdf, std::string(kAttachment));
  auto spec = QPDFFileSpecObjectHelper::createFileSpec(pdf, "notes.txt", stream);
  QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile("notes.txt", spec);

  QPDFObjectHandle xmp = pdf.newStream(std::string(kXmp));
  xmp.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
  xmp.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
  root.replaceKey("/Metadata", xmp);

  // Index 1 is the second page; the destination shows it whole with /Fit.
  QPDFObjectHandle page2 = QPDFPageDocumentHelper(pdf).getAllPages()[1].getObjectHandle();
  QPDFObjectHandle dest = QPDFObjectHandle::newArray();
  dest.appendItem(page2);
  dest.appendItem(QPDFObjectHandle::newName("/Fit"));
  auto dests = QPDFNameTreeObjectHelper::newEmpty(pdf);
  dests.insert("chapter2", dest);
  // The embedded file added above lives under /Names, so an existing /Names is kept and only
  // /Dests is set on it. A fresh dictionary is made only when none is there; replacing an existing
  // one would drop the attachment tree.
  QPDFObjectHandle names = root.getKey("/Names");
  if (!names.isDictionary())
    names = root.replaceKeyAndGetNew("/Names", QPDFObjectHandle::newDictionary());
  names.replaceKey("/Dests", dests.getObjectHandle());
  // Annotation number 2 loses its action and points at the named destination instead. The output
  // checks can then see the name kept on the link and the name tree still resolving to the second
  // page.
  QPDFObjectHandle goTo = pdfcore::FindAnnotation(pdf, 2)->annotation;
  goTo.removeKey("/A");
  goTo.replaceKey("/Dest", QPDFObjectHandle::newString("chapter2"));

  root.replaceKey("/ViewerPreferences", QPDFObjectHandle::parse("<< /DisplayDocTitle true >>"));
  // The structure tree root is made indirect, and the catalog refers to it by reference.
  root.replaceKey("/StructTreeRoot",
                  pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>")));

  const std::string path = dir.File("whole-plus.pdf");
  QPDFWriter writer(pdf, path.c_str());
  writer.write();
  return path;
}

// The inner block ends the Instance and its log before the output is read back, so every check
// below works from the written file alone.
TEST(DocumentImportOutput, ImportAndOutputKeepTheWholeDocument) {
  TempDir dir;
  const std::string source = MakeWholeDocument(dir);
  const std::string output = dir.File("out.pdf");
  {
    Instance pdf;
    ErrorLog log;
    log.AttachTo(pdf);
    // ImportWhole returns the number of pages imported, 3 for this fixture.
    ASSERT_EQ(ImportWhole(pdf, source), 3) << log.All();
    EXPECT_EQ(pdf.PageCount(), 3);
    // Opening page 2 for editing and ending it with no changes must not disturb anything checked
    // below.
    ASSERT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.EditPage(2); }), 1) << log.All();
    EXPECT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.EndPage(); }), 1);
    ASSERT_EQ(WriteTo(pdf, output), 1) << log.All();
    EXPECT_EQ(pdf.HaveOpenDoc(), 0) << "the document is closed once written";
    EXPECT_EQ(log.Fatal(), 0u) << log.All();
  }
  // qpdf --check exits 0 only for a file it finds structurally sound.
  EXPECT_EQ(Shell("qpdf --check '" + output + "'"), 0);

  QPDF out;
  out.processFile(output.c_str());
  QPDFObjectHandle root = out.getRoot();
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(out).getAllPages();
  ASSERT_EQ(pages.size(), 3u);

  // Pages in order, from page 1.
  EXPECT_NE(ShellOutput("pdftotext -f 1 -l 1 '" + output + "' -").find("Visit [[site]] today"),
            std::string::npos);
  // Text is pulled out one page at a time by an external tool, so the checks cover the order of
  // the pages and not just their count.
  EXPECT_NE(ShellOutput("pdftotext -f 3 -l 3 '" + output + "' -").find("Third page"),
            std::string::npos);

  // Outlines.
  std::vector<QPDFOutlineObjectHelper> outlines =
      QPDFOutlineDocumentHelper(out).getTopLevelOutlines();
  // Both top-level outline entries must survive, in their original order.
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0].getTitle(), "Chapter 1");
  EXPECT_EQ(outlines[1].getTitle(), "Chapter 2");

  // Named destination, and the link that uses it.
  QPDFNameTreeObjectHelper dests(root.getKey("/Names").getKey("/Dests"), out);
  QPDFObjectHandle dest;
  // The name must still resolve, and the first item of its array must be the second page's object
  // in the rewritten file.
  ASSERT_TRUE(dests.findObject("chapter2", dest));
  EXPECT_EQ(dest.getArrayItem(0).getObjGen(), pages[1].getObjectHandle().getObjGen());
  // The link keeps its /Dest as a name rather than having it turned into an explicit destination.
  EXPECT_EQ(pdfcore::FindAnnotation(out, 2)->annotation.getKey("/Dest").getUTF8Value(), "chapter2");

  // Links and every other annotation.
  std::vector<pdfcore::AnnotationRef> annotations = pdfcore::AllAnnotations(out);
  // Seven annotations across the three pages. In the fixture's order, items 1 and 4 are the two
  // links whose targets are checked.
  ASSERT_EQ(annotations.size(), 7u);
  EXPECT_EQ(pdfcore::LinkUri(annotations[1].annotation), "https://example.com/?id=[[aff]]");
  EXPECT_EQ(pdfcore::LinkUri(annotations[4].annotation), "mailto:someone@example.com");

  // Metadata: Info and XMP.
  EXPECT_EQ(out.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Whole document");
  // The decoded length must equal the length of the packet that was written.
  EXPECT_EQ(root.getKey("/Metadata").getStreamData()->getSize(), std::string(kXmp).size());

  // Page labels.
  QPDFPageLabelDocumentHelper labels(out);
  ASSERT_TRUE(labels.hasPageLabels());
  // The labels for page indexes 1 and 2 must keep their different styles, /r and /D, so the label
  // ranges survive.
  EXPECT_EQ(labels.getLabelForPage(1).getKey("/S").getName(), "/r");
  EXPECT_EQ(labels.getLabelForPage(2).getKey("/S").getName(), "/D");

  // Form field with its value.
  QPDFAcroFormDocumentHelper form(out);
  std::vector<QPDFFormFieldObjectHelper> fields = form.getFormFields();
  // Exactly one form field, with its full name and its filled-in value.
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].getFullyQualifiedName(), "reader");
  EXPECT_EQ(fields[0].getValueAsString(), "Jane");

  // Attachment.
  auto attachment = QPDFEmbeddedFileDocumentHelper(out).getEmbeddedFile("notes.txt");
  ASSERT_TRUE(attachment);
  auto data = attachment->getEmbeddedFileStream().getStreamData();
  // Compared as bytes, so any change to the attachment's data fails here.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
            kAttachment);

  // Viewer preferences and structure tree.
  EXPECT_TRUE(root.getKey("/ViewerPreferences").getKey("/DisplayDocTitle").isBool());
  EXPECT_TRUE(root.getKey("/StructTreeRoot").isDictionary());
}

// Pages added to a document that already has pages are copied in order at the place asked.
TEST(DocumentImportOutput, ImportIntoNonEmptyDocumentInsertsPagesInOrder) {
  TempDir dir;
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  ASSERT_EQ(ImportWhole(pdf, Fixture("whole.pdf")), 3);
  // A second import file is opened while the document already holds three pages.
  ASSERT_EQ(
      Guarded(pdf, -1, [](Instance& i) { return i.OpenImportFile(Fixture("whole.pdf"), 0, ""); }),
      0);
  // Position 2 puts the imported pages after the first existing page. The six pages then read
  // Visit, Visit, Second, Third, Second, Third, as the expected list spells out.
  ASSERT_EQ(Guarded(pdf, -1, [](Instance& i) { return i.ImportPDFFile(2, 1.0, 1.0); }), 3)
      << log.All();
  ASSERT_EQ(pdf.PageCount(), 6);
  const std::string output = dir.File("six.pdf");
  ASSERT_EQ(WriteTo(pdf, output), 1) << log.All();
  EXPECT_EQ(Shell("qpdf --check '" + output + "'"), 0);
  const std::string expected[] = {"Visit",      "Visit",       "Second page",
                                  "Third page", "Second page", "Third page"};
  // Each page is checked for its expected words, and the page number goes into the failure
  // message.
  for (int page = 1; page <= 6; ++page) {
    const std::string text = ShellOutput("pdftotext -f " + std::to_string(page) + " -l " +
                                         std::to_string(page) + " '" + output + "' -");
    EXPECT_NE(text.find(expected[page - 1]), std::string::npos) << "page " << page;
  }
}

// One unwritable target: a name for the test report and a function that prepares the target in the
// test's folder.
struct UnwritableCase {
  const char* name;
  std::string (*target)(const TempDir&);
};

// The parent folder does not exist.
std::string InMissingFolder(const TempDir& dir) { return dir.File("missing/out.pdf"); }
// A plain file stands where the parent folder should be.
std::string UnderAFile(const TempDir& dir) {
  WriteFile(dir.File("plain"), "x");
  return dir.File("plain/out.pdf");
}
// The target names an existing folder, not a file.
std::string AFolder(const TempDir& dir) {
  fs::create_directory(dir.File("folder"));
  return dir.File("folder");
}
// No name at all.
std::string EmptyName(const TempDir&) { return ""; }

class DocumentOutputUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(DocumentOutputUnwritable, OpenOutputFileFailsWithMessage) {
  TempDir dir;
  const std::string target = GetParam().target(dir);
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  ASSERT_EQ(ImportWhole(pdf, Fixture("whole.pdf")), 3);
  // Opening the output fails with kErrOutputPath before any writing starts.
  EXPECT_EQ(Guarded(pdf, 0, [&](Instance& i) { return i.OpenOutputFile(target); }), 0);
  EXPECT_TRUE(log.Has(pdfcore::kErrOutputPath)) << log.All();
  // Nothing to write to: closing fails too, and the document stays open.
  EXPECT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.CloseFile(); }), 0);
  // A failed output does not close the document.
  EXPECT_EQ(pdf.HaveOpenDoc(), 1);
}

INSTANTIATE_TEST_SUITE_P(Targets, DocumentOutputUnwritable,
                         ::testing::Values(UnwritableCase{"MissingFolder", InMissingFolder},
                                           UnwritableCase{"ParentIsAFile", UnderAFile},
                                           UnwritableCase{"TargetIsAFolder", AFolder},
                                           UnwritableCase{"EmptyName", EmptyName}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Permissions don't stop root, so this case needs an ordinary user.
TEST(DocumentOutput, ReadOnlyFolderFailsAndLeavesExistingFile) {
  // Skipped rather than failed, because root can write into the folder and the test would show
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempDir dir;
  fs::create_directory(dir.File("ro"));
  const std::string target = dir.File("ro/out.pdf");
  WriteFile(target, "old contents");
  // Owner read and execute only: the old file can still be read, but nothing can be created or
  // renamed into the folder.
  fs::permissions(dir.File("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  ASSERT_EQ(ImportWhole(pdf, Fixture("whole.pdf")), 3);
  EXPECT_EQ(Guarded(pdf, 0, [&](Instance& i) { return i.OpenOutputFile(target); }), 0);
  // Write permission comes back before the checks. The old contents show that the target was not
  // replaced.
  fs::permissions(dir.File("ro"), fs::perms::owner_all);
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_TRUE(log.Has(pdfcore::kErrOutputPath)) << log.All();
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Stream data that can't be produced: writing fails half-way through the file.
class FailingProvider : public QPDFObjectHandle::StreamDataProvider {
 public:
  // Writes some bytes into the pipeline before throwing, so the failure comes after output has
  // started.
  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    pipeline->writeString("partial data");
    throw std::runtime_error("the stream data went away");
  }
};

TEST(DocumentOutput, FailingWriteLeavesPreviousFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string target = dir.File("out.pdf");
  WriteFile(target, "previous version");
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  ASSERT_EQ(ImportWhole(pdf, Fixture("whole.pdf")), 3);
  QPDF& doc = pdf.Document();
  // A stream whose data comes from the failing provider, hung from the catalog so that writing the
  // document must ask for it.
  QPDFObjectHandle broken = doc.newStream();
  broken.replaceStreamData(std::make_shared<FailingProvider>(), QPDFObjectHandle::newNull(),
                           QPDFObjectHandle::newNull());
  doc.getRoot().replaceKey("/Broken", broken);

  // Opening the output succeeds; the failure only comes when CloseFile writes.
  ASSERT_EQ(Guarded(pdf, 0, [&](Instance& i) { return i.OpenOutputFile(target); }), 1);
  EXPECT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.CloseFile(); }), 0);
  EXPECT_TRUE(log.Has(pdfcore::kErrWrite)) << log.All();
  // The old file is untouched and the folder holds nothing else, so the partly written temporary
  // file was removed.
  EXPECT_EQ(ReadFile(target), "previous version");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.pdf"});
}

// A full disk or a failing device at any step of writing fails the write: the previous file
// stays, the temporary file goes, and the message says why.
struct SystemCallFailure {
  // Which file operation is made to fail.
  FileCall call;
  // The errno value that the operation fails with.
  int error;
  // Text that the logged messages must contain.
  const char* reason;
};

class DocumentOutputSystemCallFails : public ::testing::TestWithParam<SystemCallFailure> {};

TEST_P(DocumentOutputSystemCallFails, LeavesPreviousFileAndSaysWhy) {
  TempDir dir;
  const std::string target = dir.File("out.pdf");
  WriteFile(target, "previous version");
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  ASSERT_EQ(ImportWhole(pdf, Fixture("whole.pdf")), 3);
  ASSERT_EQ(Guarded(pdf, 0, [&](Instance& i) { return i.OpenOutputFile(target); }), 1);
  {
    // The failure is injected only for the life of this block, so it covers CloseFile and nothing
    // else.
    InjectedFileFailure failure(GetParam().call, GetParam().error);
    EXPECT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.CloseFile(); }), 0);
  }
  EXPECT_TRUE(log.Has(pdfcore::kErrWrite)) << log.All();
  // The logged messages must name the cause given for the case.
  EXPECT_NE(log.All().find(GetParam().reason), std::string::npos) << log.All();
  EXPECT_EQ(ReadFile(target), "previous version");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.pdf"});
}

// One case per step of writing, each named after the failing call: write, fsync, close and rename.
INSTANTIATE_TEST_SUITE_P(
    Calls, DocumentOutputSystemCallFails,
    ::testing::Values(SystemCallFailure{FileCall::Write, ENOSPC, "the disk is full"},
                      SystemCallFailure{FileCall::Fsync, EIO, "input/output error"},
                      SystemCallFailure{FileCall::Close, EDQUOT, "quota"},
                      SystemCallFailure{FileCall::Rename, EXDEV, "Invalid cross-device link"}),
    [](const auto& tested) { return std::string(FileCallName(tested.param.call)); });

// Content whose reading runs out of memory, as operator new does when it finds none: it calls
// the new-handler, which throws std::bad_alloc. The content reader catches what reading a
// stream throws, as it must for damaged data.
class NoMemoryProvider : public QPDFObjectHandle::StreamDataProvider {
 public:
  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    pipeline->writeString("BT /F1 12 Tf (");
    // Calls the installed new-handler first, as operator new does. If the handler returns,
    // bad_alloc is thrown here.
    if (std::new_handler handler = std::get_new_handler()) handler();
    throw std::bad_alloc();
  }
};

// However it is caught inside, memory that ran out fails the operation as out of memory, and the
// document is not written: the page would lose the text that could not be read.
TEST(DocumentOutput, MemoryThatRanOutWhileReadingContentIsNotSwallowed) {
  TempDir dir;
  const std::string target = dir.File("out.pdf");
  WriteFile(target, "previous version");
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  ASSERT_EQ(ImportWhole(pdf, Fixture("whole.pdf")), 3);
  // Page 1's content is replaced by a stream whose reading runs out of memory.
  QPDFObjectHandle page = QPDFPageDocumentHelper(pdf.Document()).getAllPages()[0].getObjectHandle();
  QPDFObjectHandle contents = pdf.Document().newStream();
  contents.replaceStreamData(std::make_shared<NoMemoryProvider>(), QPDFObjectHandle::newNull(),
                             QPDFObjectHandle::newNull());
  page.replaceKey("/Contents", contents);

  pdfcore::content::TextRecord record;
  // These steps run only for their effect. Their results are not checked; only the error they must
  // log is.
  Guarded(pdf, 0, [](Instance& i) { return i.EditPage(1); });
  Guarded(pdf, 0, [&](Instance& i) { return i.InitStack(record); });
  Guarded(pdf, 0, [&](Instance& i) { return i.GetPageText(record); });
  Guarded(pdf, 0, [](Instance& i) { return i.EndPage(); });
  EXPECT_TRUE(log.Has(pdfcore::kErrOutOfMemory)) << log.All();
  // After the out-of-memory error, opening the output is refused, and CloseFile has nothing to
  // write.
  EXPECT_EQ(Guarded(pdf, 0, [&](Instance& i) { return i.OpenOutputFile(target); }), 0);
  EXPECT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.CloseFile(); }), 0);
  // The previous file stays, and no temporary file is left beside it.
  EXPECT_EQ(ReadFile(target), "previous version");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.pdf"});
}

TEST(DocumentOutput, ReplacesExistingFileKeepingItsPermissions) {
  TempDir dir;
  const std::string target = dir.File("out.pdf");
  WriteFile(target, "previous version");
  // Owner read and write plus group read; the replaced file must end up with exactly these bits.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Instance pdf;
  ASSERT_EQ(ImportWhole(pdf, Fixture("whole.pdf")), 3);
  ASSERT_EQ(WriteTo(pdf, target), 1);
  // The file now starts with a PDF header, so it was replaced.
  EXPECT_EQ(ReadFile(target).rfind("%PDF-", 0), 0u);
  // Masking with perms::all compares only the permission bits.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.pdf"});
}

// Writing compresses streams that were stored uncompressed and keeps object streams.
TEST(DocumentOutput, CompressesStreamsAndKeepsObjectStreams) {
  TempDir dir;
  const std::string withObjectStreams = dir.File("objstm.pdf");
  // qpdf rewrites the fixture with object streams and with its streams left uncompressed, so the
  // import starts from both.
  ASSERT_EQ(Shell("qpdf --object-streams=generate --compress-streams=n '" + Fixture("whole.pdf") +
                  "' '" + withObjectStreams + "'"),
            0);
  Instance pdf;
  ASSERT_EQ(ImportWhole(pdf, withObjectStreams), 3);
  const std::string output = dir.File("out.pdf");
  ASSERT_EQ(WriteTo(pdf, output), 1);
  QPDF out;
  out.processFile(output.c_str());
  bool sawObjectStream = false;
  // Every stream in the output except a cross-reference stream must carry /FlateDecode as a single
  // name, and at least one object stream must be found.
  for (QPDFObjectHandle& object : out.getAllObjects()) {
    if (!object.isStream()) continue;
    QPDFObjectHandle dict = object.getDict();
    if (dict.getKey("/Type").isNameAndEquals("/ObjStm")) sawObjectStream = true;
    if (dict.getKey("/Type").isNameAndEquals("/XRef")) continue;
    EXPECT_TRUE(dict.getKey("/Filter").isNameAndEquals("/FlateDecode"))
        << "object " << object.getObjectID() << " is not compressed";
  }
  EXPECT_TRUE(sawObjectStream);
  EXPECT_EQ(Shell("qpdf --check '" + output + "'"), 0);
}

}  // namespace

namespace {

// An output file named when the document is created survives the import that replaces the
// empty document by the imported one.
TEST(DocumentOutput, OutputNamedAtCreationIsWrittenAfterImport) {
  TempDir dir;
  const std::string target = dir.File("named.pdf");
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  // The output is named at creation; the import that follows replaces the empty document.
  ASSERT_EQ(Guarded(pdf, 0, [&](Instance& i) { return i.CreateNewPDF(target); }), 1);
  ASSERT_EQ(
      Guarded(pdf, -1, [](Instance& i) { return i.OpenImportFile(Fixture("whole.pdf"), 0, ""); }),
      0);
  ASSERT_EQ(Guarded(pdf, -1, [](Instance& i) { return i.ImportPDFFile(1, 1.0, 1.0); }), 3);
  // CloseFile writes to the name given at creation, with no OpenOutputFile call in between.
  ASSERT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.CloseFile(); }), 1) << log.All();
  EXPECT_EQ(Shell("qpdf --check '" + target + "'"), 0);
}

}  // namespace
