/*
 * Turns a PDF font dictionary into a PdfFont that decodes shown bytes into text and advances, and
 * encodes text back into codes. FontLoader reads the dictionary in a fixed order: kind and name,
 * the descendant of a Type0 font, the descriptor, the embedded program, ToUnicode, then the simple
 * or the composite path, then the space width. Each step runs under Guarded, so an exception loses
 * only that step, and warnings go through Reporter. The LoadedFont it fills ends with per-code
 * caches made by PrepareLatinEncoding and PrepareSimpleText. PdfFont::Load never returns null:
 * when loading throws, a font built from a null dictionary stands in.
 */
#include "fonts/pdf_font.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "Utf16.h"
#include "base/bounded_stream.h"
#include "base/number_format.h"
#include "fonts/cmap_parser.h"
#include "fonts/encodings.h"
#include "fonts/font_program.h"
#include "fonts/glyph_names.h"
#include "fonts/standard_fonts.h"

namespace pdfcore {
namespace {

// Whether a character advances the pen: not a combining mark, a zero-width or format character.
bool TakesRoom(char32_t c) {
  // The ranges are the combining diacritical mark blocks; c >= 0x20 also rules out the C0 control
  // codes, while DEL (0x7F) still takes room.
  const bool combining = (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
                         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
                         (c >= 0xFE20 && c <= 0xFE2F);
  const bool zeroWidth =
      (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || c == 0x00AD;
  return !combining && !zeroWidth && c >= 0x20;
}

// Every report in this file uses this pair: the negated font code, and a severity that is both
// font and warning.
constexpr int32_t kFontErrorCode = -kReportFont;
constexpr int32_t kFontWarning = kReportFont | kReportWarning;
// Caps on the decoded size of each stream: 64 MiB for a font program, 16 MiB for a CMap, 131072
// bytes for a CIDToGIDMap.
constexpr size_t kMaxProgramBytes = 64u << 20;
constexpr size_t kMaxCMapBytes = 16u << 20;
constexpr size_t kMaxCidToGidBytes = 2u << 16;  // two bytes for each of 65536 CIDs
// Caps on array work: 4096 Differences items, 2^18 W items and inner entries together, 65536 width
// ranges.
constexpr int kMaxDifferencesItems = 4096;
constexpr int kMaxWidthItems = 1 << 18;
constexpr size_t kMaxWidthRanges = 1 << 16;
constexpr uint32_t kMaxCid = 0xFFFF;

class Reporter {
 public:
  Reporter(ErrorSink& sink, std::string font) : sink_(sink), font_(std::move(font)) {}
  void Warn(const std::string& message) {
    // Each message names the font: "Font Helvetica: W is not an array".
    sink_.Report(kFontErrorCode, "Font " + font_ + ": " + message, kFontWarning);
  }

 private:
  ErrorSink& sink_;
  std::string font_;
};

// Runs one step of loading; a QPDF or other exception only costs that step.
template <class Step>
void Guarded(Reporter& reporter, const char* what, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    reporter.Warn(std::string(what) + ": " + e.what());
  }
}

std::string NameOf(QPDFObjectHandle object) {
  if (!object.isName()) return {};
  std::string name = object.getName();
  // QPDF names carry their leading slash, which is cut: "/Type1" gives "Type1"; anything that
  // isn't a name gives "".
  return name.empty() ? name : name.substr(1);
}

std::optional<double> NumberOf(QPDFObjectHandle object) { return NumberValue(object); }

QPDFObjectHandle Key(QPDFObjectHandle dict, const char* key) {
  // A null object for a non-dictionary, so chains such as Key(Key(a, ...), ...) never fail on
  // type.
  if (!dict.isDictionary()) return QPDFObjectHandle::newNull();
  return dict.getKey(key);
}

std::optional<std::string> ReadStream(QPDFObjectHandle stream, size_t limit, Reporter& reporter,
                                      const char* what) {
  if (!stream.isStream()) return std::nullopt;
  BoundedDecoding how;
  how.limit = limit;
  how.level = qpdf_dl_all;
  how.what = what;
  std::string data;
  size_t read = 0;
  std::string error;
  switch (DecodeBounded(stream, read, &data, error, how)) {
    case StreamRead::kTooLarge:
      // Too large: nothing is kept. Damaged: the warning is given and whatever part did decode is
      // still returned, unless it is empty.
      reporter.Warn(std::string(what) + " too large, ignored");
      return std::nullopt;
    case StreamRead::kDamaged:
      reporter.Warn(std::string(what) + " can't be decoded");
      if (data.empty()) return std::nullopt;
      break;
    case StreamRead::kComplete:
      break;
  }
  return data;
}

bool IsBlankText(std::u16string_view text) {
  // The empty string counts as blank too, so a code without text gets the blank-glyph rules.
  return text == u" " || text == u"\u00A0" || text == u"\t" || text.empty();
}

// Code points of a UTF-16 string, unpaired surrogates as they stand.
std::vector<char32_t> CodePoints(std::u16string_view text) {
  std::vector<char32_t> points;
  // utf16::Next moves i past each code point, one unit or a surrogate pair.
  for (size_t i = 0; i < text.size();) points.push_back(utf16::Next(text, i));
  return points;
}

std::optional<char32_t> SingleCodePoint(std::u16string_view text) {
  auto points = CodePoints(text);
  // Exactly one code point: a surrogate pair passes, "ff" gives nullopt.
  if (points.size() != 1) return std::nullopt;
  return points[0];
}

// Text read from glyph names spells ligatures out, as text extractors do, so that a search
// for "office" finds the word set with an "ffi" glyph.
std::u16string DecomposeLigature(std::u16string text) {
  // Only a single UTF-16 unit can be a ligature character; anything longer is returned as it came.
  if (text.size() != 1) return text;
  switch (text[0]) {
    case 0xFB00:
      return u"ff";
    case 0xFB01:
      return u"fi";
    case 0xFB02:
      return u"fl";
    case 0xFB03:
      return u"ffi";
    case 0xFB04:
      return u"ffl";
    case 0xFB05:
      return u"\u017Ft";
    case 0xFB06:
      return u"st";
    default:
      return text;
  }
}

// The Latin ligatures a font may show with one glyph, longest first, spelt out as decoding spells
// them (see DecomposeLigature).
constexpr std::array<std::u16string_view, 5> kLigatures = {u"ffi", u"ffl", u"ff", u"fi", u"fl"};

bool IsLigatureText(std::u16string_view text) {
  return std::find(kLigatures.begin(), kLigatures.end(), text) != kLigatures.end();
}

enum class ProgramKind { kNone, kType1, kTrueType, kCff, kOpenType };

struct WidthRange {
  uint32_t first = 0;
  uint32_t last = 0;
  // In glyph space units, 1000 to the em, as /W gives them; divided by 1000 when used.
  double width = 0;  // glyph space units
};

struct EncodedCode {
  uint32_t code = 0;
  // 1 to 4 bytes; Encode writes the code high byte first.
  uint8_t length = 1;
};

// Filled only by FontLoader; once Load returns, every method reads it without change.
class LoadedFont final : public PdfFont {
 public:
  // Simple fonts.
  std::array<std::u16string, 256> codeText;    // text from the encoding
  // Already scaled for font size 1: a /Widths entry of 500 becomes 0.5 with the usual 0.001 scale.
  std::array<double, 256> codeAdvance{};       // for font size 1
  std::array<std::u16string, 256> simpleText;  // TextOfCode of every code, made once loaded
  // The text of each code that is one UTF-16 unit other than 0; 0 for the rest (none, several).
  std::array<char16_t, 256> simpleUnitOf{};
  // Composite fonts.
  bool composite = false;
  // LoadComposite starts it as one two-byte range, 0000..FFFF, and a CMap's own codespace replaces
  // it.
  std::vector<CodespaceRange> codespace;
  // True until an embedded CMap brings CID ranges; while true, a code is its own CID.
  bool identityCids = true;
  std::vector<CidRange> cidRanges;  // sorted by low
  std::unordered_map<uint32_t, std::u16string> cidText;
  bool codesAreUnicode = false;       // a Uni...-UCS2 CMap: the code is the text
  std::vector<WidthRange> cidWidths;  // sorted by first
  double defaultWidth = 1000;
  // Both.
  std::unordered_map<uint32_t, std::u16string> toUnicode;
  // The code new text uses for each code point, chosen by BuildSimpleEncodable or
  // BuildCompositeEncodable.
  std::unordered_map<char32_t, EncodedCode> encodable;
  // Codes whose glyph shows a ligature, by its letters: text written again keeps the glyphs it
  // was shown with ("fi" of "file" as one glyph, as wide as before), and new text takes them as
  // the document's own text did.
  std::vector<std::pair<std::u16string_view, EncodedCode>> ligatures;
  // `encodable` for the first 256 code points, where nearly all text written is: looked up per
  // character without hashing. Made from it once the font is loaded.
  static constexpr char32_t kLatinPoints = 256;
  // Filled only by PrepareLatinEncoding, which must run after encodable is final: CodeOf answers
  // points below 256 from these tables alone.
  std::array<EncodedCode, kLatinPoints> latinEncoded{};
  std::array<bool, kLatinPoints> latinEncodable{};
  // A quarter em until ComputeSpaceAdvance sets it.
  double spaceAdvance = 0.25;
  std::string name;
  FontInfo info;
  FontStyleFacts styleFacts;
  // Replaced only by a Type3 font's own FontMatrix.
  double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};

  void Decode(std::string_view bytes, std::vector<DecodedGlyph>& out) const override {
    // Composite codes may span several bytes; a simple font shows one glyph per byte, and only
    // byte 32 gets word spacing.
    if (composite) {
      DecodeComposite(bytes, out);
      return;
    }
    out.reserve(out.size() + bytes.size());
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      DecodedGlyph glyph;
      glyph.code = byte;
      glyph.codeLength = 1;
      glyph.unicode = simpleText[byte];
      glyph.advance = codeAdvance[byte];
      glyph.isWordSpace = byte == 32;
      out.push_back(std::move(glyph));
    }
  }

  // Decoding looks every byte up: one table read instead of a map lookup and a fallback.
  void PrepareLatinEncoding() {
    // Points from 256 up stay only in the map.
    for (const auto& [point, encoded] : encodable) {
      if (point >= kLatinPoints) continue;
      latinEncoded[point] = encoded;
      latinEncodable[point] = true;
    }
  }

  void PrepareSimpleText() {
    // Must run after toUnicode and codeText are final, since it freezes TextOfCode for every byte.
    if (composite) return;
    for (uint32_t code = 0; code < 256; ++code) {
      simpleText[code] = TextOfCode(code);
      const std::u16string& unit = simpleText[code];
      // 0 marks codes whose text is empty or longer than one unit, so DecodeText's fast path
      // leaves them to simpleText.
      simpleUnitOf[code] = unit.size() == 1 ? unit[0] : u'\0';
    }
  }

  void DecodeText(std::string_view bytes, std::u16string& text,
                  std::vector<GlyphMetrics>& metrics) const override {
    if (composite) {
      PdfFont::DecodeText(bytes, text, metrics);
      return;
    }
    // Written in place while every code is one unit of text, the usual case; from the first
    // code with none or several, appended as it comes.
    const size_t count = bytes.size();
    const size_t firstMetric = metrics.size();
    // Example: bytes "a", a code with text "ffi", "b": the first loop writes 'a' and stops at i =
    // 1, text is cut back to end after 'a', and the second loop appends "ffi" and "b". Metrics
    // stay one per byte either way.
    metrics.resize(firstMetric + count);
    size_t at = text.size();
    text.resize(at + count);
    size_t i = 0;
    for (; i < count; ++i) {
      const auto code = static_cast<unsigned char>(bytes[i]);
      if (simpleUnitOf[code] == 0) break;
      metrics[firstMetric + i] = GlyphMetrics{codeAdvance[code], code == ' '};
      text[at++] = simpleUnitOf[code];
    }
    // Drops the slots the first loop never reached.
    text.resize(at);
    for (; i < count; ++i) {
      const auto code = static_cast<unsigned char>(bytes[i]);
      metrics[firstMetric + i] = GlyphMetrics{codeAdvance[code], code == ' '};
      text += simpleText[code];
    }
  }

  bool SingleByteCodes() const override { return !composite; }
  double SpaceAdvance() const override { return spaceAdvance; }
  const FontInfo& Info() const override { return info; }
  FontStyleFacts StyleFacts() const override { return styleFacts; }
  void FontMatrix(double m[6]) const override { std::copy(matrix, matrix + 6, m); }

  bool Encode(std::u16string_view text, std::string& bytes,
              std::vector<double>* advances) const override {
    // Unencodable characters are skipped and only make the result false; advances get one entry
    // per code written, not per character.
    bool complete = true;
    for (size_t i = 0; i < text.size();) {
      const EncodedCode* known = LigatureAt(text, i);
      // When LigatureAt matched it has already moved i; otherwise utf16::Next moves it past one
      // code point.
      if (known == nullptr) known = CodeOf(utf16::Next(text, i));
      if (known == nullptr) {
        complete = false;
        continue;
      }
      const EncodedCode& encoded = *known;
      // Example: code 0x0102 of length 2 writes shifts 8 then 0, bytes 0x01 then 0x02.
      for (int shift = (encoded.length - 1) * 8; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((encoded.code >> shift) & 0xFF));
      }
      if (advances) advances->push_back(AdvanceOfCode(encoded.code));
    }
    return complete;
  }

  const EncodedCode* CodeOf(char32_t point) const {
    // Below 256 the answer comes from the Latin tables alone, never from the map.
    if (point < kLatinPoints) return latinEncodable[point] ? &latinEncoded[point] : nullptr;
    const auto found = encodable.find(point);
    return found != encodable.end() ? &found->second : nullptr;
  }

  // The ligature code for the letters at `at`, moving `at` past them; null when there is none.
  const EncodedCode* LigatureAt(std::u16string_view text, size_t& at) const {
    // Every known ligature starts with 'f', so other characters skip the scan; ligatures is kept
    // longest first, so "ffi" is tried before "ff".
    if (ligatures.empty() || text[at] != u'f') return nullptr;
    for (const auto& [letters, encoded] : ligatures) {
      if (text.substr(at, letters.size()) == letters) {
        at += letters.size();
        return &encoded;
      }
    }
    return nullptr;
  }

  // Keeps the longest ligatures first, and of one ligature its lowest code.
  void OfferLigature(std::u16string_view text, EncodedCode encoded) {
    // The view stored is the one from kLigatures, whose literals last for the program's life, not
    // the caller's text.
    const auto known = std::find(kLigatures.begin(), kLigatures.end(), text);
    if (known == kLigatures.end()) return;
    for (auto& offered : ligatures) {
      if (offered.first != *known) continue;
      if (encoded.code < offered.second.code) offered.second = encoded;
      return;
    }
    ligatures.emplace_back(*known, encoded);
    // Stable, so among ligatures of one length the order they were offered in stays.
    std::stable_sort(ligatures.begin(), ligatures.end(),
                     [](const auto& x, const auto& y) { return x.first.size() > y.first.size(); });
  }

  std::u16string TextOfCode(uint32_t code) const {
    // ToUnicode by code comes first; then a simple font's encoding text, or a composite font's
    // text by CID, and last, for a Unicode CMap, the code itself as one BMP unit, surrogates
    // excluded.
    auto mapped = toUnicode.find(code);
    if (mapped != toUnicode.end()) return mapped->second;
    if (!composite) return code < 256 ? codeText[code] : std::u16string();
    auto byCid = cidText.find(CidOf(code));
    if (byCid != cidText.end()) return byCid->second;
    if (codesAreUnicode && code <= 0xFFFF && (code < 0xD800 || code > 0xDFFF)) {
      return std::u16string(1, static_cast<char16_t>(code));
    }
    return {};
  }

  double AdvanceOfCode(uint32_t code) const {
    if (!composite) return code < 256 ? codeAdvance[code] : 0;
    return WidthOfCid(CidOf(code)) / 1000.0;
  }

  uint32_t CidOf(uint32_t code) const {
    if (identityCids) return code;
    // upper_bound finds the first range starting after the code; up to 8 ranges before it are
    // tried. Example: ranges 20..7E from CID 1 and 41..41 as CID 500: code 41 gives 500, code 42
    // falls back to the first range, 1 + 0x22 = 35. Unmapped codes give CID 0.
    auto after = std::upper_bound(cidRanges.begin(), cidRanges.end(), code,
                                  [](uint32_t c, const CidRange& r) { return c < r.low; });
    // Ranges may nest; look back over the few that start before the code.
    for (int steps = 0; after != cidRanges.begin() && steps < 8; ++steps) {
      --after;
      if (code >= after->low && code <= after->high) return after->cid + (code - after->low);
    }
    return 0;
  }

  // Whether /W gives the CID its width. A producer lists the glyphs it uses; a glyph left out
  // (pdfTeX and LuaTeX leave out the space) would be shown with /DW, often a whole em.
  bool HasListedWidth(uint32_t cid) const {
    // With no /W at all every CID counts as listed.
    if (cidWidths.empty()) return true;
    auto after = std::upper_bound(cidWidths.begin(), cidWidths.end(), cid,
                                  [](uint32_t c, const WidthRange& r) { return c < r.first; });
    // Only the nearest range that starts at or before the CID is checked.
    return after != cidWidths.begin() && cid <= std::prev(after)->last;
  }

  double WidthOfCid(uint32_t cid) const {
    auto after = std::upper_bound(cidWidths.begin(), cidWidths.end(), cid,
                                  [](uint32_t c, const WidthRange& r) { return c < r.first; });
    if (after != cidWidths.begin()) {
      --after;
      // Of ranges starting at or before the CID, the one starting last decides; a CID outside it
      // gets /DW.
      if (cid <= after->last) return after->width;
    }
    return defaultWidth;
  }

  // Bytes of the next code: the codespace range whose bytes all fit, shortest first.
  size_t CodeLengthAt(std::string_view bytes, size_t pos) const {
    // Tries lengths 1 to 4 and, for each, every range of that length, byte by byte. Example:
    // ranges <00>-<80> and <8140>-<9FFC>: byte 81 fails the one-byte range, while 81 40 fits the
    // two-byte one.
    size_t remaining = bytes.size() - pos;
    for (size_t length = 1; length <= 4 && length <= remaining; ++length) {
      for (const auto& range : codespace) {
        if (range.bytes != length) continue;
        bool inside = true;
        for (size_t i = 0; i < length && inside; ++i) {
          int shift = static_cast<int>((length - 1 - i) * 8);
          unsigned byte = static_cast<unsigned char>(bytes[pos + i]);
          inside = byte >= ((range.low >> shift) & 0xFF) && byte <= ((range.high >> shift) & 0xFF);
        }
        if (inside) return length;
      }
    }
    // No range fits: the shortest range length is consumed, 2 when there is no codespace, and
    // never more than the bytes left.
    size_t shortest = 4;
    for (const auto& range : codespace) shortest = std::min<size_t>(shortest, range.bytes);
    if (codespace.empty()) shortest = 2;
    return std::min(shortest, remaining);
  }

  void DecodeComposite(std::string_view bytes, std::vector<DecodedGlyph>& out) const {
    size_t pos = 0;
    while (pos < bytes.size()) {
      // At least one byte is always consumed, so the loop ends even on odd codespaces.
      size_t length = std::max<size_t>(1, CodeLengthAt(bytes, pos));
      uint32_t code = 0;
      for (size_t i = 0; i < length; ++i)
        code = (code << 8) | static_cast<unsigned char>(bytes[pos + i]);
      DecodedGlyph glyph;
      glyph.code = code;
      glyph.codeLength = static_cast<uint8_t>(length);
      glyph.unicode = TextOfCode(code);
      glyph.advance = WidthOfCid(CidOf(code)) / 1000.0;
      // Only a one-byte code 32 takes word spacing, as with simple fonts.
      glyph.isWordSpace = length == 1 && code == 32;
      out.push_back(std::move(glyph));
      pos += length;
    }
  }
};

class FontLoader {
 public:
  FontLoader(QPDFObjectHandle dict, ErrorSink& errors)
      : dict_(dict), reporter_(errors, DescribeFont(dict)), font_(std::make_shared<LoadedFont>()) {}

  std::shared_ptr<LoadedFont> Load() {
    // A non-dictionary still yields a usable font: standard-encoding text, half-em widths, and the
    // caches prepared as for any other.
    if (!dict_.isDictionary()) {
      reporter_.Warn("not a font dictionary");
      FinishWithoutData();
      font_->PrepareLatinEncoding();
      font_->PrepareSimpleText();
      return font_;
    }
    Guarded(reporter_, "font type", [&] { ReadKindAndName(); });
    // subtype_ is empty when the step above threw, and the font then loads as a simple one.
    if (subtype_ == "Type0") {
      font_->composite = true;
      Guarded(reporter_, "descendant font", [&] { descendant_ = DescendantFont(); });
    }
    // The order matters: the descriptor of a Type0 font lives in its descendant, the program is
    // found through the descriptor, and ToUnicode must be in place before text, ranks and the
    // space width are worked out.
    Guarded(reporter_, "font descriptor", [&] { ReadDescriptor(); });
    Guarded(reporter_, "font program", [&] { OpenProgram(); });
    Guarded(reporter_, "ToUnicode", [&] { ReadToUnicode(); });
    if (font_->composite) {
      LoadComposite();
    } else {
      LoadSimple();
    }
    Guarded(reporter_, "space width", [&] { ComputeSpaceAdvance(); });
    font_->info.name = font_->name;
    // Last, once encodable and every code's text are final.
    font_->PrepareLatinEncoding();
    font_->PrepareSimpleText();
    return font_;
  }

 private:
  static std::string DescribeFont(QPDFObjectHandle dict) {
    // Runs in the constructor, outside any Guarded step, so it catches for itself.
    try {
      std::string name = NameOf(Key(dict, "/BaseFont"));
      if (!name.empty()) return name;
      if (dict.isIndirect()) return "object " + std::to_string(dict.getObjectID());
    } catch (const std::exception&) {
    }
    return "(unnamed)";
  }

  void FinishWithoutData() {
    // Half an em for every code, whatever the code.
    font_->codeAdvance.fill(0.5);
    for (uint32_t code = 0; code < 256; ++code) {
      if (const char* glyph = encodings::kStandardEncoding[code]) {
        font_->codeText[code] = GlyphNameToUnicode(glyph);
      }
    }
    font_->spaceAdvance = 0.25;
  }

  void ReadKindAndName() {
    subtype_ = NameOf(Key(dict_, "/Subtype"));
    font_->name = NameOf(Key(dict_, "/BaseFont"));
    // A Type3 font may lack /BaseFont; its /Name stands in.
    if (font_->name.empty() && subtype_ == "Type3") font_->name = NameOf(Key(dict_, "/Name"));
    if (subtype_ == "Type1" || subtype_ == "MMType1") {
      font_->info.type = FontType::kType1;
    } else if (subtype_ == "TrueType") {
      font_->info.type = FontType::kTrueType;
    } else if (subtype_ == "Type0") {
      font_->info.type = FontType::kType0;
    } else if (subtype_ == "Type3") {
      font_->info.type = FontType::kType3;
    } else {
      // Any other subtype goes down the simple-font path.
      reporter_.Warn("unknown font subtype '" + subtype_ + "', read as a simple font");
      font_->info.type = FontType::kUnknown;
    }
  }

  QPDFObjectHandle DescendantFont() {
    QPDFObjectHandle descendants = Key(dict_, "/DescendantFonts");
    QPDFObjectHandle first;
    // Accepts the usual array, of which only the first entry is read, or a bare dictionary.
    if (descendants.isArray() && descendants.getArrayNItems() > 0) {
      first = descendants.getArrayItem(0);
    } else if (descendants.isDictionary()) {
      first = descendants;
    }
    if (!first.isInitialized() || !first.isDictionary()) {
      reporter_.Warn("Type0 font without a descendant font");
      // A null descendant makes every later Key on it return null, so the composite steps find no
      // widths or map.
      return QPDFObjectHandle::newNull();
    }
    cidSubtype_ = NameOf(Key(first, "/Subtype"));
    return first;
  }

  void ReadDescriptor() {
    // A Type0 font's descriptor is in its descendant font.
    QPDFObjectHandle owner = font_->composite ? descendant_ : dict_;
    descriptor_ = Key(owner, "/FontDescriptor");
    if (!descriptor_.isDictionary()) {
      descriptor_ = QPDFObjectHandle::newNull();
      // Without a descriptor, only a simple font is matched to a standard font, by its BaseFont
      // name.
      standard_ = font_->composite ? nullptr : standard::Find(font_->name);
      if (standard_) {
        // A standard font carries its facts in its metrics, not in a descriptor.
        font_->info.italicAngle = static_cast<float>(standard_->italicAngle);
        int32_t flags = standard_->fixedPitch ? kFixedPitchFlag : 0;
        // PDF descriptor flag values: 4 Symbolic, 32 Nonsymbolic, 2 Serif, the latter given to the
        // Times family.
        flags |= (standard::IsSymbol(*standard_) || standard::IsZapfDingbats(*standard_)) ? 4 : 32;
        if (standard_->italicAngle != 0) flags |= kItalicFlag;
        if (std::string_view(standard_->name).starts_with("Times")) flags |= 2;
        font_->info.flags = flags;
      }
      return;
    }
    if (auto flags = NumberOf(Key(descriptor_, "/Flags"))) {
      // Masked to 31 bits so the flags stay non-negative: -1 becomes 0x7FFFFFFF.
      font_->info.flags = static_cast<int32_t>(static_cast<int64_t>(*flags) & 0x7FFFFFFF);
    }
    if (auto angle = NumberOf(Key(descriptor_, "/ItalicAngle"))) {
      font_->info.italicAngle = static_cast<float>(std::clamp(*angle, -360.0, 360.0));
    }
    // Stays 0 when the descriptor gives none; it is the last width fallback of a simple font.
    if (auto missing = NumberOf(Key(descriptor_, "/MissingWidth"))) missingWidth_ = *missing;
    ReadDescriptorStyle();
    // A non-embedded standard font may still come with a descriptor.
    if (!font_->composite && !HasEmbeddedProgram()) standard_ = standard::Find(font_->name);
  }

  // /FontWeight, /FontStretch and a CID font's /Style /Panose: what the producer says of the
  // look; the program, when embedded, says it with more authority.
  void ReadDescriptorStyle() {
    FontStyleFacts& facts = font_->styleFacts;
    // Weights below 100 are ignored, those above 900 clamped.
    if (auto weight = NumberOf(Key(descriptor_, "/FontWeight")); weight && *weight >= 100) {
      facts.weight = static_cast<int>(std::clamp(*weight, 100.0, 900.0));
    }
    static constexpr std::pair<std::string_view, int> kStretches[] = {
        {"UltraCondensed", 1}, {"ExtraCondensed", 2}, {"Condensed", 3},
        {"SemiCondensed", 4},  {"Normal", 5},         {"SemiExpanded", 6},
        {"Expanded", 7},       {"ExtraExpanded", 8},  {"UltraExpanded", 9}};
    std::string stretch = NameOf(Key(descriptor_, "/FontStretch"));
    for (const auto& [name, widthClass] : kStretches) {
      // Only an exact name from the table sets a width class.
      if (stretch == name) facts.widthClass = widthClass;
    }
    QPDFObjectHandle style = Key(descriptor_, "/Style");
    // /Style may hold /Panose in a dictionary or be the string itself; both are read.
    QPDFObjectHandle panose = style.isDictionary() ? Key(style, "/Panose") : style;
    if (panose.isString()) {
      // Two bytes of sFamilyClass, then the ten PANOSE bytes.
      std::string bytes = panose.getStringValue();
      // Byte 2 is the PANOSE family (2, Latin text), byte 3 the serif style and byte 5 the
      // proportion, read by the same rules as the program's OS/2 PANOSE.
      if (bytes.size() >= 12 && bytes[2] == 2) {
        auto serifStyle = static_cast<unsigned char>(bytes[3]);
        if (serifStyle >= 2 && serifStyle <= 10) facts.serif = 1;
        if (serifStyle >= 11 && serifStyle <= 15) facts.serif = 0;
        facts.monospaced = bytes[5] == 9;
      }
    }
  }

  void TakeProgramStyle() {
    ProgramStyle style = program_->Style();
    FontStyleFacts& facts = font_->styleFacts;
    // The program wins where it says something; italic and bold are always taken from it, even as
    // false, while monospaced holds if either side says so.
    if (style.weight != 0) facts.weight = style.weight;
    if (style.widthClass != 0) facts.widthClass = style.widthClass;
    facts.italic = style.italic;
    facts.bold = style.bold;
    if (style.serif >= 0) facts.serif = style.serif;
    facts.monospaced = facts.monospaced || style.monospaced;
  }

  bool HasEmbeddedProgram() const {
    return Key(descriptor_, "/FontFile").isStream() || Key(descriptor_, "/FontFile2").isStream() ||
           Key(descriptor_, "/FontFile3").isStream();
  }

  bool Symbolic() const { return (font_->info.flags & 4) != 0; }

  void OpenProgram() {
    if (!descriptor_.isDictionary()) return;
    QPDFObjectHandle stream;
    // Only the first stream present is used: FontFile, then FontFile2, then FontFile3.
    if ((stream = Key(descriptor_, "/FontFile")).isStream()) {
      programKind_ = ProgramKind::kType1;
    } else if ((stream = Key(descriptor_, "/FontFile2")).isStream()) {
      programKind_ = ProgramKind::kTrueType;
    } else if ((stream = Key(descriptor_, "/FontFile3")).isStream()) {
      std::string kind = NameOf(Key(stream.getDict(), "/Subtype"));
      // FontFile3 of any subtype but OpenType is read as CFF; a simple font with such a program
      // reports itself as Type1.
      programKind_ = kind == "OpenType" ? ProgramKind::kOpenType : ProgramKind::kCff;
      if (!font_->composite && kind != "OpenType") font_->info.type = FontType::kType1;
    } else {
      return;
    }
    auto data = ReadStream(stream, kMaxProgramBytes, reporter_, "font program");
    if (!data) return;
    program_ = FontProgram::Open(std::move(*data));
    if (program_) TakeProgramStyle();
    // On failure the kind goes back to none, so later steps treat the font as not embedded.
    if (!program_) {
      reporter_.Warn("embedded font program can't be read");
      programKind_ = ProgramKind::kNone;
    } else if (programKind_ == ProgramKind::kOpenType) {
      // An OpenType program is settled here as TrueType (a (3,1) cmap or an sfnt face) or CFF, the
      // two kinds the later steps know.
      programKind_ = program_->HasCmap(3, 1) || program_->IsTrueType() ? ProgramKind::kTrueType
                                                                       : ProgramKind::kCff;
    }
  }

  void ReadToUnicode() {
    QPDFObjectHandle stream = Key(dict_, "/ToUnicode");
    if (stream.isNull()) return;
    if (!stream.isStream()) {
      // A name here (such as /Identity) is passed over without a warning.
      if (!stream.isName()) reporter_.Warn("ToUnicode is not a stream");
      return;
    }
    auto data = ReadStream(stream, kMaxCMapBytes, reporter_, "ToUnicode CMap");
    if (!data) return;
    ParsedCMap cmap = ParseCMap(*data);
    for (const auto& problem : cmap.problems) reporter_.Warn("ToUnicode: " + problem);
    if (cmap.unicode.empty()) reporter_.Warn("ToUnicode CMap maps nothing");
    // Replaces the map even when it is empty.
    font_->toUnicode = std::move(cmap.unicode);
  }

  // ---- simple fonts ---------------------------------------------------------------------

  void LoadSimple() {
    // Order matters: the matrix gives the widths their scale, the encoding names the glyphs, and
    // the widths must be known before codes are ranked.
    Guarded(reporter_, "font matrix", [&] { ReadFontMatrix(); });
    Guarded(reporter_, "encoding", [&] { BuildEncoding(); });
    Guarded(reporter_, "glyph names", [&] { ResolveEncodingText(); });
    Guarded(reporter_, "widths", [&] { ReadSimpleWidths(); });
    Guarded(reporter_, "character set", [&] { BuildSimpleEncodable(); });
  }

  void ReadFontMatrix() {
    // Only a Type3 font reads /FontMatrix; other fonts keep the 0.001 scale.
    if (subtype_ != "Type3") return;
    QPDFObjectHandle matrix = Key(dict_, "/FontMatrix");
    if (!matrix.isArray() || matrix.getArrayNItems() != 6) {
      reporter_.Warn("Type3 font without a valid FontMatrix");
      return;
    }
    double values[6];
    for (int i = 0; i < 6; ++i) {
      auto value = NumberOf(matrix.getArrayItem(i));
      if (!value) {
        reporter_.Warn("Type3 FontMatrix holds a non-number");
        return;
      }
      values[i] = *value;
    }
    // Copied only when all six are numbers, so a bad array leaves the default whole.
    std::copy(values, values + 6, font_->matrix);
  }

  void UseTable(const char* const* table) {
    // Null table entries become empty names.
    for (uint32_t code = 0; code < 256; ++code) names_[code] = table[code] ? table[code] : "";
  }

  // The encoding the font has without /Encoding, or under a /Differences without a base.
  void UseBuiltinEncoding() {
    // Symbol and ZapfDingbats tables apply only when no program is embedded; an embedded Type1 or
    // CFF program gives its own encoding, and StandardEncoding when that names nothing.
    if (standard_ && standard::IsSymbol(*standard_) && !program_) {
      UseTable(encodings::kSymbolEncoding);
    } else if (standard_ && standard::IsZapfDingbats(*standard_) && !program_) {
      UseTable(encodings::kZapfDingbatsEncoding);
    } else if (program_ &&
               (programKind_ == ProgramKind::kType1 || programKind_ == ProgramKind::kCff)) {
      names_ = program_->BuiltinEncoding();
      bool any = std::any_of(names_.begin(), names_.end(), [](auto& n) { return !n.empty(); });
      if (!any) UseTable(encodings::kStandardEncoding);
    } else if (subtype_ == "Type3") {
      // Type3 fonts have no encoding beyond their Differences.
    } else if (programKind_ == ProgramKind::kTrueType && Symbolic()) {
      // Symbolic TrueType fonts reach their glyphs through the font's cmap; no names.
    } else {
      UseTable(encodings::kStandardEncoding);
    }
  }

  void BuildEncoding() {
    QPDFObjectHandle encoding = Key(dict_, "/Encoding");
    // hasEncoding_ is set for any name or dictionary, known or not; TrueTypeGlyph reads it.
    if (encoding.isName()) {
      hasEncoding_ = true;
      if (const char* const* table = encodings::ByName(NameOf(encoding))) {
        UseTable(table);
      } else {
        reporter_.Warn("unknown encoding '" + NameOf(encoding) + "'");
        UseBuiltinEncoding();
      }
      return;
    }
    if (!encoding.isDictionary()) {
      if (!encoding.isNull()) reporter_.Warn("Encoding is neither a name nor a dictionary");
      UseBuiltinEncoding();
      return;
    }
    hasEncoding_ = true;
    QPDFObjectHandle base = Key(encoding, "/BaseEncoding");
    const char* const* table = base.isName() ? encodings::ByName(NameOf(base)) : nullptr;
    if (table) {
      UseTable(table);
    } else {
      if (!base.isNull()) reporter_.Warn("unknown BaseEncoding");
      UseBuiltinEncoding();
    }
    ApplyDifferences(Key(encoding, "/Differences"));
  }

  void ApplyDifferences(QPDFObjectHandle differences) {
    if (differences.isNull()) return;
    if (!differences.isArray()) {
      reporter_.Warn("Differences is not an array");
      return;
    }
    int items = differences.getArrayNItems();
    if (items > kMaxDifferencesItems) {
      reporter_.Warn("Differences too long, cut");
      items = kMaxDifferencesItems;
    }
    // Names before the first integer are ignored. Example: [32 /space /exclam 65 /A] sets 32, 33
    // and 65. Counting goes on past 255, but only codes 0..255 are stored.
    int64_t code = -1;
    for (int i = 0; i < items; ++i) {
      QPDFObjectHandle item = differences.getArrayItem(i);
      if (item.isInteger()) {
        code = item.getIntValue();
      } else if (item.isName()) {
        if (code >= 0 && code < 256) {
          names_[static_cast<std::size_t>(code)] = NameOf(item);
          namedByDifferences_[static_cast<std::size_t>(code)] = true;
        }
        if (code >= 0) ++code;
      }
    }
  }

  void ResolveEncodingText() {
    std::unordered_map<uint32_t, char32_t> unicodeByGlyph;
    bool symbolicTrueType = programKind_ == ProgramKind::kTrueType && program_;
    // For a TrueType program the Unicode cmap is read backwards once, before the loop, not per
    // code.
    if (symbolicTrueType) unicodeByGlyph = program_->UnicodeByGlyph();
    for (uint32_t code = 0; code < 256; ++code) {
      // Text comes from the encoding's name first, then from the program, and last, in a Type3
      // font, from the code itself.
      std::u16string text = GlyphNameToUnicode(names_[code]);
      if (text.empty() && program_) text = TextFromProgram(code, unicodeByGlyph);
      // Type3 glyph names are the producer's own ("square", "g7"): the code stands for itself.
      if (text.empty() && subtype_ == "Type3" && !names_[code].empty() && code >= 32 &&
          code != 127) {
        utf16::Append(text, static_cast<char32_t>(code));
      }
      // Ligature characters are spelt out here, so both decoding and ranking see "fi", not U+FB01.
      font_->codeText[code] = DecomposeLigature(std::move(text));
    }
  }

  // For glyphs the encoding doesn't name usefully: the program's own glyph name or cmap.
  std::u16string TextFromProgram(uint32_t code,
                                 const std::unordered_map<uint32_t, char32_t>& byGlyph) {
    uint32_t gid = GlyphOfCode(code);
    // No glyph, no text.
    if (gid == 0) return {};
    std::u16string text;
    auto mapped = byGlyph.find(gid);
    if (mapped != byGlyph.end()) {
      utf16::Append(text, mapped->second);
      return text;
    }
    text = GlyphNameToUnicode(program_->GlyphName(gid));
    if (!text.empty()) return text;
    // A symbolic TrueType font reached through its (3,0) cmap: the code stands for itself.
    if (programKind_ == ProgramKind::kTrueType && names_[code].empty() && code >= 32) {
      utf16::Append(text, static_cast<char32_t>(code));
    }
    return text;
  }

  // Tries in turn: the glyph name through the (3,1) cmap when the font has an /Encoding; the (3,0)
  // cmap at the code plus 0, F000, F100 and F200; the (1,0) cmap; the name in the program; the
  // name through (3,1) again; and, only for a program with none of those cmaps, the code as the
  // glyph index. Example: code 41 in a (3,0) font mapping F041 is found at the second prefix.
  uint32_t TrueTypeGlyph(uint32_t code) const {
    const std::string& name = names_[code];
    if (hasEncoding_ && !name.empty() && program_->HasCmap(3, 1)) {
      auto text = GlyphNameToUnicode(name);
      if (auto point = SingleCodePoint(text)) {
        if (uint32_t gid = program_->GlyphByCmap(3, 1, *point)) return gid;
      }
    }
    if (program_->HasCmap(3, 0)) {
      for (uint32_t prefix : {0u, 0xF000u, 0xF100u, 0xF200u}) {
        if (uint32_t gid = program_->GlyphByCmap(3, 0, prefix + code)) return gid;
      }
    }
    if (program_->HasCmap(1, 0)) {
      if (uint32_t gid = program_->GlyphByCmap(1, 0, code)) return gid;
    }
    if (!name.empty()) {
      if (uint32_t gid = program_->GlyphByName(name)) return gid;
      auto text = GlyphNameToUnicode(name);
      if (auto point = SingleCodePoint(text)) {
        if (uint32_t gid = program_->GlyphByCmap(3, 1, *point)) return gid;
      }
    }
    if (!program_->HasCmap(3, 0) && !program_->HasCmap(1, 0) && !program_->HasCmap(3, 1)) {
      return code;
    }
    return 0;
  }

  uint32_t GlyphOfCode(uint32_t code) const {
    if (!program_) return 0;
    if (programKind_ == ProgramKind::kTrueType) return TrueTypeGlyph(code);
    // Programs other than TrueType are reached by glyph name alone.
    if (!names_[code].empty()) return program_->GlyphByName(names_[code]);
    return 0;
  }

  double WidthFromFallbacks(uint32_t code) const {
    // The standard font's metrics by glyph name come first, then the program's advance, then
    // /MissingWidth.
    if (standard_) {
      int width = standard::WidthOf(*standard_, names_[code]);
      if (width >= 0) return width;
    }
    if (program_) {
      if (uint32_t gid = GlyphOfCode(code)) {
        if (auto width = program_->AdvanceWidth(gid)) return *width;
      }
    }
    return missingWidth_;
  }

  void ReadSimpleWidths() {
    // Example: a Type3 matrix of 0.01 makes a width of 50 an advance of 0.5, as 500 is with the
    // usual 0.001.
    double scale = subtype_ == "Type3" ? font_->matrix[0] : 0.001;
    std::array<std::optional<double>, 256> widths;
    QPDFObjectHandle array = Key(dict_, "/Widths");
    if (array.isArray()) {
      auto first = NumberOf(Key(dict_, "/FirstChar"));
      // A missing /FirstChar is read as 0.
      int64_t firstChar = first ? static_cast<int64_t>(*first) : 0;
      if (!first) reporter_.Warn("Widths without FirstChar");
      int items = array.getArrayNItems();
      if (items > 256) reporter_.Warn("Widths longer than 256 entries, cut");
      for (int i = 0; i < std::min(items, 256); ++i) {
        int64_t code = firstChar + i;
        if (code < 0 || code > 255) continue;
        widths[static_cast<std::size_t>(code)] = NumberOf(array.getArrayItem(i));
      }
    } else if (!standard_ || subtype_ == "Type3") {
      reporter_.Warn(array.isNull() ? "font without widths" : "Widths is not an array");
    }
    for (uint32_t code = 0; code < 256; ++code) {
      double width = widths[code] ? *widths[code] : WidthFromFallbacks(code);
      // Widths that are not finite or exceed 1e6 in size become 0.
      if (!std::isfinite(width) || std::fabs(width) > 1e6) width = 0;
      font_->codeAdvance[code] = width * scale;
    }
  }

  bool SimpleCodeShowable(uint32_t code) const {
    if (subtype_ == "Type3") {
      QPDFObjectHandle procs = Key(dict_, "/CharProcs");
      // A Type3 code shows something only when /CharProcs has a procedure under its glyph name.
      return !names_[code].empty() && procs.isDictionary() && procs.hasKey("/" + names_[code]);
    }
    // Without a program any code with text counts, as there is nothing to check it against.
    if (!program_) return !font_->codeText[code].empty() || font_->toUnicode.contains(code);
    // Blank text admits an empty glyph, so a space with no outline still counts.
    bool blank = IsBlankText(font_->TextOfCode(code));
    return program_->HasRealGlyph(GlyphOfCode(code), blank);
  }

  // When several codes show one character, new text uses the best of them: the code equal
  // to the character (word spacing widens only a space at 32, and producers keep letters at
  // their usual codes), then a code the PDF itself maps (ToUnicode or Differences), then one
  // only the font program's built-in encoding knows, whose width is often a placeholder; last,
  // a code whose width is 0 for a character that takes room (Scribus leaves code 32 at width 0
  // beside the space it uses at 35: written there, every space would vanish). Lowest code
  // first within each rank.
  void BuildSimpleEncodable() {
    constexpr int kRanks = 4;
    // Lower ranks fill first and a point once filled is never replaced, so within a rank the
    // lowest showable code wins. Example: code 32 with width 0 and code 35 with text " ": 32 is
    // rank 3, 35 rank 1 or 2, so spaces are written at 35.
    for (int rank = 0; rank < kRanks; ++rank) {
      for (uint32_t code = 0; code < 256; ++code) {
        auto point = SingleCodePoint(font_->TextOfCode(code));
        if (!point || font_->encodable.contains(*point) || EncodingRank(code, *point) != rank) {
          continue;
        }
        if (SimpleCodeShowable(code)) font_->encodable[*point] = {code, 1};
      }
    }
    // Only ligatures the PDF names itself: those its producer set the text with.
    for (uint32_t code = 0; code < 256; ++code) {
      const std::u16string text = font_->TextOfCode(code);
      // Ligatures also need a positive width and a glyph that shows.
      const bool named = font_->toUnicode.contains(code) || namedByDifferences_[code];
      if (named && IsLigatureText(text) && font_->codeAdvance[code] > 0 &&
          SimpleCodeShowable(code)) {
        font_->OfferLigature(text, {code, 1});
      }
    }
  }

  int EncodingRank(uint32_t code, char32_t point) const {
    // Checked first, so a zero-width code ranks last even when it equals its character.
    if (font_->codeAdvance[code] == 0 && TakesRoom(point)) return 3;
    if (point == static_cast<char32_t>(code)) return 0;
    if (font_->toUnicode.contains(code) || namedByDifferences_[code]) return 1;
    return 2;
  }

  // ---- composite fonts ------------------------------------------------------------------

  void LoadComposite() {
    // The default codespace: two-byte codes 0000..FFFF.
    font_->codespace = {{0, 0xFFFF, 2}};
    Guarded(reporter_, "CMap", [&] { ReadEncodingCMap(); });
    Guarded(reporter_, "widths", [&] { ReadCidWidths(); });
    Guarded(reporter_, "CIDToGIDMap", [&] { ReadCidToGid(); });
    Guarded(reporter_, "glyph names", [&] { DeriveCidText(); });
    Guarded(reporter_, "character set", [&] { BuildCompositeEncodable(); });
  }

  void ReadEncodingCMap() {
    QPDFObjectHandle encoding = Key(dict_, "/Encoding");
    if (encoding.isName()) {
      std::string name = NameOf(encoding);
      // Identity CMaps keep the code as the CID, which identityCids already says.
      if (name == "Identity-H" || name == "Identity-V") return;
      // Unicode-keyed CMaps: the code is the text even without the CMap file.
      if (name.starts_with("Uni") &&
          (name.find("UCS2") != std::string::npos || name.find("UTF16") != std::string::npos)) {
        // Only noted here; DeriveCidText passes it on to the font.
        unicodeCodes_ = true;
      }
      reporter_.Warn("predefined CMap '" + name + "' not available, read as two-byte codes");
      return;
    }
    if (!encoding.isStream()) {
      reporter_.Warn("Type0 font without a usable Encoding, read as Identity-H");
      return;
    }
    auto data = ReadStream(encoding, kMaxCMapBytes, reporter_, "CMap");
    if (!data) return;
    ParsedCMap cmap = ParseCMap(*data);
    for (const auto& problem : cmap.problems) reporter_.Warn("CMap: " + problem);
    std::string useCMap = cmap.useCMap;
    // /UseCMap may be in the CMap text or in the stream dictionary.
    if (useCMap.empty()) useCMap = NameOf(Key(encoding.getDict(), "/UseCMap"));
    if (!cmap.codespace.empty()) font_->codespace = cmap.codespace;
    if (!cmap.cids.empty()) {
      font_->identityCids = false;
      font_->cidRanges = std::move(cmap.cids);
      // Sorted by low for CidOf's binary search; stable keeps the file's order among ranges of one
      // start.
      std::stable_sort(font_->cidRanges.begin(), font_->cidRanges.end(),
                       [](const CidRange& a, const CidRange& b) { return a.low < b.low; });
    }
    if (!useCMap.empty() && useCMap != "Identity-H" && useCMap != "Identity-V") {
      reporter_.Warn("CMap uses '" + useCMap + "', which is not available");
    }
  }

  void AddWidthRange(uint32_t first, uint32_t last, std::optional<double> width) {
    // Missing, non-finite or reversed entries are dropped without a word; past the cap the flag is
    // set and reported once after the loop.
    if (!width || !std::isfinite(*width) || first > last) return;
    if (font_->cidWidths.size() >= kMaxWidthRanges) {
      widthsCut_ = true;
      return;
    }
    font_->cidWidths.push_back({first, last, *width});
  }

  void ReadCidWidths() {
    if (auto dw = NumberOf(Key(descendant_, "/DW"))) font_->defaultWidth = *dw;
    QPDFObjectHandle w = Key(descendant_, "/W");
    if (w.isNull()) return;
    if (!w.isArray()) {
      reporter_.Warn("W is not an array");
      return;
    }
    int items = w.getArrayNItems();
    if (items > kMaxWidthItems) {
      reporter_.Warn("W too long, cut");
      items = kMaxWidthItems;
    }
    // One budget for top-level ranges and inner array entries alike, so nesting can't multiply the
    // work.
    int budget = kMaxWidthItems;  // all entries of all inner arrays together
    // Two forms: c [w1 w2 ...] and c_first c_last w. Example: [1 [500 600] 10 20 250] gives CID 1
    // 500, CID 2 600 and CIDs 10..20 250.
    for (int i = 0; i < items && budget > 0;) {
      auto first = NumberOf(w.getArrayItem(i));
      // The first bad CID ends the whole array; ranges read before it stay.
      if (!first || *first < 0 || *first > kMaxCid) {
        reporter_.Warn("W holds a bad CID");
        break;
      }
      uint32_t cid = static_cast<uint32_t>(*first);
      QPDFObjectHandle next = i + 1 < items ? w.getArrayItem(i + 1) : QPDFObjectHandle::newNull();
      if (next.isArray()) {
        int count = std::min(next.getArrayNItems(), budget);
        budget -= count;
        for (int k = 0; k < count; ++k) {
          const uint32_t at = cid + static_cast<uint32_t>(k);  // k counts up from 0
          // Consecutive CIDs stop at 0xFFFF.
          if (at > kMaxCid) break;
          AddWidthRange(at, at, NumberOf(next.getArrayItem(k)));
        }
        i += 2;
      } else if (i + 2 < items) {
        auto last = NumberOf(next);
        if (!last || *last < *first) {
          reporter_.Warn("W holds a bad CID range");
          break;
        }
        // The last CID is capped at 0xFFFF.
        AddWidthRange(cid, static_cast<uint32_t>(std::min<double>(*last, kMaxCid)),
                      NumberOf(w.getArrayItem(i + 2)));
        --budget;
        i += 3;
      } else {
        reporter_.Warn("W ends in the middle of an entry");
        break;
      }
    }
    if (widthsCut_) reporter_.Warn("W has too many entries, cut");
    // Sorted by first for the binary searches in WidthOfCid and HasListedWidth.
    std::stable_sort(font_->cidWidths.begin(), font_->cidWidths.end(),
                     [](const WidthRange& a, const WidthRange& b) { return a.first < b.first; });
  }

  void ReadCidToGid() {
    QPDFObjectHandle map = Key(descendant_, "/CIDToGIDMap");
    if (!map.isStream()) return;
    auto data = ReadStream(map, kMaxCidToGidBytes, reporter_, "CIDToGIDMap");
    if (!data) return;
    cidToGid_.reserve(data->size() / 2);
    // Two big-endian bytes per CID, starting at CID 0; an odd trailing byte is ignored. Example:
    // 00 05 maps CID 0 to GID 5.
    for (size_t i = 0; i + 1 < data->size(); i += 2) {
      cidToGid_.push_back(static_cast<uint16_t>((static_cast<unsigned char>((*data)[i]) << 8) |
                                                static_cast<unsigned char>((*data)[i + 1])));
    }
    hasCidToGidStream_ = true;
  }

  uint32_t GlyphOfCid(uint32_t cid) const {
    if (!program_) return 0;
    if (programKind_ == ProgramKind::kTrueType) {
      // A TrueType program without a map stream uses the CID as the glyph index; a CID past the
      // end of a map gets 0.
      if (!hasCidToGidStream_) return cid;
      return cid < cidToGid_.size() ? cidToGid_[cid] : 0;
    }
    return program_->GlyphByCid(cid);
  }

  // Without ToUnicode, the program is the way to the text: glyph names (CFF subsets from
  // Ghostscript) or the TrueType Unicode cmap read backwards.
  void DeriveCidText() {
    // Set even without a program, so Unicode CMaps still give text.
    font_->codesAreUnicode = unicodeCodes_;
    if (!program_) return;
    std::unordered_map<uint32_t, char32_t> byGlyph = program_->UnicodeByGlyph();
    std::unordered_map<uint32_t, uint32_t> cidOfGlyph;  // only when a map stream reorders
    // At most 65536 glyphs are visited.
    uint32_t glyphs = std::min<uint32_t>(program_->GlyphCount(), kMaxCid + 1);
    if (programKind_ == ProgramKind::kTrueType && hasCidToGidStream_) {
      // emplace keeps the lowest CID for a glyph several CIDs reach.
      for (uint32_t cid = 0; cid < cidToGid_.size(); ++cid) cidOfGlyph.emplace(cidToGid_[cid], cid);
    }
    bool cidKeyed = programKind_ != ProgramKind::kTrueType && program_->IsCidKeyed();
    if (cidKeyed) return;  // CID-keyed CFF has no names; its text needs ToUnicode
    // GID 0 is .notdef and is skipped.
    for (uint32_t gid = 1; gid < glyphs; ++gid) {
      std::u16string text;
      auto mapped = byGlyph.find(gid);
      if (mapped != byGlyph.end()) {
        utf16::Append(text, mapped->second);
      } else {
        text = GlyphNameToUnicode(program_->GlyphName(gid));
      }
      if (text.empty()) continue;
      text = DecomposeLigature(std::move(text));
      uint32_t cid = gid;
      // With a map stream, a glyph no CID reaches gives no text.
      if (!cidOfGlyph.empty()) {
        auto found = cidOfGlyph.find(gid);
        if (found == cidOfGlyph.end()) continue;
        cid = found->second;
      }
      font_->cidText.emplace(cid, std::move(text));
    }
  }

  uint8_t CodeLengthOf(uint32_t code) const {
    // The first range whose bounds hold the code numerically decides; 0 means no range, and the
    // code is then never offered.
    for (const auto& range : font_->codespace) {
      if (code >= range.low && code <= range.high) return range.bytes;
    }
    return 0;
  }

  bool CompositeCodeShowable(uint32_t code, std::u16string_view text) const {
    // A blank glyph can't show that it is missing: only one the producer gave a width is used.
    if (IsBlankText(text) && !font_->HasListedWidth(font_->CidOf(code))) return false;
    if (!program_) return true;
    return program_->HasRealGlyph(GlyphOfCid(font_->CidOf(code)), IsBlankText(text));
  }

  void OfferCode(uint32_t code) {
    uint8_t length = CodeLengthOf(code);
    if (length == 0) return;
    std::u16string text = font_->TextOfCode(code);
    // A ligature is offered on its own track; its text is never one code point, so it stops at the
    // check below.
    if (IsLigatureText(text) && CompositeCodeShowable(code, text)) {
      font_->OfferLigature(text, {code, length});
    }
    auto point = SingleCodePoint(text);
    if (!point) return;
    auto existing = font_->encodable.find(*point);
    // The lowest code wins, and a higher one is rejected before any glyph is loaded.
    if (existing != font_->encodable.end() && existing->second.code <= code) return;
    if (CompositeCodeShowable(code, text)) font_->encodable[*point] = {code, length};
  }

  void BuildCompositeEncodable() {
    // toUnicode iterates in no fixed order, which OfferCode's lowest-code rule makes harmless.
    for (const auto& [code, text] : font_->toUnicode) OfferCode(code);
    // cidText is keyed by CID, so its keys serve as codes only when codes are CIDs.
    if (font_->identityCids) {
      for (const auto& [cid, text] : font_->cidText) {
        if (!font_->toUnicode.contains(cid)) OfferCode(cid);
      }
    }
  }

  // ---- both -----------------------------------------------------------------------------

  void ComputeSpaceAdvance() {
    std::optional<double> space;
    // Tries code 32 when its text is a space, then the code new spaces are written with, then any
    // code showing a space, then a tab, then the estimate.
    if (!font_->composite) {
      if (font_->TextOfCode(32) == u" " && font_->codeAdvance[32] > 0)
        space = font_->codeAdvance[32];
    }
    if (!space) {
      auto found = font_->encodable.find(U' ');
      if (found != font_->encodable.end()) {
        double advance = font_->AdvanceOfCode(found->second.code);
        if (advance > 0) space = advance;
      }
    }
    if (!space && !font_->composite) {
      for (uint32_t code = 0; code < 256 && !space; ++code) {
        if (font_->TextOfCode(code) == u" " && font_->codeAdvance[code] > 0) {
          space = font_->codeAdvance[code];
        }
      }
    }
    if (!space) {
      // Qt's PDF writer (wkhtmltopdf) names its space glyph a tab.
      auto found = font_->encodable.find(U'\t');
      if (found != font_->encodable.end()) {
        double advance = font_->AdvanceOfCode(found->second.code);
        if (advance > 0) space = advance;
      }
    }
    font_->spaceAdvance = space && std::isfinite(*space) ? *space : EstimatedSpace();
  }

  // Half the average glyph advance, kept within a sensible part of an em.
  double EstimatedSpace() const {
    double sum = 0;
    int count = 0;
    if (font_->composite) {
      for (const auto& range : font_->cidWidths) {
        if (range.width > 0) {
          sum += range.width / 1000.0;
          ++count;
        }
      }
    } else {
      for (double advance : font_->codeAdvance) {
        if (advance > 0) {
          sum += advance;
          ++count;
        }
      }
    }
    // A Type3 em is matrix[0] * 1000 text units: 1 for the usual 0.001, 10 for 0.01.
    double em = subtype_ == "Type3" ? std::fabs(font_->matrix[0]) * 1000.0 : 1.0;
    if (em <= 0 || !std::isfinite(em)) em = 1.0;
    if (count == 0) return 0.25 * em;
    // Example: an average advance of 0.6 gives 0.3; an average of 0.2 gives 0.1, raised to 0.15.
    return std::clamp(sum / count * 0.5, 0.15 * em, 0.5 * em);
  }

  QPDFObjectHandle dict_;
  Reporter reporter_;
  std::shared_ptr<LoadedFont> font_;
  std::string subtype_;
  std::string cidSubtype_;
  QPDFObjectHandle descendant_ = QPDFObjectHandle::newNull();
  QPDFObjectHandle descriptor_ = QPDFObjectHandle::newNull();
  // Points into the standard font tables; not owned.
  const standard::StandardFont* standard_ = nullptr;
  // Lives only while loading: every fact the font needs from the program is copied into it.
  std::unique_ptr<FontProgram> program_;
  ProgramKind programKind_ = ProgramKind::kNone;
  double missingWidth_ = 0;
  // The encoding's glyph names by code, from BuildEncoding; empty where nothing names a glyph.
  std::array<std::string, 256> names_;
  std::bitset<256> namedByDifferences_;
  bool hasEncoding_ = false;
  bool unicodeCodes_ = false;
  bool widthsCut_ = false;
  std::vector<uint16_t> cidToGid_;
  bool hasCidToGidStream_ = false;
};

}  // namespace

std::shared_ptr<PdfFont> PdfFont::Load(QPDFObjectHandle fontDict, ErrorSink& errors) {
  try {
    return FontLoader(fontDict, errors).Load();
  } catch (const std::exception& e) {
    errors.Report(kFontErrorCode, std::string("Font can't be read: ") + e.what(), kFontWarning);
  }
  NullErrorSink quiet;
  return FontLoader(QPDFObjectHandle::newNull(), quiet).Load();
}

}  // namespace pdfcore
