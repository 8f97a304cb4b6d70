/*
 * Builds the content-stream operators that show a PlacedText. TextStateOperators writes only what
 * differs from a running state the caller keeps, and moves that state on, so a run of texts
 * repeats no operator. StandaloneOperators starts that state at PDF's initial values and wraps the
 * text in q/Q so nothing leaks into the content around it.
 */
#include "base/text_state.h"

#include "base/number_format.h"

namespace pdfcore {

std::string TextStateOperators(double& charSpacing, double& wordSpacing, double& horizontalScale,
                               int32_t& renderMode, const PlacedText& text) {
  std::string out;
  if (text.charSpacing != charSpacing) out += FormatNumber(text.charSpacing) + " Tc\n";
  if (text.wordSpacing != wordSpacing) out += FormatNumber(text.wordSpacing) + " Tw\n";
  if (text.horizontalScale != horizontalScale) {
    // Tz takes a percentage, while the state keeps a factor: 0.9 is written "90 Tz".
    out += FormatNumber(text.horizontalScale * 100) + " Tz\n";
  }
  if (text.renderMode != renderMode) out += std::to_string(text.renderMode) + " Tr\n";
  charSpacing = text.charSpacing;
  wordSpacing = text.wordSpacing;
  horizontalScale = text.horizontalScale;
  renderMode = text.renderMode;
  return out;
}

std::string StandaloneOperators(const PlacedText& text) {
  std::string out = "q\n" + text.fillColor + text.strokeColor + "BT\n";
  // These are PDF's initial text state values (Tc 0, Tw 0, Tz 100, Tr 0), so only the values that
  // differ from them are written.
  double charSpacing = 0, wordSpacing = 0, horizontalScale = 1;
  int32_t renderMode = 0;
  out += TextStateOperators(charSpacing, wordSpacing, horizontalScale, renderMode, text);
  out += MatrixOperands(text.matrix) + " Tm\n";
  out += text.fontName + " " + FormatNumber(text.fontSize) + " Tf\n";
  out += HexString(text.bytes) + " Tj\nET\nQ\n";
  return out;
}

}  // namespace pdfcore
