/*
 * Writes numbers with std::to_chars and reads them with std::from_chars, neither of which looks at
 * the locale. FormatNumber is the base that MatrixOperands and the text writers build on.
 * NumberValue sends QPDF real objects through ParsePdfNumber instead of QPDF's own conversion.
 */
#include "base/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace pdfcore {

std::string FormatNumber(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  // Clamping comes before the whole-number cast, so the value always fits a long long: 1e12 is far
  // inside its range.
  value = std::clamp(value, -kLargestWrittenNumber, kLargestWrittenNumber);
  decimals = std::clamp(decimals, 0, 12);
  char buffer[64];
  // -0.0 also takes this branch: it casts to 0 and is written "0".
  if (value == std::trunc(value)) {
    // Whole numbers (most matrix entries) are their digits: no decimal rounding to do.
    const auto whole = static_cast<long long>(value);
    auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), whole);
    if (error == std::errc()) return std::string(buffer, end);
  }
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  // Zeros are stripped only after a point, so whole results such as "100" keep theirs. 1.25 with 6
  // decimals gives "1.250000" and then "1.25". 1e-7 gives "0.000000", then "0.", then "0".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A tiny negative value rounds to "-0.000000", which the stripping above turns into "-0".
  if (text == "-0") text = "0";
  return text;
}

std::string MatrixOperands(const Matrix& m) {
  std::string operands;
  operands.reserve(64);
  for (const double value : {m.a, m.b, m.c, m.d, m.e, m.f}) {
    if (!operands.empty()) operands += ' ';
    operands += FormatNumber(value);
  }
  return operands;
}

std::string HexString(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The buffer is filled with '>' from the start, so its last character is already the closing
  // bracket; the loop fills only the digits between.
  std::string out(bytes.size() * 2 + 2, '>');
  out[0] = '<';
  std::size_t at = 1;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    out[at++] = kDigits[byte >> 4];
    out[at++] = kDigits[byte & 0xF];
  }
  return out;
}

bool ParsePdfNumber(std::string_view text, double& value) {
  size_t i = 0;
  bool negative = false;
  // Producers sometimes write doubled signs ("--5"); readers take the last one.
  while (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-' ? !negative : negative;
    ++i;
  }
  bool digits = false;
  bool point = false;
  const size_t start = i;
  // Only digits and at most one point are allowed: "1e5", "1.2.3" and "12abc" all fail.
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A sign or point alone, such as "-" or ".", has no digits and fails.
  if (!digits) return false;
  // Exact decimal conversion, so colour components come back as written.
  double result = 0;
  auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), result,
                                      std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size()) {
    if (error != std::errc::result_out_of_range) return false;
    result = 0;  // digits beyond what a double holds
  }
  if (!std::isfinite(result)) return false;
  value = negative ? -result : result;
  return true;
}

std::optional<double> NumberValue(QPDFObjectHandle object) {
  // Integers convert directly; only reals go through the text.
  if (object.isInteger()) return static_cast<double>(object.getIntValue());
  if (!object.isReal()) return std::nullopt;
  // Not getNumericValue(): it converts with atof, which reads "0.5" as 0 under a comma locale.
  double value = 0;
  if (!ParsePdfNumber(object.getRealValue(), value)) return std::nullopt;
  return value;
}

}  // namespace pdfcore
