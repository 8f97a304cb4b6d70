// The text state that written text takes from the text it stands for, a string of glyphs placed
// with it, and PDF's advance formula that the content interpreter and the text output both
// measure by.
#pragma once

#include <cstdint>
#include <string>

#include "base/matrix.h"

namespace pdfcore {

class PdfFont;

// The text state of the record delivered last, beyond what the record itself carries:
// what new text written "in the style of the record" needs.
struct TextStateSnapshot {
  PdfFont* font = nullptr;
  double fontSize = 0;
  double charSpacing = 0;      // Tc
  double wordSpacing = 0;      // Tw
  double horizontalScale = 1;  // Tz / 100
  int32_t renderMode = 0;      // Tr
};

// One string of glyphs written by the text output, with everything needed to show it: the
// content decides where its operators go.
struct PlacedText {
  Matrix matrix;               // maps its text space to the content's own space
  std::string fillColor;       // operators that set the fill colour
  std::string strokeColor;     // and the stroke colour
  double charSpacing = 0;      // Tc
  double wordSpacing = 0;      // Tw
  double horizontalScale = 1;  // Tz / 100
  int32_t renderMode = 0;      // Tr
  std::string fontName;        // resource name of the font, with its slash
  double fontSize = 0;
  std::string bytes;  // the string operand
  double width = 0;   // advance of the glyphs in text space
};

// The advance of one glyph in text space by PDF's formula: (w × Tfs + Tc + Tw) × Th, where
// `advance` is w, the glyph's advance for font size 1, and word spacing applies to the
// single-byte code 32 only. Text written for a record must measure as the record measured, so
// this is the one place the formula is written.
constexpr double GlyphAdvance(double advance, bool isWordSpace, double fontSize, double charSpacing,
                              double wordSpacing, double horizontalScale) {
  double displacement = advance * fontSize + charSpacing;
  if (isWordSpace) displacement += wordSpacing;
  return displacement * horizontalScale;
}

// Operators that show `text` on their own, from the content's initial graphics state.
std::string StandaloneOperators(const PlacedText& text);

// Text state operators that take the state from (charSpacing, wordSpacing, horizontalScale,
// renderMode) to what `text` is shown with, and update those to it.
std::string TextStateOperators(double& charSpacing, double& wordSpacing, double& horizontalScale,
                               int32_t& renderMode, const PlacedText& text);

}  // namespace pdfcore
