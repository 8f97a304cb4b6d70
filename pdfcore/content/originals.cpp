#include "content/originals.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "content/lexer.h"
#include "content/state.h"

namespace pdfcore::content {

namespace {

constexpr std::string_view kTag = "CorvellaOriginal";

// Text written back starts where the producer's did to within a few thousandths of a point.
constexpr double kPlaceTolerance = 0.05;

std::array<double, 2> DevicePoint(const TextShow& show, double x) {
  const Matrix m = Concat(Translated(show.textMatrix, x, 0), show.state.ctm);
  return {m.e, m.f};
}

// A literal string: shorter than hexadecimal for operators, which are mostly ASCII.
void AppendLiteralString(std::string_view bytes, std::string& out) {
  out += '(';
  for (size_t at = 0; at < bytes.size();) {
    const size_t special = std::min(bytes.find_first_of("()\\\r", at), bytes.size());
    out.append(bytes, at, special - at);
    if (special == bytes.size()) break;
    out += '\\';
    out += bytes[special] == '\r' ? 'r' : bytes[special];
    at = special + 1;
  }
  out += ')';
}

bool IsSpace(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == 0xA0;
}

bool IsTextShowing(const std::string& op) {
  return op == "Tj" || op == "TJ" || op == "'" || op == "\"";
}

// Whether `bytes` are the operands of one text-showing operator followed by it, and nothing else.
bool IsOneTextOperator(std::string_view bytes) {
  Lexer lexer(bytes);
  Token token = lexer.Next();
  while (token.type != TokenType::kEnd && token.type != TokenType::kOperator) {
    if (token.type == TokenType::kJunk || !token.complete) return false;
    token = lexer.Next();
  }
  if (token.type != TokenType::kOperator || !IsTextShowing(token.text)) return false;
  return lexer.Next().type == TokenType::kEnd;
}

// Reads the tokens after the tag name as OriginalOpening writes them; false on anything else.
bool ReadOpening(Lexer& lexer, std::string& original) {
  Token token = lexer.Next();
  if (token.type != TokenType::kDictOpen) return false;
  token = lexer.Next();
  if (token.type != TokenType::kName || token.text != "Op") return false;
  Token op = lexer.Next();
  if (op.type != TokenType::kString || lexer.Next().type != TokenType::kDictClose) return false;
  token = lexer.Next();
  if (token.type != TokenType::kOperator || token.text != "BDC") return false;
  if (!IsOneTextOperator(op.text)) return false;
  original = std::move(op.text);
  return true;
}

}  // namespace

void AddShown(const TextShow& show, ShownText& shown) {
  double x = 0;
  for (const ShownPiece& piece : show.pieces) {
    x -= piece.advance;
    // Word spaces are compared by where the glyphs around them stand: a producer may show them
    // as glyphs (some as tabs) where text written again moves the pen instead.
    bool inked = false;
    for (char16_t unit : piece.text) {
      if (IsSpace(unit)) continue;
      shown.text += unit;
      inked = true;
    }
    if (inked) {
      if (!shown.any) shown.start = DevicePoint(show, x);
      shown.any = true;
    }
    x += piece.width;
  }
}

std::string OriginalOpening(std::string_view original) {
  std::string out;
  out.reserve(32 + kTag.size() + original.size());
  out += '/';
  out += kTag;
  out += " <</Op ";
  AppendLiteralString(original, out);
  out += ">> BDC\n";
  return out;
}

std::string OriginalClosing() { return "\nEMC\n"; }

std::vector<MarkedOriginal> FindOriginals(std::string_view data) {
  std::vector<MarkedOriginal> found;
  // One reading from the first place the tag stands at: content before it holds no original.
  const size_t first = data.find(kTag);
  if (first == std::string_view::npos || first == 0) return found;
  const size_t base = first - 1;
  Lexer lexer(data.substr(base));
  std::optional<MarkedOriginal> open;
  size_t depth = 0;  // marked content opened inside the open original
  // What is written in a record's place leaves the graphics state and the text object as it found
  // them; a sequence that doesn't could not be swapped for one text operator.
  long saves = 0;
  long textObjects = 0;
  bool balanced = true;
  for (Token token = lexer.Next(); token.type != TokenType::kEnd; token = lexer.Next()) {
    if (token.type == TokenType::kOperator) {
      const std::string& op = token.text;
      if (op == "ID") {
        lexer.SkipInlineImageData(std::string_view::npos);
      } else if (!open) {
        continue;
      } else if (op == "q" || op == "Q") {
        saves += op == "q" ? 1 : -1;
        balanced = balanced && saves >= 0;
      } else if (op == "BT" || op == "ET") {
        textObjects += op == "BT" ? 1 : -1;
      } else if (op == "BDC" || op == "BMC") {
        ++depth;
      } else if (op == "EMC" && depth-- == 0) {
        open->end = base + token.end;
        if (balanced && saves == 0 && textObjects == 0) found.push_back(std::move(*open));
        open.reset();
      }
      continue;
    }
    if (open || token.type != TokenType::kName || token.text != kTag) continue;
    MarkedOriginal marked;
    marked.begin = base + token.begin;
    if (!ReadOpening(lexer, marked.original)) continue;
    open = std::move(marked);
    depth = 0;
    saves = 0;
    textObjects = 0;
    balanced = true;
  }
  return found;
}

bool ShowsAsOriginal(const ShownText& shown, const ShownText& original, bool placeKnown) {
  if (!shown.any || !original.any || shown.text != original.text) return false;
  return placeKnown || (std::fabs(shown.start[0] - original.start[0]) <= kPlaceTolerance &&
                        std::fabs(shown.start[1] - original.start[1]) <= kPlaceTolerance);
}

}  // namespace pdfcore::content
