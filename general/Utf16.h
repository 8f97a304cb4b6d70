// UTF-16, the text of the core library's interface (PDF_WCHAR): code points to code units and
// back. The engine, the command line and the core library all read and write that text; the
// surrogate arithmetic is written here once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf16 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
// What Unicode can encode: no surrogate, nothing above U+10FFFF.
constexpr bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && !IsSurrogate(c); }

// Whether text[at] and text[at + 1] are a surrogate pair.
constexpr bool IsPairAt(std::u16string_view text, std::size_t at) {
  return at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]);
}

// The code point that starts at `at`, and `at` moved past it. An unpaired surrogate is
// returned as it stands: the caller decides whether to keep, replace or skip it (IsSurrogate).
constexpr char32_t Next(std::u16string_view text, std::size_t& at) {
  if (IsPairAt(text, at)) {
    const char32_t point =
        0x10000 + ((char32_t{text[at]} - 0xD800) << 10) + (char32_t{text[at + 1]} - 0xDC00);
    at += 2;
    return point;
  }
  return text[at++];
}

// The code point as UTF-16 code units, one or a surrogate pair; `units` holds 2. Returns how
// many it wrote: 0 for what is no scalar value.
constexpr std::size_t Encode(char32_t c, char16_t units[2]) {
  if (!IsScalarValue(c)) return 0;
  if (c < 0x10000) {
    units[0] = static_cast<char16_t>(c);
    return 1;
  }
  c -= 0x10000;
  units[0] = static_cast<char16_t>(0xD800 + (c >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  return 2;
}

// Appends the code point; what is no scalar value (a surrogate, beyond U+10FFFF) is dropped.
inline void Append(std::u16string& out, char32_t c) {
  char16_t units[2] = {};
  out.append(units, Encode(c, units));
}

template <class CodePoints>
std::u16string FromCodePoints(const CodePoints& points) {
  std::u16string out;
  out.reserve(points.size());
  for (char32_t c : points) Append(out, c);
  return out;
}

}  // namespace utf16
