// Document operations of an instance: new document, import, pages and templates open for
// editing, links, and the output file.
#include "document/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <qpdf/FileInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "AtomicFile.h"
#include "Paths.h"
#include "content/content_cache.h"
#include "document/deadline_source.h"
#include "document/links.h"

namespace pdfcore {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxReportedWarnings = 20;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ErrnoText(int error) { return std::strerror(error); }

bool IsFormXObject(QPDFObjectHandle object) {
  return object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Form");
}

// A file cut short loses its end: PDF requires "%%EOF" within the last bytes of the file, and
// the cross-reference data and trailer stand just before it.
bool EndsWithEofMarker(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  const std::streamoff tail = std::min<std::streamoff>(size, 2048);
  in.seekg(size - tail);
  std::string bytes(static_cast<size_t>(tail), '\0');
  in.read(bytes.data(), tail);
  return bytes.find("%%EOF") != std::string::npos;
}

// A document without pages has nothing to rebrand. Page content is not decoded here: each
// page is decoded when it is first opened (EditPage), which refuses one whose content is
// damaged; a page never opened is written back as it was read.
void CheckHasPages(QPDF& pdf, const std::string& path) {
  if (pdf.getAllPages().empty()) {
    throw PdfError(kErrDamaged, "The file " + Quoted(path) + " has no pages",
                   kReportFatal | kReportFile);
  }
}

// The pages a repaired page tree says it has and can't deliver (a file cut short loses them);
// empty when every page it counts is there.
std::string LostPages(QPDF& pdf) {
  QPDFObjectHandle tree = pdf.getRoot().getKey("/Pages");
  if (!tree.isDictionary() || !tree.getKey("/Count").isInteger()) return {};
  const long long counted = tree.getKey("/Count").getIntValue();
  const size_t found = pdf.getAllPages().size();
  if (counted <= 0 || static_cast<unsigned long long>(counted) <= found) return {};
  return "the page tree holds " + std::to_string(counted) + " pages, of which only " +
         std::to_string(found) + " can be read";
}

// Writes the whole document to nowhere: resolves every object and reads every stream, so a
// repaired file shows here whether the repair lost anything.
void ReadEverything(QPDF& pdf) {
  QPDFWriter writer(pdf);
  Pl_Discard discard;
  writer.setOutputPipeline(&discard);
  writer.write();
}

bool IsDamageWarning(const QPDFExc& warning) {
  return warning.getErrorCode() == qpdf_e_damaged_pdf;
}

// QPDFWriter's output, handed to a file that is written whole or not at all.
class AtomicFileSink final : public Pipeline {
 public:
  explicit AtomicFileSink(AtomicFile& file) : Pipeline("output file", nullptr), file_(file) {}
  void write(unsigned char const* data, size_t len) override { file_.Write(data, len); }
  void finish() override {}

 private:
  AtomicFile& file_;
};

// `failedBefore`: the count of failed allocations before the document was finished; one more
// (caught by whoever met it) and the file is not put in place.
void WriteAtomically(QPDF& pdf, const std::string& target, std::size_t failedBefore) {
  AtomicFile file(target);
  {
    AtomicFileSink sink(file);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&sink);
    writer.setStreamDataMode(qpdf_s_compress);
    writer.setObjectStreamMode(qpdf_o_preserve);
    writer.write();
  }
  if (AllocationWatch::FailedAllocations() != failedBefore) throw std::bad_alloc();
  file.Commit();
}

// Whether a file can be created at `path` (and an existing one replaced), checked by creating
// and removing a probe file in its folder; the file at `path` itself is not touched.
void CheckWritable(const std::string& path) {
  if (path.empty()) {
    throw PdfError(kErrOutputPath, "The output file name is empty", kReportFatal | kReportFile);
  }
  std::error_code error;
  if (fs::is_directory(path, error)) {
    throw PdfError(kErrOutputPath, "Cannot write " + Quoted(path) + ": it is a folder",
                   kReportFatal | kReportFile);
  }
  const std::string folder = FolderOf(path);
  if (!fs::is_directory(folder, error)) {
    throw PdfError(
        kErrOutputPath,
        "Cannot write " + Quoted(path) + ": the folder " + Quoted(folder) + " does not exist",
        kReportFatal | kReportFile);
  }
  if (fs::exists(path, error) && ::access(path.c_str(), W_OK) != 0) {
    throw PdfError(kErrOutputPath, "Cannot write " + Quoted(path) + ": " + ErrnoText(errno),
                   kReportFatal | kReportFile);
  }
  try {
    ProbeWritable(path);
  } catch (const FileWriteError& e) {
    throw PdfError(kErrOutputPath, e.what(), kReportFatal | kReportFile);
  }
}

}  // namespace

// ---- Document lifetime --------------------------------------------------------------------

void Instance::ReplaceDocument(std::shared_ptr<QPDF> pdf) {
  CloseDocument();
  document_ = std::make_unique<OpenDocument>(std::move(pdf), Errors());
}

void Instance::CloseDocument() {
  // Open contents use the document's fonts and colours: release them first.
  CloseAllContent();
  retiredContent_.clear();
  document_.reset();
  outputPath_.clear();
}

bool Instance::DocumentIsEmpty() {
  return QPDFPageDocumentHelper(document_->Pdf()).getAllPages().empty();
}

int32_t Instance::CreateNewPDF(const std::string& outputPath) {
  outOfMemory_ = false;
  auto pdf = QPDF::create();
  pdf->setSuppressWarnings(true);
  pdf->emptyPDF();
  ReplaceDocument(std::move(pdf));
  if (!outputPath.empty()) {
    CheckWritable(outputPath);
    outputPath_ = outputPath;
  }
  return 1;
}

int32_t Instance::PageCount() {
  RequireDocument();
  const size_t count = QPDFPageDocumentHelper(document_->Pdf()).getAllPages().size();
  return static_cast<int32_t>(std::min<size_t>(count, std::numeric_limits<int32_t>::max()));
}

// ---- Import -------------------------------------------------------------------------------

int32_t Instance::SetImportFlags(uint32_t /*flags*/) { return 1; }

void Instance::ReportQpdfWarnings(const std::vector<QPDFExc>& warnings, const std::string& path) {
  size_t reported = 0;
  for (const QPDFExc& warning : warnings) {
    if (reported == kMaxReportedWarnings) {
      Report(kErrRepaired,
             "The file " + Quoted(path) + " needed " + std::to_string(warnings.size() - reported) +
                 " more repairs",
             kReportWarning | kReportNotice);
      return;
    }
    Report(kErrRepaired, "Repaired " + Quoted(path) + ": " + warning.what(),
           kReportWarning | kReportNotice);
    ++reported;
  }
}

int32_t Instance::OpenImportFile(const std::string& path, int32_t /*mode*/,
                                 const std::string& password) {
  CloseImportFile();
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    throw PdfError(kErrOpenImport, "Cannot open " + Quoted(path) + ": no such file",
                   kReportFatal | kReportFile);
  }
  auto pdf = QPDF::create();
  pdf->setSuppressWarnings(true);
  // The whole open, QPDF's parse and the check that every page reads, runs on the budget.
  auto source = std::make_shared<DeadlineSource>(std::make_shared<FileInputSource>(path.c_str()),
                                                 openBudget_);
  try {
    try {
      pdf->processInputSource(source, password.empty() ? nullptr : password.c_str());
    } catch (const QPDFExc& e) {
      if (e.getErrorCode() == qpdf_e_password) {
        throw PdfError(kErrPassword,
                       "The file " + Quoted(path) + " is encrypted and needs a password",
                       kReportFatal | kReportFile);
      }
      throw PdfError(kErrOpenImport, "Cannot read " + Quoted(path) + " as a PDF file: " + e.what(),
                     kReportFatal | kReportFile);
    }
    ValidateImport(*pdf, path);
  } catch (const TimeBudgetSpent&) {
    throw PdfError(
        kErrDamaged,
        "Cannot read " + Quoted(path) + ": the PDF is too damaged to read in reasonable time",
        kReportFatal | kReportFile);
  }
  source->Disarm();
  importFile_ = std::move(pdf);
  importPath_ = path;
  return 0;
}

// A file is taken as far as QPDF can read it, as viewers take it: what it repairs (duplicated
// keys, a stream without its length, a file cut after its last object) is reported as notices.
// Refused is only what can't be read whole: no pages, or a repaired page tree that lost pages
// (a page whose content can't be decoded is refused when it is opened). A repaired file is read
// through once now, so the rest of its repairs show here rather than half way through a run, and
// whatever QPDF can't read at all refuses it.
void Instance::ValidateImport(QPDF& pdf, const std::string& path) {
  auto refuse = [&](const std::string& why) {
    throw PdfError(kErrDamaged, "The file " + Quoted(path) + " is damaged: " + why,
                   kReportFatal | kReportFile);
  };
  try {
    CheckHasPages(pdf, path);
  } catch (const PdfError&) {
    throw;
  } catch (const std::exception& e) {
    refuse(e.what());
  }
  std::vector<QPDFExc> warnings = pdf.getWarnings();
  if (warnings.empty()) return;

  const bool repairedStructure = std::any_of(warnings.begin(), warnings.end(), IsDamageWarning);
  if (repairedStructure) {
    if (const std::string lost = LostPages(pdf); !lost.empty()) refuse(lost);
  }
  try {
    ReadEverything(pdf);
  } catch (const std::exception& e) {
    refuse(e.what());
  }
  for (QPDFExc& warning : pdf.getWarnings()) warnings.push_back(std::move(warning));
  if (repairedStructure && !EndsWithEofMarker(path)) {
    Report(kErrRepaired, "The file " + Quoted(path) + " is cut short; it is read as far as it goes",
           kReportWarning | kReportNotice);
  }
  ReportQpdfWarnings(warnings, path);
}

int32_t Instance::ImportPDFFile(int32_t destPage, double scaleX, double scaleY) {
  RequireDocument();
  if (!importFile_) throw PdfError(kErrImport, "No import file is open", kReportFatal);
  if (scaleX != 1.0 || scaleY != 1.0) {
    throw PdfError(kErrUnsupported, "Importing pages with a scale other than 1 is not supported",
                   kReportFatal);
  }
  if (destPage < 1) destPage = 1;
  const int32_t imported =
      static_cast<int32_t>(QPDFPageDocumentHelper(*importFile_).getAllPages().size());

  // Taking the imported document as the document itself keeps everything it has: outlines,
  // named destinations, links, metadata, page labels, forms, attachments, structure.
  if (destPage == 1 && DocumentIsEmpty()) {
    const std::string outputPath = outputPath_;  // an output named at creation stays named
    ReplaceDocument(importFile_);
    outputPath_ = outputPath;
    return imported;
  }
  CopyImportedPages(destPage);
  return imported;
}

// Pages added to a document that already has pages: the pages (with their annotations and
// resources) are copied, inserted before page `destPage` or appended after the last one.
void Instance::CopyImportedPages(int32_t destPage) {
  CloseAllContent();
  QPDFPageDocumentHelper target(document_->Pdf());
  std::vector<QPDFPageObjectHelper> existing = target.getAllPages();
  std::vector<QPDFPageObjectHelper> source = QPDFPageDocumentHelper(*importFile_).getAllPages();
  const size_t insertAt = static_cast<size_t>(destPage - 1);
  for (QPDFPageObjectHelper& page : source) {
    QPDFObjectHandle copy = document_->Pdf().copyForeignObject(page.getObjectHandle());
    if (insertAt < existing.size()) {
      document_->Pdf().addPageAt(copy, true, existing[insertAt].getObjectHandle());
    } else {
      document_->Pdf().addPage(copy, false);
    }
  }
  // New pages number their annotations among the others.
  DocumentState<AnnotationIndex>().Forget();
}

int32_t Instance::CloseImportFile() {
  importFile_.reset();
  importPath_.clear();
  return 1;
}

// ---- Content open for editing ---------------------------------------------------------------

// Records handed out by a closed editor may still point into its memory until the caller
// refills them, so closed editors are kept until the next page is opened.
void Instance::PopContent(bool store) {
  OpenContentEntry entry = std::move(contentStack_.back());
  contentStack_.pop_back();
  bool stored = true;
  if (store) stored = entry.editor->Flush();
  retiredContent_.push_back(std::move(entry.editor));
  if (!stored) {
    throw PdfError(kErrWrite, "The edited content could not be stored", kReportFatal);
  }
}

bool Instance::StoreAndCloseAllContent() {
  bool allStored = true;
  while (!contentStack_.empty()) {
    try {
      PopContent(true);
    } catch (const PdfError& e) {
      Report(e.code(), e.what(), e.type());
      allStored = false;
    }
  }
  return allStored;
}

void Instance::CloseAllContent() {
  while (!contentStack_.empty()) {
    retiredContent_.push_back(std::move(contentStack_.back().editor));
    contentStack_.pop_back();
  }
}

int32_t Instance::EditPage(int32_t pageNumber) {
  RequireDocument();
  StoreAndCloseAllContent();
  retiredContent_.clear();
  // QPDF's own page list, built once: no QPDFPageObjectHelper per page at every opening.
  const std::vector<QPDFObjectHandle>& pages = document_->Pdf().getAllPages();
  if (pageNumber < 1 || static_cast<size_t>(pageNumber) > pages.size()) {
    throw PdfError(kErrRange,
                   "Page " + std::to_string(pageNumber) + " is out of range (the document has " +
                       std::to_string(pages.size()) + " pages)",
                   kReportValue);
  }
  OpenForEditing(pages[static_cast<size_t>(pageNumber - 1)], false);
  // Edits could only be stored over data that was never read: the page stays as it is.
  if (const std::string why = contentStack_.back().editor->Undecodable(); !why.empty()) {
    CloseAllContent();
    throw PdfError(
        kErrDamaged,
        "Page " + std::to_string(pageNumber) + " is damaged and is left as it is: " + why,
        kReportFatal | kReportFile);
  }
  return 1;
}

int32_t Instance::EndPage() {
  if (contentStack_.empty()) return 0;
  return StoreAndCloseAllContent() ? 1 : 0;
}

void Instance::OpenForEditing(QPDFObjectHandle owner, bool isTemplate) {
  OpenContentEntry entry;
  entry.owner = owner;
  entry.isTemplate = isTemplate;
  entry.editor =
      std::make_unique<content::TextContent>(document_->Pdf(), owner, Fonts(), Colors(), Errors(),
                                             &DocumentState<content::ContentCache>());
  contentStack_.push_back(std::move(entry));
}

int32_t Instance::GetTemplCount() {
  const size_t count = RequireOpenContent().UsedTemplates().size();
  return static_cast<int32_t>(std::min<size_t>(count, std::numeric_limits<int32_t>::max()));
}

int32_t Instance::EditTemplate(int32_t index) {
  std::vector<QPDFObjectHandle> used = RequireOpenContent().UsedTemplates();
  if (index < 0 || static_cast<size_t>(index) >= used.size()) {
    throw PdfError(kErrRange,
                   "Template index " + std::to_string(index) + " is out of range (" +
                       std::to_string(used.size()) + " templates)",
                   kReportValue);
  }
  OpenForEditing(used[static_cast<size_t>(index)], true);
  return 1;
}

// The template handle is the form XObject's object number; its generation is looked up.
int32_t Instance::EditTemplate2(int32_t handle) {
  RequireDocument();
  auto refuse = [&] {
    return PdfError(kErrRange,
                    "Template handle " + std::to_string(handle) + " is not a form XObject",
                    kReportValue);
  };
  if (handle <= 0) throw refuse();
  QPDFObjectHandle form = document_->Pdf().getObject(handle, 0);
  if (!IsFormXObject(form)) {
    form = QPDFObjectHandle();
    for (const auto& [objGen, entry] : document_->Pdf().getXRefTable()) {
      if (objGen.getObj() != handle) continue;
      QPDFObjectHandle candidate = document_->Pdf().getObject(objGen);
      if (IsFormXObject(candidate)) form = candidate;
    }
    if (!form.isInitialized()) throw refuse();
  }
  OpenForEditing(form, true);
  return 1;
}

int32_t Instance::GetTemplHandle() {
  if (contentStack_.empty() || !contentStack_.back().isTemplate) {
    throw PdfError(kErrNoContent, "No template is open", kReportFatal);
  }
  return contentStack_.back().owner.getObjectID();
}

int32_t Instance::EndTemplate() {
  if (contentStack_.empty() || !contentStack_.back().isTemplate) {
    throw PdfError(kErrNoContent, "No template is open", kReportFatal);
  }
  PopContent(true);
  return 1;
}

// ---- Text records ---------------------------------------------------------------------------

int32_t Instance::InitStack(content::TextRecord& record) {
  return RequireOpenContent().Restart(record) ? 1 : 0;
}

int32_t Instance::GetPageText(content::TextRecord& record) {
  return RequireOpenContent().Next(record) ? 1 : 0;
}

int32_t Instance::ReplacePageText(const std::string& newText, const content::TextRecord& record,
                                  int32_t fromPiece) {
  content::TextContent& editor = RequireOpenContent();
  if (!newText.empty()) {
    throw PdfError(kErrUnsupported,
                   "Only removal (an empty text) is supported; new text is written with "
                   "pdfWriteTextMatrixExW",
                   kReportFatal);
  }
  return editor.RemoveText(record, fromPiece) ? 1 : 0;
}

int32_t Instance::FlushPageContent() { return RequireOpenContent().Flush() ? 1 : 0; }

// ---- Links ----------------------------------------------------------------------------------

int32_t Instance::ChangeLinkAnnot(int32_t handle, const std::string& newTarget) {
  RequireDocument();
  std::optional<AnnotationRef> found =
      DocumentState<AnnotationIndex>().Find(document_->Pdf(), handle);
  if (!found) {
    throw PdfError(kErrRange, "Annotation handle " + std::to_string(handle) + " is out of range",
                   kReportValue);
  }
  if (!IsUriLink(found->annotation)) {
    throw PdfError(kErrNotLink,
                   "Annotation " + std::to_string(handle) + " (page " +
                       std::to_string(found->pageNumber) + ") is not a link with a URI action",
                   kReportValue);
  }
  SetLinkUri(found->annotation, newTarget);
  return 0;
}

// ---- Output ---------------------------------------------------------------------------------

namespace {

// A document built while memory ran out may lack what could not be made.
void RefuseIfOutOfMemory(const Instance& instance) {
  if (instance.RanOutOfMemory()) {
    throw PdfError(kErrOutOfMemory,
                   "The document is not written: memory ran out while it was being made",
                   kReportFatal);
  }
}

}  // namespace

int32_t Instance::OpenOutputFile(const std::string& path) {
  RequireDocument();
  RefuseIfOutOfMemory(*this);
  CheckWritable(path);
  outputPath_ = path;
  return 1;
}

int32_t Instance::CloseFile() {
  RequireDocument();
  if (outputPath_.empty()) {
    throw PdfError(kErrOutputPath, "No output file is open", kReportFatal | kReportFile);
  }
  RefuseIfOutOfMemory(*this);
  const std::size_t failedBefore = AllocationWatch::FailedAllocations();
  if (!StoreAndCloseAllContent()) {
    throw PdfError(kErrWrite, "The document was not written: edited content could not be stored",
                   kReportFatal);
  }
  try {
    // Fonts of written text are subset only now, when every glyph they must hold is known.
    document_->RunBeforeWrite(Errors());
    WriteAtomically(document_->Pdf(), outputPath_, failedBefore);
  } catch (const PdfError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const FileWriteError& e) {
    throw PdfError(kErrWrite, std::string(e.what()) + "; the previous file is unchanged",
                   kReportFatal | kReportFile);
  } catch (const std::exception& e) {
    throw PdfError(
        kErrWrite,
        "Writing " + Quoted(outputPath_) + " failed; the previous file is unchanged: " + e.what(),
        kReportFatal | kReportFile);
  }
  CloseDocument();
  return 1;
}

}  // namespace pdfcore
