/*
 * Keeps the PDF objects of one TrueType or CFF face, shown as a Type0 font whose codes are glyph
 * ids. The constructor makes the descriptor, the CIDFont and the Type0 dictionary as indirect
 * objects, and fills /W and /ToUnicode with every glyph of the face's character map. UseGlyph
 * records glyphs as text is shown. Build replaces those tables with ones for the used glyphs only,
 * adds a subset tag to the name and embeds the subset program. trimmed_ records which of the two
 * states the objects are in, so a UseGlyph after Build can restore the full tables.
 */
#include "textout/embedded_font.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "Utf16.h"

namespace pdfcore {
namespace {

std::string Hex4(uint32_t value) {
  char buffer[8];
  std::snprintf(buffer, sizeof(buffer), "%04X", value & 0xFFFFu);
  return buffer;
}

// UTF-16BE of a code point as the hex digits of a CMap destination string.
std::string Utf16Hex(char32_t codePoint) {
  char16_t units[2] = {};
  std::string hex;
  // A code point above U+FFFF encodes as a surrogate pair and yields eight hex digits; one below
  // it yields four.
  for (size_t i = 0, count = utf16::Encode(codePoint, units); i < count; ++i) hex += Hex4(units[i]);
  return hex;
}

QPDFObjectHandle Number(double value) { return QPDFObjectHandle::newReal(value, 3, true); }

constexpr int32_t kFlagFixedPitch = 1;
constexpr int32_t kFlagSymbolic = 4;
constexpr int32_t kFlagItalic = 64;

}  // namespace

EmbeddedFont::EmbeddedFont(QPDF& pdf, const SfntFace& face) : pdf_(pdf), face_(face) {
  auto systemInfo = QPDFObjectHandle::newDictionary();
  systemInfo.replaceKey("/Registry", QPDFObjectHandle::newString("Adobe"));
  systemInfo.replaceKey("/Ordering", QPDFObjectHandle::newString("Identity"));
  systemInfo.replaceKey("/Supplement", QPDFObjectHandle::newInteger(0));

  // The descriptor must exist before SetDescriptor fills it and before the CIDFont dictionary
  // refers to it.
  descriptor_ = pdf_.makeIndirectObject(QPDFObjectHandle::newDictionary());
  SetDescriptor(face_.PostScriptName(), {});

  auto cidFont = QPDFObjectHandle::newDictionary();
  cidFont.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  cidFont.replaceKey("/Subtype",
                     QPDFObjectHandle::newName(face_.IsCff() ? "/CIDFontType0" : "/CIDFontType2"));
  cidFont.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + face_.PostScriptName()));
  cidFont.replaceKey("/CIDSystemInfo", systemInfo);
  cidFont.replaceKey("/FontDescriptor", descriptor_);
  // Only TrueType fonts get the identity CIDToGIDMap, making each CID the glyph id; CFF fonts are
  // written without the key.
  if (!face_.IsCff()) cidFont.replaceKey("/CIDToGIDMap", QPDFObjectHandle::newName("/Identity"));
  cidFont_ = pdf_.makeIndirectObject(cidFont);

  auto dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type0"));
  dict.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + face_.PostScriptName()));
  dict.replaceKey("/Encoding", QPDFObjectHandle::newName("/Identity-H"));
  dict.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({cidFont_}));
  type0_ = pdf_.makeIndirectObject(dict);
  SetEditingTables();
}

void EmbeddedFont::SetEditingTables() {
  std::map<uint32_t, char32_t> all;
  // The map is keyed by glyph id, and emplace keeps the first code point met for a glyph. The
  // following insert adds only used glyphs the character map lacks, so only those keep the code
  // point recorded by UseGlyph.
  for (const auto& [codePoint, glyph] : face_.CharacterMap()) all.emplace(glyph, codePoint);
  for (const auto& entry : glyphs_) all.insert(entry);
  cidFont_.replaceKey("/W", WidthsArray(all));
  type0_.replaceKey("/ToUnicode", ToUnicodeStream(all));
  trimmed_ = false;
}

void EmbeddedFont::UseGlyph(uint32_t glyph, char32_t codePoint) {
  glyphs_.emplace(glyph, codePoint);
  // Written again after the document was written: reading needs the whole tables back.
  if (trimmed_) SetEditingTables();
}

std::string EmbeddedFont::SubsetTag() const {
  // Stable for the same glyphs of the same font, different for different subsets.
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](uint64_t value) {
    hash ^= value;
    hash *= 1099511628211ull;
  };
  // Mixes in the PostScript name's bytes and then the used glyph ids in ascending order, by xor
  // and multiply. Code points take no part, so the same glyphs reached through different
  // characters give the same tag.
  for (char c : face_.PostScriptName()) mix(static_cast<unsigned char>(c));
  for (const auto& [glyph, codePoint] : glyphs_) mix(glyph);
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    // Each step takes one base-26 digit of the hash as a capital letter, so the tag is always six
    // letters from A to Z.
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

QPDFObjectHandle EmbeddedFont::WidthsArray(const std::map<uint32_t, char32_t>& glyphs) const {
  auto widths = QPDFObjectHandle::newArray();
  QPDFObjectHandle run;
  uint32_t next = 0;
  // Consecutive ids share one run: glyphs 3, 4, 5 and 9 give [3 [w3 w4 w5] 9 [w9]]. next starts at
  // 0, but the uninitialized run makes the first glyph open a run in any case.
  for (const auto& [glyph, codePoint] : glyphs) {
    if (run.isInitialized() && glyph == next) {
      run.appendItem(QPDFObjectHandle::newInteger(face_.Width1000(glyph)));
    } else {
      if (run.isInitialized()) widths.appendItem(run);
      widths.appendItem(QPDFObjectHandle::newInteger(glyph));
      run = QPDFObjectHandle::newArray();
      run.appendItem(QPDFObjectHandle::newInteger(face_.Width1000(glyph)));
    }
    next = glyph + 1;
  }
  if (run.isInitialized()) widths.appendItem(run);
  return widths;
}

QPDFObjectHandle EmbeddedFont::ToUnicodeStream(const std::map<uint32_t, char32_t>& glyphs) const {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<uint32_t, char32_t>> entries(glyphs.begin(), glyphs.end());
  constexpr size_t kPerBlock = 100;  // CMap blocks hold at most 100 entries
  // 250 entries become blocks of 100, 100 and 50, each headed by its own count.
  for (size_t start = 0; start < entries.size(); start += kPerBlock) {
    size_t end = std::min(entries.size(), start + kPerBlock);
    cmap += std::to_string(end - start) + " beginbfchar\n";
    for (size_t i = start; i < end; ++i) {
      // The source code is the glyph id as four hex digits, matching the Identity-H codes; the
      // destination is the UTF-16BE of the recorded code point.
      cmap += "<" + Hex4(entries[i].first) + "> <" + Utf16Hex(entries[i].second) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return QPDFObjectHandle::newStream(&pdf_, cmap);
}

void EmbeddedFont::TakeHeightsOf(QPDFObjectHandle descriptor) {
  // Once heights_ is set, later descriptors are ignored. A rejected descriptor leaves heights_
  // unset, so a later one may still be taken.
  if (heights_ || !descriptor.isDictionary()) return;
  QPDFObjectHandle ascent = descriptor.getKey("/Ascent");
  QPDFObjectHandle descent = descriptor.getKey("/Descent");
  QPDFObjectHandle bbox = descriptor.getKey("/FontBBox");
  if (!ascent.isNumber() || !descent.isNumber() || !bbox.isArray() || bbox.getArrayNItems() != 4) {
    return;
  }
  // Starts from the face's own metrics, so italic angle, cap height and pitch stay the face's;
  // only ascent, descent and the box are replaced.
  FaceMetrics taken = face_.Metrics();
  taken.ascent = ascent.getNumericValue();
  taken.descent = descent.getNumericValue();
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle corner = bbox.getArrayItem(i);
    if (!corner.isNumber()) return;
    taken.bbox[i] = corner.getNumericValue();
  }
  constexpr double kMaxMetric = 1e5;  // glyph space units; past this the descriptor is junk
  for (double v :
       {taken.ascent, taken.descent, taken.bbox[0], taken.bbox[1], taken.bbox[2], taken.bbox[3]}) {
    // A NaN, an infinity or any value beyond 1e5 units rejects the whole descriptor, and nothing
    // is taken.
    if (!std::isfinite(v) || std::fabs(v) > kMaxMetric) return;
  }
  heights_ = taken;
  // Rewrites the descriptor under the current name. The empty program also removes any embedded
  // font file, so after Build the file returns only when Build runs again.
  SetDescriptor(baseFont_, {});
}

void EmbeddedFont::SetDescriptor(const std::string& baseFont, const std::string& program) {
  baseFont_ = baseFont;
  const FaceMetrics& m = heights_ ? *heights_ : face_.Metrics();
  // Symbolic is set for every font; fixed pitch and a nonzero italic angle add their own flags.
  int32_t flags = kFlagSymbolic;
  if (m.fixedPitch) flags |= kFlagFixedPitch;
  if (m.italicAngle != 0) flags |= kFlagItalic;

  QPDFObjectHandle& d = descriptor_;
  d.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
  d.replaceKey("/FontName", QPDFObjectHandle::newName("/" + baseFont));
  d.replaceKey("/Flags", QPDFObjectHandle::newInteger(flags));
  d.replaceKey("/FontBBox", QPDFObjectHandle::newArray({Number(m.bbox[0]), Number(m.bbox[1]),
                                                        Number(m.bbox[2]), Number(m.bbox[3])}));
  d.replaceKey("/ItalicAngle", Number(m.italicAngle));
  d.replaceKey("/Ascent", Number(m.ascent));
  d.replaceKey("/Descent", Number(m.descent));
  d.replaceKey("/CapHeight", Number(m.capHeight));
  d.replaceKey("/StemV", QPDFObjectHandle::newInteger(80));
  // Both file keys are removed first, so a rebuild, or a call with no program, never leaves an
  // earlier file behind.
  d.removeKey("/FontFile2");
  d.removeKey("/FontFile3");
  if (program.empty()) return;
  auto file = QPDFObjectHandle::newStream(&pdf_, program);
  // CFF data goes in as FontFile3 with subtype OpenType; TrueType data goes in as FontFile2, with
  // /Length1 set to the program's size in bytes.
  if (face_.IsCff()) {
    file.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/OpenType"));
    d.replaceKey("/FontFile3", file);
  } else {
    file.getDict().replaceKey("/Length1",
                              QPDFObjectHandle::newInteger(static_cast<long long>(program.size())));
    d.replaceKey("/FontFile2", file);
  }
}

void EmbeddedFont::Build(ErrorSink& errors) {
  std::set<uint32_t> used;
  for (const auto& entry : glyphs_) used.insert(entry.first);
  std::string program = face_.Subset(used);
  std::string baseFont = face_.PostScriptName();
  // An empty program means the subset could not be made. A warning is reported, and the font keeps
  // its plain name, with no tag and no embedded file.
  if (program.empty()) {
    errors.Report(-1, "Cannot subset font " + baseFont + "; it is written without embedding",
                  kReportFont | kReportWarning);
  } else {
    baseFont = SubsetTag() + "+" + baseFont;
  }
  SetDescriptor(baseFont, program);
  cidFont_.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + baseFont));
  // From here on, /W and /ToUnicode cover only the used glyphs; setting trimmed_ makes the next
  // UseGlyph restore the full tables.
  cidFont_.replaceKey("/W", WidthsArray(glyphs_));
  type0_.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + baseFont));
  type0_.replaceKey("/ToUnicode", ToUnicodeStream(glyphs_));
  trimmed_ = true;
}

}  // namespace pdfcore
