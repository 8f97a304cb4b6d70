// Bad import files: a message through the callback and a failed result, never a crash.
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "document_test_support.h"

namespace {

using namespace document_test;
using pdfcore::Instance;

struct BadInput {
  const char* name;
  std::string (*make)(const TempDir&);
  int32_t expectedCode;
};

std::string Missing(const TempDir& dir) { return dir.File("no-such-file.pdf"); }

std::string NotAPdf(const TempDir& dir) {
  WriteFile(dir.File("notes.pdf"), "These are plain notes, not a PDF file.\n");
  return dir.File("notes.pdf");
}

std::string EmptyFile(const TempDir& dir) {
  WriteFile(dir.File("empty.pdf"), "");
  return dir.File("empty.pdf");
}

std::string CutAt(const TempDir& dir, double fraction) {
  const std::string whole = ReadFile(Fixture("whole.pdf"));
  const std::string path = dir.File("cut.pdf");
  WriteFile(path,
            whole.substr(0, static_cast<size_t>(static_cast<double>(whole.size()) * fraction)));
  return path;
}
std::string TruncatedHalf(const TempDir& dir) { return CutAt(dir, 0.5); }
std::string TruncatedNearEnd(const TempDir& dir) { return CutAt(dir, 0.97); }

// The trailer survives at the start of a linearized file, so a cut copy still finds its
// catalog: the loss of the later pages must be noticed all the same.
std::string TruncatedLinearized(const TempDir& dir) {
  const std::string linearized = dir.File("linearized.pdf");
  if (Shell("qpdf --linearize '" + Fixture("whole.pdf") + "' '" + linearized + "'") != 0) return "";
  const std::string bytes = ReadFile(linearized);
  const std::string path = dir.File("cut-linearized.pdf");
  WriteFile(path, bytes.substr(0, bytes.size() * 6 / 10));
  return path;
}

std::string Encrypted(const TempDir& dir) {
  const std::string path = dir.File("locked.pdf");
  QPDF pdf;
  pdf.processFile(Fixture("whole.pdf").c_str());
  QPDFWriter writer(pdf, path.c_str());
  writer.setR6EncryptionParameters("user-secret", "owner-secret", true, true, true, true, true,
                                   true, qpdf_r3p_full, true);
  writer.write();
  return path;
}

class DocumentBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(DocumentBadInput, OpenImportFileFailsWithMessage) {
  TempDir dir;
  const std::string path = GetParam().make(dir);
  ASSERT_FALSE(path.empty());
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  ASSERT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.CreateNewPDF(""); }), 1);
  EXPECT_LT(Guarded(pdf, -1, [&](Instance& i) { return i.OpenImportFile(path, 0, ""); }), 0);
  ASSERT_FALSE(log.entries.empty());
  EXPECT_EQ(log.entries.back().code, GetParam().expectedCode) << log.All();
  EXPECT_NE(log.entries.back().type & pdfcore::kReportFatal, 0);
  EXPECT_NE(log.entries.back().message.find(path), std::string::npos) << log.All();

  // Nothing was opened, so nothing can be imported.
  log.entries.clear();
  EXPECT_LT(Guarded(pdf, -1, [](Instance& i) { return i.ImportPDFFile(1, 1.0, 1.0); }), 0);
  EXPECT_TRUE(log.Has(pdfcore::kErrImport)) << log.All();
  EXPECT_EQ(pdf.PageCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DocumentBadInput,
    ::testing::Values(BadInput{"Missing", Missing, pdfcore::kErrOpenImport},
                      BadInput{"NotAPdf", NotAPdf, pdfcore::kErrOpenImport},
                      BadInput{"Empty", EmptyFile, pdfcore::kErrOpenImport},
                      BadInput{"TruncatedHalf", TruncatedHalf, pdfcore::kErrOpenImport},
                      BadInput{"TruncatedNearEnd", TruncatedNearEnd, pdfcore::kErrOpenImport},
                      BadInput{"TruncatedLinearized", TruncatedLinearized, pdfcore::kErrDamaged},
                      BadInput{"Encrypted", Encrypted, pdfcore::kErrPassword}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Opening runs on a time budget: a file whose parse outlasts it is refused with the reason, and
// a file opened within it reads on afterwards however long the run takes.
TEST(DocumentOpenBudget, SpentBudgetRefusesTheFileAndAnOpenedFileReadsOn) {
  Instance spent;
  ErrorLog log;
  log.AttachTo(spent);
  ASSERT_EQ(Guarded(spent, 0, [](Instance& i) { return i.CreateNewPDF(""); }), 1);
  spent.SetOpenBudget(std::chrono::steady_clock::duration::zero());
  EXPECT_LT(
      Guarded(spent, -1, [](Instance& i) { return i.OpenImportFile(Fixture("whole.pdf"), 0, ""); }),
      0);
  ASSERT_FALSE(log.entries.empty());
  EXPECT_EQ(log.entries.back().code, pdfcore::kErrDamaged);
  EXPECT_NE(log.entries.back().message.find("too damaged to read in reasonable time"),
            std::string::npos)
      << log.All();

  Instance opened;
  ASSERT_EQ(Guarded(opened, 0, [](Instance& i) { return i.CreateNewPDF(""); }), 1);
  opened.SetOpenBudget(std::chrono::milliseconds(500));
  ASSERT_EQ(opened.OpenImportFile(Fixture("whole.pdf"), 0, ""), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_GT(opened.ImportPDFFile(1, 1.0, 1.0), 0);
  ASSERT_EQ(opened.EditPage(1), 1);
  pdfcore::content::TextRecord record;
  EXPECT_EQ(opened.InitStack(record), 1);
  EXPECT_EQ(opened.GetPageText(record), 1);
}

// A wrong cross-reference offset is a common, harmless fault: the file is repaired and
// imported whole, and the repair is reported as a notice.
TEST(DocumentRepairableInput, WrongXrefOffsetIsRepairedWithANotice) {
  TempDir dir;
  std::string bytes = ReadFile(Fixture("whole.pdf"));
  const size_t startxref = bytes.rfind("startxref");
  ASSERT_NE(startxref, std::string::npos);
  bytes.replace(startxref, std::string::npos, "startxref\n12\n%%EOF\n");
  const std::string path = dir.File("bad-offset.pdf");
  WriteFile(path, bytes);

  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  ASSERT_EQ(ImportWhole(pdf, path), 3) << log.All();
  EXPECT_TRUE(log.Has(pdfcore::kErrRepaired)) << log.All();
  EXPECT_EQ(log.Fatal(), 0u) << log.All();
}

// Faults viewers read past, each in a one-page file that is otherwise sound: QPDF repairs them
// with warnings, and the file is imported whole with the repairs reported as notices. The page
// has a repaired fault of its own, met at once, so the file is read through at import; the
// fault under test is in an object that only reading it through meets.
struct ReadableFault {
  const char* name;
  std::string object;     // object 6, which the catalog names
  bool xref = true;       // a cross-reference table and startxref after the objects
  bool eofMarker = true;  // "%%EOF" at the end
};

const std::string kPageText = "BT /F1 12 Tf 72 700 Td ([[x]]) Tj ET";

std::string FileWith(const ReadableFault& fault) {
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R /Extra 6 0 R >>",
      "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(kPageText.size()) + " >>\nstream\n" + kPageText +
          "\nendstream",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /MediaBox [0 0 612 792] "
      "/Contents 4 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
      fault.object};
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < std::size(objects); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  if (fault.xref) {
    out += "xref\n0 7\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      out += line;
    }
  }
  out += "trailer\n<< /Size 7 /Root 1 0 R >>\n";
  if (fault.xref) out += "startxref\n" + std::to_string(xref) + "\n";
  if (fault.eofMarker) out += "%%EOF\n";
  return out;
}

void PrintTo(const ReadableFault& fault, std::ostream* os) { *os << fault.name; }

class DocumentReadableFault : public ::testing::TestWithParam<ReadableFault> {};

TEST_P(DocumentReadableFault, IsImportedWholeWithNotices) {
  TempDir dir;
  const std::string path = dir.File("faulty.pdf");
  WriteFile(path, FileWith(GetParam()));
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  ASSERT_EQ(ImportWhole(pdf, path), 1) << log.All();
  EXPECT_TRUE(log.Has(pdfcore::kErrRepaired)) << log.All();
  EXPECT_EQ(log.Fatal(), 0u) << log.All();
  const std::string out = dir.File("out.pdf");
  ASSERT_EQ(WriteTo(pdf, out), 1) << log.All();
  EXPECT_EQ(Shell("qpdf --check '" + out + "' >/dev/null"), 0);
}

const std::string kStreamData = "some data";

INSTANTIATE_TEST_SUITE_P(
    Faults, DocumentReadableFault,
    ::testing::Values(ReadableFault{"DuplicatedKey", "<< /A 1 /A 2 >>"},
                      ReadableFault{"UnknownToken", "<< /A bar@ >>"},
                      ReadableFault{"StreamKeywordThenCarriageReturn",
                                    "<< /Length " + std::to_string(kStreamData.size()) +
                                        " >>\nstream\r" + kStreamData + "\nendstream"},
                      ReadableFault{"StreamWithoutLength",
                                    "<< >>\nstream\n" + kStreamData + "\nendstream"},
                      ReadableFault{"CutAfterTheLastObject", "<< >>", false, false}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A file encrypted with an empty user password opens without one, and a correct password
// opens a locked file.
TEST(DocumentEncryptedInput, OpensWithTheRightPassword) {
  TempDir dir;
  const std::string locked = Encrypted(dir);
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  ASSERT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.CreateNewPDF(""); }), 1);
  EXPECT_LT(Guarded(pdf, -1, [&](Instance& i) { return i.OpenImportFile(locked, 0, "wrong"); }), 0);
  EXPECT_EQ(
      Guarded(pdf, -1, [&](Instance& i) { return i.OpenImportFile(locked, 0, "user-secret"); }), 0)
      << log.All();
  EXPECT_EQ(Guarded(pdf, -1, [](Instance& i) { return i.ImportPDFFile(1, 1.0, 1.0); }), 3);
}

// Operations that need a document report it instead of failing silently.
TEST(DocumentWithoutDocument, OperationsFailThroughTheCallback) {
  Instance pdf;
  ErrorLog log;
  log.AttachTo(pdf);
  EXPECT_EQ(pdf.HaveOpenDoc(), 0);
  EXPECT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.EditPage(1); }), 0);
  EXPECT_LT(Guarded(pdf, -1, [](Instance& i) { return i.ChangeLinkAnnot(0, "x"); }), 0);
  EXPECT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.OpenOutputFile("/tmp/x.pdf"); }), 0);
  EXPECT_EQ(Guarded(pdf, 0, [](Instance& i) { return i.CloseFile(); }), 0);
  ASSERT_EQ(log.entries.size(), 4u) << log.All();
  for (const auto& entry : log.entries) EXPECT_EQ(entry.code, pdfcore::kErrNoDocument);
}

}  // namespace
