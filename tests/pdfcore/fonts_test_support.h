// Support for the font tests: font dictionaries made with QPDF, an error sink that keeps what
// it was told, and decoding to plain text.
#pragma once

#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "TestSupport.h"
#include "base/errors.h"
#include "fonts/pdf_font.h"

namespace pdfcore::fonttest {

struct RecordingSink final : ErrorSink {
  struct Entry {
    int32_t code;
    std::string message;
    int32_t type;
  };
  std::vector<Entry> entries;
  void Report(int32_t code, const std::string& message, int32_t type) override {
    entries.push_back({code, message, type});
  }
  bool AllFontWarnings() const {
    for (const auto& e : entries) {
      if ((e.type & (pdfcore::kReportFont | pdfcore::kReportWarning)) !=
          (pdfcore::kReportFont | pdfcore::kReportWarning))
        return false;
    }
    return true;
  }
};

// A document to hang test objects on.
struct TestDocument {
  QPDF pdf;
  TestDocument() { pdf.emptyPDF(); }

  // Parses a dictionary written in PDF syntax; "N 0 R" refer to objects made before.
  QPDFObjectHandle Object(const std::string& text) {
    return pdf.makeIndirectObject(QPDFObjectHandle::parse(&pdf, text));
  }

  QPDFObjectHandle Stream(const std::string& data, const std::string& dict = "<< >>") {
    auto stream = QPDFObjectHandle::newStream(&pdf, data);
    auto extra = QPDFObjectHandle::parse(&pdf, dict);
    for (const auto& key : extra.getKeys()) stream.getDict().replaceKey(key, extra.getKey(key));
    return pdf.makeIndirectObject(stream);
  }

  // "N 0 R" of an object, for use in Object().
  static std::string Ref(QPDFObjectHandle object) {
    return std::to_string(object.getObjectID()) + " 0 R";
  }
};

inline std::u16string DecodeText(const PdfFont& font, std::string_view bytes) {
  std::vector<DecodedGlyph> glyphs;
  font.Decode(bytes, glyphs);
  std::u16string text;
  for (const auto& glyph : glyphs) text += glyph.unicode;
  return text;
}

inline std::vector<DecodedGlyph> DecodeGlyphs(const PdfFont& font, std::string_view bytes) {
  std::vector<DecodedGlyph> glyphs;
  font.Decode(bytes, glyphs);
  return glyphs;
}

using ::Utf8;

}  // namespace pdfcore::fonttest
