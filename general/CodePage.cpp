/*
 * Converts between the program's 8-bit strings, UTF-8, UTF-16 and UTF-32. A string that is
 * well-formed UTF-8 is decoded as such; any other is read byte by byte as Windows-1252. Only
 * 0x80-0x9F need a table, and every other byte maps to the same code point. DecodeUTF8At is the
 * single validator and decoder: the whole string is tested first and then decoded, so the encoding
 * is chosen per string, except in UTF8ToUTF16, which replaces bad bytes instead.
 */
#include "CodePage.h"

#include <cstdint>

#include "Utf16.h"

namespace {

using utf16::kReplacementCharacter;

// Windows-1252 0x80-0x9F. The unassigned bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the C1
// control of the same value, as the Windows conversion does.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80-0x9F, Windows-1252 matches Latin-1, so the byte value is the code point.
char32_t Windows1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    return kWindows1252High[byte - 0x80];
  }
  return byte;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one well-formed UTF-8 sequence at `pos`; returns its length, or 0 when malformed.
std::size_t DecodeUTF8At(std::string_view text, std::size_t pos, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    minimum = 0x80;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    minimum = 0x800;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    minimum = 0x10000;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed.
  if (text.size() - pos < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(next)) {
      return 0;
    }
    // For C3 A9: the lead gives 3, then (3 << 6) | 0x29 gives 0xE9.
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

// Expects a scalar value; callers pass values from DecodeUTF8At, from the Windows-1252 table, or
// with surrogates replaced.
void AppendUTF8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool IsValidUTF8(std::string_view text) {
  char32_t codePoint;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = DecodeUTF8At(text, pos, codePoint);
    if (length == 0) {
      return false;
    }
    pos += length;
  }
  return true;
}

std::u32string SystemToUTF32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  if (IsValidUTF8(text)) {
    char32_t codePoint;
    for (std::size_t pos = 0; pos < text.size();) {
      // Decoding cannot fail here, because IsValidUTF8 has accepted the whole string.
      pos += DecodeUTF8At(text, pos, codePoint);
      out += codePoint;
    }
  } else {
    for (const char byte : text) {
      out += Windows1252ToCodePoint(static_cast<unsigned char>(byte));
    }
  }
  return out;
}

std::u16string SystemToUTF16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char32_t codePoint : SystemToUTF32(text)) {
    utf16::Append(out, codePoint);
  }
  return out;
}

std::string UTF16ToSystem(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t codePoint = utf16::Next(text, i);
    // UTF-8 can't encode a surrogate, so one returned by utf16::Next becomes U+FFFD.
    AppendUTF8(out, utf16::IsSurrogate(codePoint) ? kReplacementCharacter : codePoint);
  }
  return out;
}

std::string SystemToUTF8(std::string_view text) {
  if (IsValidUTF8(text)) {
    return std::string(text);
  }
  std::string out;
  // Windows-1252 bytes above 0x7F take 2 or 3 bytes in UTF-8, so the reserved size is only an
  // estimate.
  out.reserve(text.size() + text.size() / 2);
  for (const char byte : text) {
    AppendUTF8(out, Windows1252ToCodePoint(static_cast<unsigned char>(byte)));
  }
  return out;
}

std::string FileTextToUTF8(std::string_view text) { return SystemToUTF8(text); }

std::u16string UTF8ToUTF16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  char32_t codePoint;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = DecodeUTF8At(text, pos, codePoint);
    // There is no Windows-1252 fallback here. Each malformed position yields one U+FFFD, and
    // decoding resumes at the next byte: "A\xFFB" gives A, U+FFFD, B.
    utf16::Append(out, length == 0 ? kReplacementCharacter : codePoint);
    pos += length == 0 ? 1 : length;
  }
  return out;
}
