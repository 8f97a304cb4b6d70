/*
 * Parses the text of a CMap into a ParsedCMap: codespace ranges, code-to-Unicode texts, CID ranges
 * and a usecmap name. Lexer turns bytes into tokens. Parser pulls them through Take, which counts
 * them against limits.maxTokens and, once past the limit, answers as if the input had ended. Run
 * hands each section keyword to a reader that consumes entries until its end keyword. Bad or
 * oversized input is cut or skipped and noted as a deduplicated problem message rather than
 * thrown. Utf16FromBigEndian turns byte strings into UTF-16 units, replacing lone surrogates.
 */
#include "fonts/cmap_parser.h"

#include <algorithm>

#include "Utf16.h"
#include "fonts/glyph_names.h"

namespace pdfcore {
namespace {

enum class TokenKind { kEnd, kHex, kString, kName, kNumber, kKeyword, kArrayOpen, kArrayClose };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;  // bytes of a string, name without '/', keyword or number text
};

// NUL counts as white space here, as in PDF syntax.
bool IsWhite(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// Returns -1 for any other byte, which ReadHex then skips.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A PostScript-style tokenizer, just enough for CMaps. Dictionaries (<< >>) and procedures are
// skipped as keywords; every call consumes at least one byte until the end.
class Lexer {
 public:
  explicit Lexer(std::string_view data) : data_(data) {}

  // A single '>' and a double '>>' both give the keyword ">>", so a stray '>' is consumed rather
  // than stalling. Numbers are recognised by their characters only: "-1.5" and even "+-" count as
  // numbers.
  Token Next() {
    SkipWhiteAndComments();
    Token token;
    if (pos_ >= data_.size()) return token;
    char c = data_[pos_];
    if (c == '<') {
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
        pos_ += 2;
        token.kind = TokenKind::kKeyword;
        token.text = "<<";
        return token;
      }
      return ReadHex();
    }
    if (c == '>') {
      pos_ += (pos_ + 1 < data_.size() && data_[pos_ + 1] == '>') ? 2u : 1u;
      token.kind = TokenKind::kKeyword;
      token.text = ">>";
      return token;
    }
    if (c == '(') return ReadString();
    if (c == '[') {
      ++pos_;
      token.kind = TokenKind::kArrayOpen;
      return token;
    }
    if (c == ']') {
      ++pos_;
      token.kind = TokenKind::kArrayClose;
      return token;
    }
    if (c == '/') {
      ++pos_;
      token.kind = TokenKind::kName;
      token.text = ReadRegular();
      return token;
    }
    if (c == '{' || c == '}' || c == ')') {
      ++pos_;
      token.kind = TokenKind::kKeyword;
      token.text = std::string(1, c);
      return token;
    }
    token.text = ReadRegular();
    bool numeric =
        !token.text.empty() && std::all_of(token.text.begin(), token.text.end(), [](char ch) {
          return (ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.';
        });
    token.kind = numeric ? TokenKind::kNumber : TokenKind::kKeyword;
    return token;
  }

 private:
  // A comment runs up to its line end; the newline is then skipped as white space on the next pass
  // of the loop.
  void SkipWhiteAndComments() {
    while (pos_ < data_.size()) {
      if (IsWhite(data_[pos_])) {
        ++pos_;
      } else if (data_[pos_] == '%') {
        while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  // The only path here that starts on a delimiter is a name such as "/[". The forced step makes
  // its text "[" and ensures the lexer always advances.
  std::string ReadRegular() {
    size_t start = pos_;
    while (pos_ < data_.size() && !IsWhite(data_[pos_]) && !IsDelimiter(data_[pos_])) ++pos_;
    if (pos_ == start) ++pos_;  // a stray delimiter: skip it
    return std::string(data_.substr(start, pos_ - start));
  }

  // Bytes that are not hex digits, white space included, are skipped. An odd final digit is padded
  // with 0, so "<41 4>" gives the bytes 0x41 and 0x40. An unterminated string runs to the end of
  // the data.
  Token ReadHex() {
    Token token;
    token.kind = TokenKind::kHex;
    ++pos_;
    int pending = -1;
    while (pos_ < data_.size() && data_[pos_] != '>') {
      int value = HexValue(data_[pos_++]);
      if (value < 0) continue;
      if (pending < 0) {
        pending = value;
      } else {
        token.text.push_back(static_cast<char>(pending * 16 + value));
        pending = -1;
      }
    }
    if (pending >= 0) token.text.push_back(static_cast<char>(pending * 16));
    if (pos_ < data_.size()) ++pos_;
    return token;
  }

  // Balanced parentheses stay in the text, so "(a(b)c)" gives "a(b)c". A backslash before a
  // newline drops the newline, and an unknown escape keeps only the escaped character.
  Token ReadString() {
    Token token;
    token.kind = TokenKind::kString;
    ++pos_;
    int depth = 1;
    while (pos_ < data_.size()) {
      char c = data_[pos_++];
      if (c == '\\' && pos_ < data_.size()) {
        char e = data_[pos_++];
        switch (e) {
          case 'n':
            token.text.push_back('\n');
            break;
          case 'r':
            token.text.push_back('\r');
            break;
          case 't':
            token.text.push_back('\t');
            break;
          case 'b':
            token.text.push_back('\b');
            break;
          case 'f':
            token.text.push_back('\f');
            break;
          default:
            // Up to three octal digits are read, so "\101" gives 65. The mask keeps "\777" (511)
            // to one byte, 0xFF.
            if (e >= '0' && e <= '7') {
              int value = e - '0';
              for (int i = 0;
                   i < 2 && pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '7'; ++i) {
                value = value * 8 + (data_[pos_++] - '0');
              }
              token.text.push_back(static_cast<char>(value & 0xFF));
            } else if (e != '\n' && e != '\r') {
              token.text.push_back(e);
            }
        }
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) break;
      token.text.push_back(c);
    }
    return token;
  }

  std::string_view data_;
  size_t pos_ = 0;
};

// One to four bytes, so CodeValue always fits in 32 bits.
bool IsCode(const Token& token) {
  return (token.kind == TokenKind::kHex || token.kind == TokenKind::kString) &&
         !token.text.empty() && token.text.size() <= 4;
}

// Big-endian: the bytes 0x01 0x02 give 0x0102. The value alone does not tell <0041> from <41>;
// only codespace entries keep the byte width.
uint32_t CodeValue(std::string_view bytes) {
  uint32_t value = 0;
  for (const char b : bytes) value = (value << 8) | static_cast<unsigned char>(b);
  return value;
}

class Parser {
 public:
  // limits_ is held by reference and must outlive the Parser; ParseCMap's temporary Parser does
  // not outlive it.
  Parser(std::string_view data, const CMapLimits& limits) : lexer_(data), limits_(limits) {}

  // The previous token is kept so that "/Name usecmap" records Name. Any other keyword outside a
  // section is ignored.
  ParsedCMap Run() {
    Token previous;
    while (true) {
      Token token = Take();
      if (token.kind == TokenKind::kEnd) break;
      if (token.kind == TokenKind::kKeyword) {
        if (token.text == "begincodespacerange") {
          ReadCodespace();
        } else if (token.text == "beginbfchar") {
          ReadBfChar();
        } else if (token.text == "beginbfrange") {
          ReadBfRange();
        } else if (token.text == "begincidchar") {
          ReadCidChar();
        } else if (token.text == "begincidrange") {
          ReadCidRange();
        } else if (token.text == "usecmap" && previous.kind == TokenKind::kName) {
          result_.useCMap = previous.text;
        }
      }
      previous = std::move(token);
    }
    if (tokensExhausted_) result_.problems.push_back("CMap too long, read in part");
    return std::move(result_);
  }

 private:
  // Every request counts, even after the limit, so each later call also returns kEnd and every
  // reading loop stops.
  Token Take() {
    if (++tokens_ > limits_.maxTokens) {
      tokensExhausted_ = true;
      return Token{};
    }
    return lexer_.Next();
  }

  // Reads the operands of one entry up to `count` tokens; false at the section's end keyword.
  bool ReadEntry(std::vector<Token>& operands, size_t count, std::string_view endKeyword) {
    // A stray keyword drops the operands gathered so far: "<00> junk <01> <02>" yields <01> and
    // <02>.
    operands.clear();
    while (operands.size() < count) {
      Token token = Take();
      if (token.kind == TokenKind::kEnd) return false;
      if (token.kind == TokenKind::kKeyword) {
        if (token.text == endKeyword) return false;
        operands.clear();  // junk: resynchronise on the next entry
        continue;
      }
      operands.push_back(std::move(token));
    }
    return true;
  }

  // Both ends must be codes of the same byte width. The cap of 256 ranges is fixed here, not taken
  // from the limits.
  void ReadCodespace() {
    std::vector<Token> ops;
    while (ReadEntry(ops, 2, "endcodespacerange")) {
      if (!IsCode(ops[0]) || !IsCode(ops[1]) || ops[0].text.size() != ops[1].text.size()) {
        NoteProblem("bad codespace range");
        continue;
      }
      if (result_.codespace.size() >= 256) {
        NoteProblem("too many codespace ranges");
        continue;
      }
      result_.codespace.push_back({CodeValue(ops[0].text), CodeValue(ops[1].text),
                                   static_cast<uint8_t>(ops[0].text.size())});
    }
  }

  // Names map through glyph names, and hex or literal strings are read as UTF-16BE; any other
  // token gives empty text. When cutting to maxTextUnits would leave a high surrogate at the end,
  // it is dropped: with a limit of 1, a surrogate pair becomes empty.
  std::u16string DestinationText(const Token& token) {
    std::u16string text;
    if (token.kind == TokenKind::kName) {
      text = GlyphNameToUnicode(token.text);
    } else if (token.kind == TokenKind::kHex || token.kind == TokenKind::kString) {
      text = Utf16FromBigEndian(token.text);
    }
    if (text.size() > limits_.maxTextUnits) {
      NoteProblem("ToUnicode text of one code too long, cut");
      text.resize(limits_.maxTextUnits);
      if (!text.empty() && utf16::IsHighSurrogate(text.back())) text.pop_back();
    }
    return text;
  }

  // Replacing the text of a code already stored is allowed even at the cap; only a new code past
  // maxMappings is refused.
  bool Store(uint32_t code, std::u16string text) {
    if (result_.unicode.size() >= limits_.maxMappings && !result_.unicode.contains(code)) {
      NoteProblem("ToUnicode map too large, cut");
      return false;
    }
    result_.unicode[code] = std::move(text);
    return true;
  }

  void ReadBfChar() {
    std::vector<Token> ops;
    while (ReadEntry(ops, 2, "endbfchar")) {
      if (!IsCode(ops[0])) {
        NoteProblem("bad bfchar entry");
        continue;
      }
      Store(CodeValue(ops[0].text), DestinationText(ops[1]));
    }
  }

  // An array destination: one text per code of the range.
  bool ReadRangeArray(uint32_t low, uint32_t high) {
    // The counter is 64-bit so that a high of 0xFFFFFFFF cannot wrap. Texts beyond high are
    // consumed but not stored. A keyword ends the array and returns false only for endbfrange,
    // which also ends the section.
    uint64_t code = low;
    while (true) {
      Token token = Take();
      if (token.kind == TokenKind::kEnd) return false;
      if (token.kind == TokenKind::kArrayClose) return true;
      if (token.kind == TokenKind::kKeyword) return token.text != "endbfrange";
      if (code <= high) Store(static_cast<uint32_t>(code), DestinationText(token));
      ++code;
    }
  }

  void ReadBfRange() {
    std::vector<Token> ops;
    while (ReadEntry(ops, 2, "endbfrange")) {
      // The destination is read before the codes are checked, so a rejected entry still consumes
      // its third token.
      Token destination = Take();
      if (!IsCode(ops[0]) || !IsCode(ops[1])) {
        NoteProblem("bad bfrange entry");
        continue;
      }
      uint32_t low = CodeValue(ops[0].text);
      uint32_t high = CodeValue(ops[1].text);
      if (high < low) {
        NoteProblem("bfrange with its end before its start");
        continue;
      }
      // With low 0, high 1000 and a maximum of 256 codes, high becomes 255.
      if (high - low >= limits_.maxRangeCodes) {
        NoteProblem("bfrange too large, cut");
        high = low + static_cast<uint32_t>(limits_.maxRangeCodes) - 1;
      }
      if (destination.kind == TokenKind::kArrayOpen) {
        if (!ReadRangeArray(low, high)) return;
        continue;
      }
      if (destination.kind == TokenKind::kKeyword && destination.text == "endbfrange") return;
      std::u16string text = DestinationText(destination);
      if (text.empty()) continue;
      // The text <0041> on the range <20> <22> gives 0x20 "A", 0x21 "B" and 0x22 "C". The loop
      // stops at the first code that Store refuses.
      for (uint64_t code = low; code <= high; ++code) {
        if (!Store(static_cast<uint32_t>(code), text)) break;
        // The last code unit counts up through the range.
        text.back() = static_cast<char16_t>(text.back() + 1);
      }
    }
  }

  // CIDs are capped at 0xFFFFFF. strtol reads only the leading digits, so "12.5" gives 12.
  void AddCidRange(uint32_t low, uint32_t high, const Token& cid) {
    if (cid.kind != TokenKind::kNumber) {
      NoteProblem("bad CID in CMap");
      return;
    }
    if (result_.cids.size() >= limits_.maxCidRanges) {
      NoteProblem("CMap has too many CID ranges, cut");
      return;
    }
    long value = std::strtol(cid.text.c_str(), nullptr, 10);
    if (value < 0 || high < low) {
      NoteProblem("bad CID range in CMap");
      return;
    }
    result_.cids.push_back({low, high, static_cast<uint32_t>(std::min<long>(value, 0xFFFFFF))});
  }

  // A single code is stored as a range of one. Entries with bad codes are skipped without a
  // message.
  void ReadCidChar() {
    std::vector<Token> ops;
    while (ReadEntry(ops, 2, "endcidchar")) {
      if (!IsCode(ops[0])) continue;
      uint32_t code = CodeValue(ops[0].text);
      AddCidRange(code, code, ops[1]);
    }
  }

  // Each entry takes three operands: low code, high code and starting CID.
  void ReadCidRange() {
    std::vector<Token> ops;
    while (ReadEntry(ops, 3, "endcidrange")) {
      if (!IsCode(ops[0]) || !IsCode(ops[1])) continue;
      AddCidRange(CodeValue(ops[0].text), CodeValue(ops[1].text), ops[2]);
    }
  }

  // Each message is kept only once, however often the same problem occurs.
  void NoteProblem(std::string problem) {
    if (std::find(result_.problems.begin(), result_.problems.end(), problem) ==
        result_.problems.end()) {
      result_.problems.push_back(std::move(problem));
    }
  }

  Lexer lexer_;
  const CMapLimits& limits_;
  ParsedCMap result_;
  size_t tokens_ = 0;
  bool tokensExhausted_ = false;
};

}  // namespace

// A single byte becomes one unit, 0x00XX. With any other odd length, the last byte is dropped:
// three bytes give one unit. Surrogate pairs are kept, and a lone surrogate becomes the
// replacement character.
std::u16string Utf16FromBigEndian(std::string_view bytes) {
  std::u16string units;
  if (bytes.size() == 1) {
    units.push_back(static_cast<unsigned char>(bytes[0]));
    return units;
  }
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                          static_cast<unsigned char>(bytes[i + 1])));
  }
  for (size_t i = 0; i < units.size(); ++i) {
    if (utf16::IsPairAt(units, i)) {
      ++i;
    } else if (utf16::IsSurrogate(units[i])) {
      units[i] = utf16::kReplacementCharacter;
    }
  }
  return units;
}

ParsedCMap ParseCMap(std::string_view data, const CMapLimits& limits) {
  return Parser(data, limits).Run();
}

}  // namespace pdfcore
