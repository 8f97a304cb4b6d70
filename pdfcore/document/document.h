// One instance of the core library (the instance handle of the C exports): the error callback,
// the document being built, the PDF being imported, the content open for editing and the
// output file.
//
// The exports are thin: each resolves its instance with InstanceFromHandle() and runs inside
// GuardedCall(), which turns every exception into an error report and a failure result, so
// that no C++ exception ever crosses the C boundary.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/color_table.h"
#include "base/errors.h"
#include "content/text_content.h"
#include "document/open_document.h"
#include "fonts/font_cache.h"
#include "textout/text_output.h"

namespace pdfcore {

// Error codes passed to the error callback (the message says what happened; the type flags
// say how bad it is).
enum ErrorCode : int32_t {
  kErrInternal = -1,      // an unexpected exception inside an operation
  kErrNoDocument = -2,    // an operation that needs a document, without one
  kErrNoContent = -3,     // an editing operation without a page or template open
  kErrOpenImport = -4,    // the import file can't be read as a PDF
  kErrPassword = -5,      // the import file is encrypted and the password doesn't open it
  kErrDamaged = -6,       // the import file is damaged beyond a safe repair
  kErrImport = -7,        // importing pages failed
  kErrRange = -8,         // a page number, index or handle out of range
  kErrOutputPath = -9,    // the output file can't be written at that path
  kErrWrite = -10,        // writing the output failed; the previous file is left as it was
  kErrNotLink = -11,      // an annotation handle that is not a link with a URI action
  kErrUnsupported = -12,  // a request the library doesn't carry out
  kErrRepaired = -13,     // a notice or warning: the import file needed repairs
  kErrArgument = -14,     // a null or malformed argument
  kErrOutOfMemory = -15,  // memory ran out; the instance writes nothing more
};

// Counts the allocations that fail on this thread while a watch is alive, whoever catches the
// std::bad_alloc that follows. Code that reads damaged input as far as it goes (a stream, a
// font) catches exceptions; a lack of memory caught there must still end the run, or a page
// would be written without the text that could not be read.
class AllocationWatch {
 public:
  AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  ~AllocationWatch();

  bool Failed() const { return FailedAllocations() != start_; }
  // Failed allocations of this thread under any watch so far.
  static std::size_t FailedAllocations();

 private:
  std::size_t start_;
  std::new_handler previous_;
};

class Instance;

// The live instance behind a handle of the C interface; null for a null handle, a deleted
// instance or any pointer that is not an instance.
Instance* InstanceFromHandle(void* handle);

// Thrown inside operations; GuardedCall() reports it with its code.
class PdfError : public std::runtime_error {
 public:
  PdfError(int32_t code, const std::string& message, int32_t type = kReportFatal)
      : std::runtime_error(message), code_(code), type_(type) {}
  int32_t code() const { return code_; }
  int32_t type() const { return type_; }

 private:
  int32_t code_;
  int32_t type_;
};

class Instance final : public ErrorSink {
 public:
  // Receives every report: its code, its message on one line, its ReportType flags.
  using ErrorCallback = std::function<void(int32_t code, const char* message, int32_t type)>;

  Instance();
  ~Instance() override;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // ---- Error reporting -------------------------------------------------------------------
  // Sends the error to the registered callback (nothing happens without one).
  void Report(int32_t code, const std::string& message, int32_t type) override;
  ErrorSink& Errors() { return *this; }
  void SetErrorCallback(ErrorCallback callback);
  // An allocation failed in an operation on the document: it may lack what could not be made,
  // so it is not written (OpenOutputFile and CloseFile fail) until a new one is created.
  void MarkOutOfMemory() { outOfMemory_ = true; }
  bool RanOutOfMemory() const { return outOfMemory_; }

  // ---- Accessors for the other parts of the library (text output, ...) -------------------
  // All of these throw PdfError (kErrNoDocument) when no document is open.
  bool HaveDocument() const { return document_ != nullptr; }
  QPDF& Document();
  FontCache& Fonts();
  ColorTable& Colors();
  // The content open for editing: the top of the stack (the page opened by EditPage, then
  // the templates opened on top of it); null when nothing is open.
  content::TextContent* OpenContent();
  // Like OpenContent(), but throws PdfError (kErrNoContent) when nothing is open.
  content::TextContent& RequireOpenContent();

  // State that other parts of the library keep per document (what it remembers of its
  // contents, its annotation handles). Created on first use with T's default constructor;
  // dropped whenever the document is replaced or closed.
  template <class T>
  T& DocumentState() {
    RequireDocument();
    return document_->State<T>();
  }

  // The document's text output (current font, colours and size, the fonts it embedded), made on
  // first use; the fonts it wrote with are subset right before the document is written.
  TextOutput& TextOut();

  // ---- Document operations (the exports call these) --------------------------------------
  // Return values follow the C interface: 1 / non-negative success, 0 / negative failure.
  int32_t CreateNewPDF(const std::string& outputPath);
  // Import always keeps the whole document (see ImportPDFFile): no flag selects less.
  int32_t SetImportFlags(uint32_t flags);
  // Opening gives up, refusing the file, once it has taken longer than the open budget.
  int32_t OpenImportFile(const std::string& path, int32_t mode, const std::string& password);
  void SetOpenBudget(std::chrono::steady_clock::duration budget) { openBudget_ = budget; }
  int32_t ImportPDFFile(int32_t destPage, double scaleX, double scaleY);
  int32_t CloseImportFile();
  int32_t EditPage(int32_t pageNumber);
  int32_t EndPage();
  int32_t HaveOpenDoc() const { return HaveDocument() ? 1 : 0; }
  int32_t OpenOutputFile(const std::string& path);
  int32_t CloseFile();
  int32_t PageCount();

  // ---- Links ---------------------------------------------------------------------------------
  int32_t ChangeLinkAnnot(int32_t handle, const std::string& newTarget);

  // ---- Text records and templates of the open content ----------------------------------------
  int32_t InitStack(content::TextRecord& record);
  int32_t GetPageText(content::TextRecord& record);
  // Removes the text of `record` from piece `fromPiece` on (see TextContent::RemoveText).
  int32_t ReplacePageText(const std::string& newText, const content::TextRecord& record,
                          int32_t fromPiece);
  int32_t FlushPageContent();
  int32_t GetTemplCount();
  int32_t EditTemplate(int32_t index);
  int32_t EditTemplate2(int32_t handle);
  int32_t GetTemplHandle();
  int32_t EndTemplate();

 private:
  struct OpenContentEntry {
    std::unique_ptr<content::TextContent> editor;
    QPDFObjectHandle owner;  // page dictionary or form XObject
    bool isTemplate = false;
  };

  void RequireDocument() const;
  void ReplaceDocument(std::shared_ptr<QPDF> pdf);
  void CloseDocument();
  // Closes everything open for editing, storing pending edits; false when one failed.
  bool StoreAndCloseAllContent();
  // Closes everything open for editing, dropping pending edits.
  void CloseAllContent();
  void PopContent(bool store);
  void ValidateImport(QPDF& pdf, const std::string& path);
  void ReportQpdfWarnings(const std::vector<QPDFExc>& warnings, const std::string& path);
  void CopyImportedPages(int32_t destPage);
  bool DocumentIsEmpty();
  void OpenForEditing(QPDFObjectHandle owner, bool isTemplate);

  ErrorCallback errorCallback_;

  std::unique_ptr<OpenDocument> document_;
  std::vector<OpenContentEntry> contentStack_;
  std::vector<std::unique_ptr<content::TextContent>> retiredContent_;
  std::string outputPath_;
  bool outOfMemory_ = false;

  std::shared_ptr<QPDF> importFile_;
  std::string importPath_;
  // A real book opens in well under a second; a damaged file that keeps QPDF's recovery busy
  // longer than this is refused rather than holding the user.
  std::chrono::steady_clock::duration openBudget_ = std::chrono::seconds(6);
};

// Runs `body(instance)` for an export: a null or unknown handle gives `failure`; every
// exception is reported to the instance's callback and gives `failure`. So does an allocation
// that failed during the call, even one whose exception was caught inside; it also keeps the
// instance from writing its document (Instance::RanOutOfMemory).
void ReportException(Instance& instance, const char* operation, bool outOfMemory) noexcept;
void ReportOutOfMemory(Instance& instance, const char* operation) noexcept;

template <class Result, class Body>
Result GuardedCall(void* handle, Result failure, const char* operation, Body&& body) noexcept {
  Instance* instance = InstanceFromHandle(handle);
  if (instance == nullptr) return failure;
  AllocationWatch watch;
  try {
    Result result = std::forward<Body>(body)(*instance);
    if (!watch.Failed()) return result;
  } catch (...) {
    ReportException(*instance, operation, watch.Failed());
    return failure;
  }
  ReportOutOfMemory(*instance, operation);
  return failure;
}

}  // namespace pdfcore
