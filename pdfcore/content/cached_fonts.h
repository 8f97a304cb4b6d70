// The fonts of a content from the document's font cache.
#pragma once

#include <memory>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/errors.h"
#include "content/state.h"
#include "fonts/font_cache.h"

namespace pdfcore::content {

// A font that can't be read is stood in for by Helvetica, so its text is still delivered with a
// best-effort width.
class CachedFonts final : public FontSource {
 public:
  CachedFonts(FontCache& cache, ErrorSink& errors) : cache_(cache), errors_(errors) {}

  PdfFont* Font(QPDFObjectHandle fontDict) override;
  PdfFont* Fallback() override;
  bool Substituted() const override { return substituted_; }

 private:
  FontCache& cache_;
  ErrorSink& errors_;
  std::shared_ptr<PdfFont> fallback_;
  bool substituted_ = false;
};

}  // namespace pdfcore::content
