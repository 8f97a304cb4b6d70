// Annotation handles and link targets; templates of the content open for editing.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "document/links.h"
#include "document_test_support.h"

namespace {

using namespace document_test;
using pdfcore::Instance;

// One parameterised row. `handle` is an annotation index counted across the whole document in page
// order, running 0 to 6 in whole.pdf. When `changes` is false, the call must fail and the log must
// hold `expectedCode`.
struct LinkCase {
  int32_t handle;
  bool changes;          // a /Link with a /URI action
  int32_t expectedCode;  // reported when it doesn't
};

// whole.pdf: page 1 Text(0) URI(1) GoTo(2); page 2 URI(3); page 3 URI(4) Text(5) Widget(6).
class DocumentLinks : public ::testing::TestWithParam<LinkCase> {};

// The test reads every annotation's URI with plain QPDF, runs the change through the Instance,
// writes the result and reads it back. It then compares handle by handle. Only the chosen
// annotation may differ, and only in the cases that succeed, so a change that lands on a handle
// counted per page shows up as a mismatch.
TEST_P(DocumentLinks, ChangeLinkAnnotByDocumentWideHandle) {
  const LinkCase& c = GetParam();
  TempDir dir;
  const std::string output = dir.File("out.pdf");
  // Putting the handle in the URI gives each case a distinct target. The byte above 0x7F also
  // checks that the string's bytes come back unchanged.
  const std::string target = "https://new.example/" + std::to_string(c.handle) + "?q=\xE9";
  std::vector<std::string> before;
  {
    // The baseline is read without the Instance, so it does not depend on the code under test. The
    // scope closes this reader before the Instance opens the same file.
    QPDF original;
    original.processFile(Fixture("whole.pdf").c_str());
    for (auto& ref : pdfcore::AllAnnotations(original)) {
      // The same LinkUri is used before and after the change, so whatever it returns for a
      // non-link annotation only has to stay equal.
      before.push_back(pdfcore::LinkUri(ref.annotation));
    }
  }
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  // The handle numbering above assumes all three pages were imported.
  ASSERT_EQ(ImportWhole(pdf, Fixture("whole.pdf")), 3);
  // Guarded turns an exception into a logged report and -1, so a throwing call fails the
  // expectation instead of aborting the run.
  const int32_t result =
      Guarded(pdf, -1, [&](Instance& i) { return i.ChangeLinkAnnot(c.handle, target); });
  if (c.changes) {
    EXPECT_GE(result, 0) << log.All();
    // A successful change must report nothing at all, not even a notice.
    EXPECT_TRUE(log.entries.empty()) << log.All();
  } else {
    EXPECT_LT(result, 0);
    EXPECT_TRUE(log.Has(c.expectedCode)) << log.All();
  }
  // The document is written even after a refused change, which shows the refusal left it writable.
  ASSERT_EQ(WriteTo(pdf, output), 1) << log.All();

  QPDF out;
  out.processFile(output.c_str());
  std::vector<pdfcore::AnnotationRef> after = pdfcore::AllAnnotations(out);
  // The change must neither add nor drop any annotation.
  ASSERT_EQ(after.size(), before.size());
  for (size_t h = 0; h < after.size(); ++h) {
    // Handle -1 and handle 7 never equal any index here, so for those cases every URI must match
    // its baseline.
    const bool changed = c.changes && static_cast<int32_t>(h) == c.handle;
    EXPECT_EQ(pdfcore::LinkUri(after[h].annotation), changed ? target : before[h])
        << "handle " << h;
  }
}

// Handles 3 and 4 lie on pages 2 and 3, so counting must continue across pages rather than restart
// on each one.
INSTANTIATE_TEST_SUITE_P(
    Handles, DocumentLinks,
    ::testing::Values(LinkCase{1, true, 0}, LinkCase{3, true, 0}, LinkCase{4, true, 0},
                      LinkCase{0, false, pdfcore::kErrNotLink},  // text note
                      LinkCase{2, false, pdfcore::kErrNotLink},  // link with a GoTo action
                      LinkCase{5, false, pdfcore::kErrNotLink},  // text note on page 3
                      LinkCase{6, false, pdfcore::kErrNotLink},  // form field widget
                      LinkCase{7, false, pdfcore::kErrRange},    // one past the last
                      LinkCase{-1, false, pdfcore::kErrRange}),
    [](const auto& tested) {
      // Test names allow only letters, digits and underscores, so -1 becomes "HandleMinus1" and 7
      // becomes "Handle7".
      return "Handle" + std::string(tested.param.handle < 0 ? "Minus1" : "") +
             (tested.param.handle < 0 ? "" : std::to_string(tested.param.handle));
    });

// Two links sharing one action object: changing one leaves the other's target.
TEST(DocumentLinksShared, ChangingOneLinkOfASharedActionLeavesTheOther) {
  TempDir dir;
  const std::string source = dir.File("shared.pdf");
  {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] >>"));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
    // The action is an indirect object, so both links' /A keys refer to the very same object.
    QPDFObjectHandle action =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /S /URI /URI (https://old/) >>"));
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    for (int i = 0; i < 2; ++i) {
      QPDFObjectHandle link = QPDFObjectHandle::parse(
          "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] >>");
      link.replaceKey("/A", action);
      annots.appendItem(pdf.makeIndirectObject(link));
    }
    QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle().replaceKey("/Annots", annots);
    QPDFWriter writer(pdf, source.c_str());
    writer.write();
  }
  Instance pdf;
  ASSERT_EQ(ImportWhole(pdf, source), 1);
  // Handle 1 is the second link on the single page.
  ASSERT_GE(Guarded(pdf, -1, [](Instance& i) { return i.ChangeLinkAnnot(1, "https://new/"); }), 0);
  // The check reads the Instance's objects in memory, with no write and no re-read.
  std::vector<pdfcore::AnnotationRef> links = pdfcore::AllAnnotations(pdf.Document());
  // This passes only if changing link 1 leaves the object reached through link 0's /A untouched.
  EXPECT_EQ(pdfcore::LinkUri(links[0].annotation), "https://old/");
  EXPECT_EQ(pdfcore::LinkUri(links[1].annotation), "https://new/");
}

// The object number of the form XObject that whole.pdf draws under the resource `name`.
int ObjectNumberOfForm(const std::string& name) {
  // The function scans every object, taking a stream by its dictionary, for a /Resources/XObject
  // entry with this name. It returns that entry's object number, or -1 when no object draws the
  // name.
  QPDF pdf;
  pdf.processFile(Fixture("whole.pdf").c_str());
  for (QPDFObjectHandle& object : pdf.getAllObjects()) {
    // Pages are dictionaries and forms are streams, so a form drawn by another form, such as the
    // logo inside the header, is found too.
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (!dict.isDictionary() || !dict.getKey("/Resources").isDictionary()) continue;
    QPDFObjectHandle xobjects = dict.getKey("/Resources").getKey("/XObject");
    if (xobjects.isDictionary() && xobjects.hasKey("/" + name)) {
      return xobjects.getKey("/" + name).getObjectID();
    }
  }
  return -1;
}

// Each test gets a fresh Instance with whole.pdf imported and the log attached. Count reports
// failure as -1, which keeps it apart from a real count of 0, while the other wrappers report
// failure as 0.
class DocumentTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    log.AttachTo(pdf);
    ASSERT_EQ(ImportWhole(pdf, Fixture("whole.pdf")), 3);
  }
  int32_t Count() {
    return Guarded(pdf, -1, [](Instance& i) { return i.GetTemplCount(); });
  }
  int32_t Edit(int32_t index) {
    return Guarded(pdf, 0, [&](Instance& i) { return i.EditTemplate(index); });
  }
  int32_t EditByHandle(int32_t handle) {
    return Guarded(pdf, 0, [&](Instance& i) { return i.EditTemplate2(handle); });
  }
  int32_t Handle() {
    return Guarded(pdf, 0, [](Instance& i) { return i.GetTemplHandle(); });
  }
  int32_t End() {
    return Guarded(pdf, 0, [](Instance& i) { return i.EndTemplate(); });
  }
  int32_t Page(int32_t n) {
    return Guarded(pdf, 0, [&](Instance& i) { return i.EditPage(n); });
  }

  Instance pdf;
  ErrorLog log;
};

// Opened templates nest. Edit(i) opens the i-th form drawn by whatever is open now, and End goes
// back one level.
TEST_F(DocumentTemplates, NestedTemplatesHaveTheirObjectNumberAsHandle) {
  const int header = ObjectNumberOfForm("FormXob.Header");
  const int logo = ObjectNumberOfForm("FormXob.Logo");
  ASSERT_GT(header, 0);
  ASSERT_GT(logo, 0);

  // A page must be open before any template can be counted or opened.
  ASSERT_EQ(Page(1), 1);
  ASSERT_EQ(Count(), 1);
  ASSERT_EQ(Edit(0), 1) << log.All();
  EXPECT_EQ(Handle(), header);
  // Count now counts the forms drawn by the open header, not by the page.
  ASSERT_EQ(Count(), 1) << "the header draws the logo";
  ASSERT_EQ(Edit(0), 1);
  EXPECT_EQ(Handle(), logo);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(End(), 1);
  EXPECT_EQ(Handle(), header) << "closing the logo reopens the header";
  EXPECT_EQ(End(), 1);
  // With only the page open, GetTemplHandle returns 0.
  EXPECT_EQ(Handle(), 0) << "the page is open: no template handle";
  // One End more than there are open templates fails and logs kErrNoContent.
  EXPECT_EQ(End(), 0) << "the page is not a template";
  EXPECT_TRUE(log.Has(pdfcore::kErrNoContent)) << log.All();

  // Page 2 draws the header once and the footer twice: two templates, the header's handle
  // the same as on page 1.
  ASSERT_EQ(Page(2), 1);
  // The footer is drawn twice but counts once, so the count is 2, not 3.
  ASSERT_EQ(Count(), 2);
  std::vector<int32_t> handles;
  for (int32_t i = 0; i < 2; ++i) {
    // Closing each template before the next Edit makes index i count from the page again.
    ASSERT_EQ(Edit(i), 1);
    handles.push_back(Handle());
    ASSERT_EQ(End(), 1);
  }
  EXPECT_EQ(handles[0], header);
  EXPECT_EQ(handles[1], ObjectNumberOfForm("FormXob.Footer"));
  EXPECT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.EndPage(); }), 1);
}

TEST_F(DocumentTemplates, EditTemplate2OpensAFormByHandleAndRefusesOtherObjects) {
  const int logo = ObjectNumberOfForm("FormXob.Logo");
  ASSERT_EQ(Page(3), 1);
  ASSERT_EQ(EditByHandle(logo), 1) << log.All();
  EXPECT_EQ(Handle(), logo);
  EXPECT_EQ(End(), 1);

  // The object number of page 1 names a real object that is not a form, so it must be refused.
  const int pageObject =
      QPDFPageDocumentHelper(pdf.Document()).getAllPages()[0].getObjectHandle().getObjectID();
  // Zero, a negative number, a non-form object and a number past the last object must each return
  // 0 and log kErrRange.
  for (int32_t bad : {0, -5, pageObject, 999999}) {
    // Clearing the log first means Has sees only this call's reports.
    log.entries.clear();
    EXPECT_EQ(EditByHandle(bad), 0) << bad;
    EXPECT_TRUE(log.Has(pdfcore::kErrRange)) << bad << ": " << log.All();
  }
  log.entries.clear();
  // Index 1 is one past the only template on page 3. It is refused with the same range code as a
  // bad handle.
  EXPECT_EQ(Edit(1), 0) << "page 3 draws one template";
  EXPECT_TRUE(log.Has(pdfcore::kErrRange)) << log.All();
}

TEST_F(DocumentTemplates, PagesOutOfRangeFailWithMessage) {
  // Page numbers start at 1, so 0, -1 and 4 (one past the three pages) are all out of range.
  for (int32_t page : {0, -1, 4}) {
    log.entries.clear();
    EXPECT_EQ(Page(page), 0) << page;
    EXPECT_TRUE(log.Has(pdfcore::kErrRange)) << log.All();
  }
  // With no page open, the editing operations fail through the callback.
  log.entries.clear();
  pdfcore::content::TextRecord record;
  // With no page open, InitStack returns 0 and Count returns -1, and kErrNoContent must be among
  // the reports.
  EXPECT_EQ(Guarded(pdf, 0, [&](Instance& i) { return i.InitStack(record); }), 0);
  EXPECT_EQ(Count(), -1);
  EXPECT_TRUE(log.Has(pdfcore::kErrNoContent)) << log.All();
}

}  // namespace
