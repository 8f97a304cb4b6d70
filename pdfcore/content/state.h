// Graphics and text state of the content interpreter, and the small helpers around it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/color_table.h"
#include "base/errors.h"
#include "base/matrix.h"
#include "base/text_state.h"

namespace pdfcore {
class PdfFont;
}

namespace pdfcore::content {

// `first` applied, then `second` (PDF's first × second).
Matrix Concat(const Matrix& first, const Matrix& second);
// The matrix moved by (tx, ty) in its own space: [1 0 0 1 tx ty] × m.
Matrix Translated(const Matrix& m, double tx, double ty);
// The inverse of `m`; false (and `out` untouched) when `m` is singular or not finite.
bool Inverted(const Matrix& m, Matrix& out);

// Where fonts come from: the document's font cache, or a stand-in in tests.
class FontSource {
 public:
  virtual ~FontSource() = default;
  // The font of a font dictionary; never null.
  virtual PdfFont* Font(QPDFObjectHandle fontDict) = 0;
  // A font for text whose font is missing, so the text is still delivered; never null.
  virtual PdfFont* Fallback() = 0;
  // True once a font could not be had and a stand-in was given in its place.
  virtual bool Substituted() const { return false; }
};

// Reports each kind of problem once per content, so junk repeated a million times costs one
// message and not a million.
class Reporter {
 public:
  explicit Reporter(ErrorSink& sink) : sink_(sink) {}
  void Once(const std::string& key, int32_t code, const std::string& message, int32_t type);
  ErrorSink& Sink() { return sink_; }

 private:
  ErrorSink& sink_;
  std::set<std::string> reported_;
};

// A colour as set by the content: its space token and exact components.
struct ColorValue {
  int32_t space = kDeviceGray;
  std::vector<double> components{0.0};
  std::string patternName;  // pattern colours: the pattern's resource name
  QPDFObjectHandle pattern;
  bool operator==(const ColorValue& other) const {
    return space == other.space && components == other.components &&
           patternName == other.patternName;
  }
};

// The text state is part of the graphics state, saved and restored by q/Q: the part that new
// text takes from a record (TextStateSnapshot), and the leading and rise, which only place it.
struct GraphicsState : TextStateSnapshot {
  Matrix ctm;
  ColorValue fill;
  ColorValue stroke;
  double leading = 0;  // TL
  double rise = 0;     // Ts
};

// Number of components of a colour space family, and the initial colour `cs` selects.
std::vector<double> InitialColor(const std::string& family, QPDFObjectHandle space);

}  // namespace pdfcore::content
