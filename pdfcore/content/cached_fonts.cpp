/*
 * Fonts come from the shared FontCache. A font whose loading throws is replaced by one Helvetica,
 * built on first need and kept, with a warning, and Substituted() reports true from then on.
 */
#include "content/cached_fonts.h"

#include <exception>
#include <string>

namespace pdfcore::content {

PdfFont* CachedFonts::Font(QPDFObjectHandle fontDict) {
  try {
    return cache_.Get(fontDict).get();
  } catch (const std::exception& e) {
    // Never reset: it stays true for the rest of this object's life.
    substituted_ = true;
    errors_.Report(0, std::string("Font unreadable, a fallback font is used: ") + e.what(),
                   kReportWarning | kReportFont);
    return Fallback();
  }
}

PdfFont* CachedFonts::Fallback() {
  if (!fallback_) {
    QPDFObjectHandle dict = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    fallback_ = cache_.Get(dict);
  }
  return fallback_.get();
}

}  // namespace pdfcore::content
