#include "content/originals.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/number_format.h"
#include "content/lexer.h"
#include "content/state.h"

namespace pdfcore::content {

namespace {

constexpr std::string_view kTag = "CorvellaOriginal";

// Places are written to a thousandth of a point; text written back lands within a few of them.
constexpr double kPlaceTolerance = 0.05;

std::array<double, 2> DevicePoint(const TextShow& show, double x) {
  const Matrix m = Concat(Translated(show.textMatrix, x, 0), show.state.ctm);
  return {m.e, m.f};
}

// Code units as UTF-8, each unit on its own (a lone surrogate too): the text only needs to come
// back as it went in.
void AppendUnitsAsUtf8(std::u16string_view text, std::string& out) {
  for (char16_t unit : text) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | (unit >> 6));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (unit >> 12));
      out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
}

std::u16string UnitsFromUtf8(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    if (i + length > bytes.size()) break;
    char32_t unit = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (size_t k = 1; k < length; ++k) {
      unit = (unit << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    text += static_cast<char16_t>(unit);
    i += length;
  }
  return text;
}

// A literal string: shorter than hexadecimal for operators and text, which are mostly ASCII.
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
bool ReadOpening(Lexer& lexer, OriginalRecord& original) {
  auto next = [&](TokenType type) {
    Token token = lexer.Next();
    return token.type == type ? std::optional<Token>(std::move(token)) : std::nullopt;
  };
  auto name = [&](std::string_view expected) {
    auto token = next(TokenType::kName);
    return token && token->text == expected;
  };
  if (!next(TokenType::kDictOpen) || !name("Op")) return false;
  auto op = next(TokenType::kString);
  if (!op || !name("Text")) return false;
  auto text = next(TokenType::kString);
  if (!text || !name("At") || !next(TokenType::kArrayOpen)) return false;
  std::array<double, 4> at{};
  for (double& value : at) {
    auto number = next(TokenType::kNumber);
    if (!number) return false;
    value = number->number;
  }
  if (!next(TokenType::kArrayClose) || !next(TokenType::kDictClose)) return false;
  auto bdc = next(TokenType::kOperator);
  if (!bdc || bdc->text != "BDC" || !IsOneTextOperator(op->text)) return false;
  original.operatorBytes = std::move(op->text);
  for (char16_t unit : UnitsFromUtf8(text->text)) {
    if (!IsSpace(unit)) original.shown.text += unit;
  }
  original.shown.any = !original.shown.text.empty();
  original.shown.start = {at[0], at[1]};
  original.shown.end = {at[2], at[3]};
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
      shown.end = DevicePoint(show, x + piece.width);
    }
    x += piece.width;
  }
}

std::string OriginalOpening(const OriginalRecord& original) {
  const ShownText& shown = original.shown;
  std::string text;
  AppendUnitsAsUtf8(shown.text, text);
  std::string out;
  out.reserve(64 + kTag.size() + original.operatorBytes.size() + text.size());
  out += '/';
  out += kTag;
  out += " <</Op ";
  AppendLiteralString(original.operatorBytes, out);
  out += " /Text ";
  AppendLiteralString(text, out);
  out += " /At [";
  for (double value : {shown.start[0], shown.start[1], shown.end[0], shown.end[1]}) {
    out += FormatNumber(value, 3);
    out += ' ';
  }
  out.back() = ']';
  out += ">> BDC\n";
  return out;
}

std::string OriginalClosing() { return "\nEMC\n"; }

bool MayHoldOriginals(std::string_view data) { return data.find(kTag) != std::string_view::npos; }

std::vector<MarkedOriginal> FindOriginals(std::string_view data) {
  std::vector<MarkedOriginal> found;
  // One reading from the first place the tag stands at: content before it holds no original.
  const size_t first = data.find(kTag);
  if (first == std::string_view::npos || first == 0) return found;
  const size_t base = first - 1;
  Lexer lexer(data.substr(base));
  std::optional<MarkedOriginal> open;
  size_t depth = 0;  // marked content opened inside the open original
  for (Token token = lexer.Next(); token.type != TokenType::kEnd; token = lexer.Next()) {
    if (token.type == TokenType::kOperator) {
      if (token.text == "ID") {
        lexer.SkipInlineImageData(std::string_view::npos);
      } else if (open && (token.text == "BDC" || token.text == "BMC")) {
        ++depth;
      } else if (open && token.text == "EMC" && depth-- == 0) {
        open->end = base + token.end;
        found.push_back(std::move(*open));
        open.reset();
        depth = 0;
      }
      continue;
    }
    if (open || token.type != TokenType::kName || token.text != kTag) continue;
    MarkedOriginal marked;
    marked.begin = base + token.begin;
    if (ReadOpening(lexer, marked.original)) open = std::move(marked);
  }
  return found;
}

bool ShowsAsOriginal(const ShownText& shown, const ShownText& original, bool placeKnown) {
  if (!shown.any || !original.any || shown.text != original.text) return false;
  return placeKnown || (std::fabs(shown.start[0] - original.start[0]) <= kPlaceTolerance &&
                        std::fabs(shown.start[1] - original.start[1]) <= kPlaceTolerance);
}

}  // namespace pdfcore::content
