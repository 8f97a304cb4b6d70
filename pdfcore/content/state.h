// Graphics and text state of the content interpreter, and the small helpers around it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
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

// The components of a colour. Every record carries two colours and every q saves them: gray, RGB
// and CMYK (up to four) are kept inline, so copying a state allocates nothing; more (a DeviceN
// colour) go to the heap.
class ColorComponents {
 public:
  ColorComponents() = default;
  ColorComponents(std::initializer_list<double> values) { assign(values.begin(), values.end()); }
  ColorComponents(const std::vector<double>& values) {  // NOLINT: a vector converts as it reads
    assign(values.data(), values.data() + values.size());
  }

  void assign(const double* first, const double* last) {
    const auto count = static_cast<size_t>(last - first);
    if (count <= kInline) {
      heap_.clear();
      std::copy(first, last, inline_.begin());
    } else {
      heap_.assign(first, last);
    }
    size_ = count;
  }
  const double* begin() const { return size_ <= kInline ? inline_.data() : heap_.data(); }
  const double* end() const { return begin() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  double operator[](size_t i) const { return begin()[i]; }
  // Heap bytes the components hold, in doubles.
  size_t capacity() const { return heap_.capacity(); }
  std::vector<double> ToVector() const { return std::vector<double>(begin(), end()); }
  bool operator==(const ColorComponents& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
  }

 private:
  static constexpr size_t kInline = 4;
  std::array<double, kInline> inline_{};
  std::vector<double> heap_;
  size_t size_ = 0;
};

// A colour as set by the content: its space token and exact components.
struct ColorValue {
  int32_t space = kDeviceGray;
  ColorComponents components{0.0};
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
