// The instance registry, error reporting and the accessors of Instance.
#include "document/document.h"

#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>

#include <qpdf/QPDFExc.hh>

namespace pdfcore {

namespace {

// Handles come from C callers; only pointers of live instances are accepted, so a stale or
// foreign pointer is refused instead of being dereferenced.
struct Registry {
  std::mutex mutex;
  std::unordered_set<const Instance*> live;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The callback prints one line per message; keep every message on one line.
std::string OneLine(std::string message) {
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return message;
}

}  // namespace

Instance* InstanceFromHandle(void* handle) {
  if (handle == nullptr) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto* candidate = static_cast<const Instance*>(handle);
  return registry.live.count(candidate) != 0 ? static_cast<Instance*>(handle) : nullptr;
}

Instance::Instance() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.live.insert(this);
}

Instance::~Instance() {
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.live.erase(this);
  }
  // Nothing is written on deletion: edits that were never saved with CloseFile are dropped.
  errorCallback_ = nullptr;
  try {
    CloseDocument();
  } catch (...) {
  }
  importFile_.reset();
}

void Instance::Report(int32_t code, const std::string& message, int32_t type) {
  if (!errorCallback_) return;
  const std::string line = OneLine(message);
  errorCallback_(code, line.c_str(), type);
}

void Instance::SetErrorCallback(ErrorCallback callback) { errorCallback_ = std::move(callback); }

void Instance::RequireDocument() const {
  if (!document_) throw PdfError(kErrNoDocument, "No document is open", kReportFatal);
}

QPDF& Instance::Document() {
  RequireDocument();
  return document_->Pdf();
}

FontCache& Instance::Fonts() {
  RequireDocument();
  return document_->Fonts();
}

ColorTable& Instance::Colors() {
  RequireDocument();
  return document_->Colors();
}

TextOutput& Instance::TextOut() {
  RequireDocument();
  if (TextOutput* made = document_->FindState<TextOutput>()) return *made;
  TextOutput& output = document_->State<TextOutput>(document_->Pdf());
  document_->BeforeWrite([&output](ErrorSink& errors) { output.FinalizeFonts(errors); });
  return output;
}

content::TextContent* Instance::OpenContent() {
  return contentStack_.empty() ? nullptr : contentStack_.back().editor.get();
}

content::TextContent& Instance::RequireOpenContent() {
  content::TextContent* editor = OpenContent();
  if (editor == nullptr) {
    throw PdfError(kErrNoContent, "No page or template is open for editing", kReportFatal);
  }
  return *editor;
}

namespace {

thread_local std::size_t tFailedAllocations = 0;
thread_local std::new_handler tPreviousHandler = nullptr;
thread_local int tWatchDepth = 0;

// Called by operator new when it finds no memory, before it throws.
void CountFailedAllocation() {
  ++tFailedAllocations;
  if (tPreviousHandler != nullptr) {
    tPreviousHandler();  // may free memory and return, and operator new tries again
    return;
  }
  throw std::bad_alloc();
}

}  // namespace

AllocationWatch::AllocationWatch() : start_(tFailedAllocations), previous_(nullptr) {
  if (tWatchDepth++ == 0) {
    previous_ = std::set_new_handler(&CountFailedAllocation);
    // Another thread's watch may have installed the handler already; calling it from itself
    // would never end.
    if (previous_ == &CountFailedAllocation) previous_ = nullptr;
    tPreviousHandler = previous_;
  }
}

AllocationWatch::~AllocationWatch() {
  if (--tWatchDepth == 0) {
    std::set_new_handler(previous_);
    tPreviousHandler = nullptr;
  }
}

std::size_t AllocationWatch::FailedAllocations() { return tFailedAllocations; }

void ReportOutOfMemory(Instance& instance, const char* operation) noexcept {
  instance.MarkOutOfMemory();
  try {
    instance.Report(kErrOutOfMemory, std::string(operation) + ": Out of memory", kReportFatal);
  } catch (...) {
    // No memory for the message; the instance writes nothing more all the same.
  }
}

void ReportException(Instance& instance, const char* operation, bool outOfMemory) noexcept {
  if (outOfMemory) {
    ReportOutOfMemory(instance, operation);
    return;
  }
  try {
    const std::string prefix = std::string(operation) + ": ";
    try {
      throw;
    } catch (const std::bad_alloc&) {
      ReportOutOfMemory(instance, operation);
    } catch (const PdfError& e) {
      instance.Report(e.code(), prefix + e.what(), e.type());
    } catch (const QPDFExc& e) {
      instance.Report(kErrInternal, prefix + e.what(), kReportFatal | kReportFile);
    } catch (const std::exception& e) {
      instance.Report(kErrInternal, prefix + e.what(), kReportFatal);
    } catch (...) {
      instance.Report(kErrInternal, prefix + "Unknown error", kReportFatal);
    }
  } catch (...) {
    // Reporting itself failed (no memory for the message); the failure result remains.
  }
}

}  // namespace pdfcore
