/*
 * Owns one document's QPDF object, fonts and per-document state, and runs its pre-write hooks in
 * order.
 */
#include "document/open_document.h"

namespace pdfcore {

OpenDocument::OpenDocument(std::shared_ptr<QPDF> pdf, ErrorSink& errors)
    : pdf_(std::move(pdf)), fonts_(errors) {}

OpenDocument::~OpenDocument() {
  // Hooks go first: a hook may hold a reference into the state.
  beforeWrite_.clear();
  state_.clear();
}

void OpenDocument::BeforeWrite(std::function<void(ErrorSink&)> hook) {
  beforeWrite_.push_back(std::move(hook));
}

void OpenDocument::RunBeforeWrite(ErrorSink& errors) {
  for (const auto& hook : beforeWrite_) hook(errors);
}

}  // namespace pdfcore
