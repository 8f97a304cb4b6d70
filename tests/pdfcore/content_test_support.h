// Helpers for the content interpreter tests: a stand-in font that reads widths straight from the
// font dictionary, documents built with QPDF, and copies of text records.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "content/state.h"
#include "content/text_content.h"
#include "fonts/pdf_font.h"

namespace content_test {

// Widths from /FirstChar + /Widths (simple fonts), /DW + /W (Type0, two-byte codes), scaled by
// /FontMatrix for Type3. Text: the code as a UTF-16 unit.
class StubFont final : public pdfcore::PdfFont {
 public:
  // Reads widths the way each font type stores them. When the handle is not a dictionary, every
  // default stays in place, which is how Fallback builds its font from a null handle: 500 units
  // per code, single-byte codes and a 0.001 scale.
  explicit StubFont(QPDFObjectHandle dict) {
    if (!dict.isDictionary()) return;
    // A missing or non-name /Subtype becomes empty and takes the simple-font path below.
    std::string subtype = dict.getKey("/Subtype").isName() ? dict.getKey("/Subtype").getName() : "";
    if (subtype == "/Type0") {
      twoByte_ = true;
      // Only the first descendant font is read. Its /DW replaces the 500-unit default for every
      // code that /W does not list.
      QPDFObjectHandle descendant = dict.getKey("/DescendantFonts").getArrayItem(0);
      if (descendant.getKey("/DW").isNumber())
        fallbackWidth_ = descendant.getKey("/DW").getNumericValue();
      QPDFObjectHandle w = descendant.getKey("/W");
      // /W is read as pairs of a start code and an array of widths, so the pair 10 [600 700] gives
      // code 10 a width of 600 and code 11 a width of 700. The bound i + 1 < size keeps a trailing
      // odd item from being read.
      for (int i = 0; w.isArray() && i + 1 < w.getArrayNItems(); i += 2) {
        int first = w.getArrayItem(i).getIntValueAsInt();
        QPDFObjectHandle list = w.getArrayItem(i + 1);
        for (int j = 0; list.isArray() && j < list.getArrayNItems(); ++j) {
          widths_[static_cast<unsigned>(first + j)] = list.getArrayItem(j).getNumericValue();
        }
      }
    } else {
      // Without an integer /FirstChar the widths start at code 0. For the test document's F1,
      // /FirstChar 32 and 95 entries fill codes 32 to 126.
      int first =
          dict.getKey("/FirstChar").isInteger() ? dict.getKey("/FirstChar").getIntValueAsInt() : 0;
      QPDFObjectHandle w = dict.getKey("/Widths");
      for (int j = 0; w.isArray() && j < w.getArrayNItems(); ++j) {
        widths_[static_cast<unsigned>(first + j)] = w.getArrayItem(j).getNumericValue();
      }
    }
    // Only the Type3 path changes the scale. With FontMatrix [0.01 0 0 0.01 0 0], a width of 50
    // advances 50 × 0.01 = 0.5, the same as a 500-unit width under the default 0.001. Only entries
    // 0 and 3 are copied; the others stay 0.
    if (subtype == "/Type3" && dict.getKey("/FontMatrix").isArray()) {
      unitScale_ = dict.getKey("/FontMatrix").getArrayItem(0).getNumericValue();
      matrix_[0] = unitScale_;
      matrix_[3] = dict.getKey("/FontMatrix").getArrayItem(3).getNumericValue();
    }
    info_.name = "Stub";
  }

  // Splits the bytes into one- or two-byte codes, high byte first for Type0, so bytes 0x00 0x41
  // give code 0x41. A two-byte font drops a trailing odd byte because i + step must stay within
  // the size. Each code is also its own text, one UTF-16 unit, and only the single-byte code 32
  // counts as a word space.
  void Decode(std::string_view bytes, std::vector<pdfcore::DecodedGlyph>& out) const override {
    size_t step = twoByte_ ? 2 : 1;
    for (size_t i = 0; i + step <= bytes.size(); i += step) {
      pdfcore::DecodedGlyph glyph;
      glyph.code = static_cast<unsigned char>(bytes[i]);
      if (twoByte_) glyph.code = glyph.code << 8 | static_cast<unsigned char>(bytes[i + 1]);
      glyph.codeLength = static_cast<uint8_t>(step);
      glyph.unicode = std::u16string(1, static_cast<char16_t>(glyph.code));
      // The advance is the width in glyph units times the scale: 250 × 0.001 = 0.25 for F1's
      // space, and 1000 × 0.001 = 1.0 for any F2 code.
      glyph.advance = Width(glyph.code) * unitScale_;
      glyph.isWordSpace = !twoByte_ && glyph.code == 32;
      out.push_back(glyph);
    }
  }
  // The space width uses code 32 even for a two-byte font, so F2, which has no /W, falls back to
  // /DW: 1000 × 0.001 = 1.0.
  double SpaceAdvance() const override { return Width(32) * unitScale_; }
  const pdfcore::FontInfo& Info() const override { return info_; }
  void FontMatrix(double m[6]) const override {
    for (int i = 0; i < 6; ++i) m[i] = matrix_[i];
  }
  // Refuses every encoding request and leaves the output string and widths untouched.
  bool Encode(std::u16string_view, std::string&, std::vector<double>*) const override {
    return false;
  }

 private:
  // Codes missing from the table get the default width: /DW for Type0, or 500 otherwise.
  double Width(uint32_t code) const {
    auto found = widths_.find(code);
    return found != widths_.end() ? found->second : fallbackWidth_;
  }
  std::map<uint32_t, double> widths_;
  double fallbackWidth_ = 500;
  double unitScale_ = 0.001;
  double matrix_[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool twoByte_ = false;
  pdfcore::FontInfo info_;
};

class StubFonts final : public pdfcore::content::FontSource {
 public:
  // Caches one StubFont per indirect object, so repeated lookups of F1 return the same pointer. A
  // direct dictionary gets a new negative key built from the current cache size. That key never
  // matches an earlier one, so each such call builds a new font.
  pdfcore::PdfFont* Font(QPDFObjectHandle dict) override {
    QPDFObjGen key =
        dict.isIndirect() ? dict.getObjGen() : QPDFObjGen(-1 - static_cast<int>(fonts_.size()), 0);
    auto& slot = fonts_[key];
    if (!slot) slot = std::make_unique<StubFont>(dict);
    return slot.get();
  }
  // Builds the fallback font once, on first use, and counts every call, so a test can check how
  // often the interpreter needed it.
  pdfcore::PdfFont* Fallback() override {
    if (!fallback_) fallback_ = std::make_unique<StubFont>(QPDFObjectHandle::newNull());
    ++fallbackUses;
    return fallback_.get();
  }
  int fallbackUses = 0;

 private:
  std::map<QPDFObjGen, std::unique_ptr<StubFont>> fonts_;
  std::unique_ptr<StubFont> fallback_;
};

class RecordingSink final : public pdfcore::ErrorSink {
 public:
  // Keeps only the message text. The two numeric arguments are dropped, so Has matches on wording
  // alone.
  void Report(int32_t, const std::string& message, int32_t) override {
    messages.push_back(message);
  }
  // True when any recorded message contains part as a substring.
  bool Has(const std::string& part) const {
    for (const auto& m : messages) {
      if (m.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> messages;
};

// Widths string for /Widths from 32 to 126: space 250, everything else 500.
inline std::string PlainWidths() {
  // Code 32 gets 250, and the loop adds 94 entries of 500 for codes 33 to 126. That makes 95
  // widths in all, matching /FirstChar 32 /LastChar 126.
  std::string widths = "[250";
  for (int c = 33; c <= 126; ++c) widths += " 500";
  return widths + "]";
}

// A one-page document with fonts F1 (Helvetica, explicit widths), F2 (Type0, 1000 units per
// glyph), F3 (Type3, FontMatrix 0.01, widths 50) and extra resources.
struct TestDocument {
  QPDF pdf;
  QPDFObjectHandle page;

  explicit TestDocument(const std::string& content, const std::string& extraResources = "") {
    pdf.emptyPDF();
    QPDFObjectHandle f1 = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
        "/FirstChar 32 /LastChar 126 /Widths " +
        PlainWidths() + " >>"));
    QPDFObjectHandle f2 = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Stub /Encoding /Identity-H "
        "/DescendantFonts [ << /Type /Font /Subtype /CIDFontType2 /BaseFont /Stub /DW 1000 "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >> ] >>"));
    // F3 lists its widths in its own units, 25 for the space and 50 for every other code. With the
    // 0.01 matrix they advance like F1's 250 and 500.
    QPDFObjectHandle f3 = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
        "/CharProcs << >> /Encoding << /Differences [] >> /FirstChar 32 /LastChar 126 /Widths [" +
        std::string("25") +
        [] {
          std::string s;
          for (int c = 33; c <= 126; ++c) s += " 50";
          return s;
        }() +
        "] >>"));
    // extraResources is spliced into a dictionary literal, so it must be a list of key and value
    // pairs. Any /Font key it holds is replaced by the three fonts below.
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< " + extraResources + " >>");
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", f1);
    fonts.replaceKey("/F2", f2);
    fonts.replaceKey("/F3", f3);
    resources.replaceKey("/Font", fonts);
    page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 600 400] >>"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    // The page handle is read back from the page tree after the page is added, so later edits go
    // through the handle the document lists as its first page.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    page = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();
  }

  // Returns the path it was given, so a call can be passed straight on.
  std::string Write(const std::string& path) {
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
    return path;
  }
};

// A copy of a text record that outlives the next call.
struct Piece {
  double advance = 0;
  std::u16string text;
  double width = 0;
};
struct Record {
  pdfcore::Matrix ctm;
  pdfcore::Matrix tm;
  double size = 0;
  int drawMode = 0;
  int32_t fillSpace = 0, strokeSpace = 0;
  uint32_t fill = 0, stroke = 0;
  std::vector<Piece> pieces;
  double textWidth = 0;
  void* font = nullptr;
  double spaceWidth = 0;

  std::u16string Text() const {
    std::u16string all;
    for (const auto& p : pieces) all += p.text;
    return all;
  }
};

// Copies every field, including each piece's text into an owned string, because the interpreter
// refills the same record on its next call. The font pointer is kept as the same pointer value the
// record had.
inline Record Copy(const pdfcore::content::TextRecord& record) {
  Record r;
  r.ctm = record.ctm;
  r.tm = record.tm;
  r.size = record.fontSize;
  r.drawMode = record.drawMode;
  r.fillSpace = record.fillColorSpace;
  r.strokeSpace = record.strokeColorSpace;
  r.fill = record.fillColor;
  r.stroke = record.strokeColor;
  for (const pdfcore::content::TextPiece& piece : record.pieces) {
    r.pieces.push_back(Piece{piece.advance, std::u16string(piece.text), piece.width});
  }
  r.textWidth = record.textWidth;
  r.font = record.font;
  r.spaceWidth = record.spaceWidth;
  return r;
}

// Collects every record of one pass. Restart must succeed first; then each Next fills the one
// reused record, which is copied before the next call overwrites it. A failed Restart yields an
// empty list.
template <typename Editor>
std::vector<Record> AllRecords(Editor& editor) {
  std::vector<Record> records;
  pdfcore::content::TextRecord stack;
  if (!editor.Restart(stack)) return records;
  while (editor.Next(stack)) records.push_back(Copy(stack));
  return records;
}

// Widens each char to one UTF-16 unit, which gives the matching text only for ASCII input.
inline std::u16string U(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Runs a command and returns its standard output.
inline std::string Run(const std::string& command) {
  // Reads the command's standard output in 4096-byte blocks until the stream ends. The exit status
  // from pclose is not returned, and a failed popen gives an empty string.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Creates the folder if needed and returns a path inside it; the file itself is not created.
inline std::string TempPath(const std::string& name) {
  // Per process, so test runs side by side never share a file.
  auto dir = std::filesystem::temp_directory_path() /
             ("corvella_content_tests_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

}  // namespace content_test
