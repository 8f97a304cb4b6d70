/*
 * Turns UTF-16 text into placed runs of a text target: it picks the fonts, lays the characters out
 * into pieces of one font each with their bytes, widths and shifts, and places them with colour
 * operators and resource names. Select sets selection_, either the record's own document font or
 * installed faces found by family and look; Arrange then filters the text and lays it out in the
 * document font when it can encode everything, else in system faces character by character. Write
 * embeds the system faces on first use through FontOperand, and FinalizeFonts builds their subsets
 * once writing is done. Faces are cached by file, by resolved request and by character, failures
 * included, while lastWritten_, writtenWidth_ and spelling_ let Width and Write agree on text
 * measured whole and written in parts.
 */
#include "textout/text_output.h"

#include <cmath>
#include <cstdio>
#include <span>

#include "Utf16.h"
#include "base/number_format.h"
#include "textout/resources.h"

namespace pdfcore {
namespace {

// Caps the numbers written for one colour, whatever the colour entry holds.
constexpr size_t kMaxColorComponents = 32;

std::string CodePointText(char32_t codePoint) {
  char buffer[16];
  // Four hex digits at least: 0x9 gives "U+0009" and 0x1F600 gives "U+1F600".
  std::snprintf(buffer, sizeof(buffer), "U+%04X", static_cast<unsigned>(codePoint));
  return buffer;
}

bool IsControl(char32_t c) {
  // C0 controls, DEL and C1 controls, the byte order mark, and the noncharacters ending in FFFE or
  // FFFF in any plane: 0x1FFFF & 0xFFFE is 0xFFFE.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFEFF || (c & 0xFFFE) == 0xFFFE;
}

std::string Components(const std::vector<double>& values) {
  std::string out;
  // Each number is followed by a blank, so an operator can be appended directly: "0.5 0 1 " plus
  // "rg".
  for (size_t i = 0; i < values.size() && i < kMaxColorComponents; ++i) {
    out += FormatNumber(values[i]) + " ";
  }
  return out;
}

// Device colours as g / rg / k; components missing or of the wrong count give the space's
// initial colour (black).
std::string DeviceColorOperators(int32_t space, const ColorEntry* color, bool stroke) {
  // The three tables are indexed by the device space; ColorOperators passes only values from 0 up
  // to kDeviceCmyk.
  static constexpr size_t kCounts[] = {1, 3, 4};
  static constexpr const char* kFill[] = {"g", "rg", "k"};
  static constexpr const char* kStroke[] = {"G", "RG", "K"};
  std::vector<double> values(kCounts[space], 0.0);
  // Black is 0 in gray and RGB but 0 0 0 1 in CMYK.
  if (space == kDeviceCmyk) values[3] = 1.0;
  // The entry's components are used only when their count fits the space: four components given
  // for RGB still write "0 0 0 rg".
  if (color && color->components.size() == kCounts[space]) values = color->components;
  return Components(values) + (stroke ? kStroke[space] : kFill[space]) + "\n";
}

int32_t DeviceSpaceOfFamily(const std::string& family) {
  if (family == "DeviceGray") return kDeviceGray;
  if (family == "DeviceRGB") return kDeviceRgb;
  if (family == "DeviceCMYK") return kDeviceCmyk;
  return -1;
}

QPDFObjectHandle OwnedBy(QPDF& pdf, QPDFObjectHandle object) {
  // An indirect object of another document is copied into this one; direct objects and this
  // document's own objects are used as they are.
  if (object.isIndirect() && object.getOwningQPDF() != &pdf) return pdf.copyForeignObject(object);
  return object;
}

}  // namespace

TextOutput::TextOutput(QPDF& pdf) : pdf_(pdf) {}
TextOutput::~TextOutput() = default;

// ---- fonts ----

TextOutput::FaceSlot* TextOutput::SlotFor(const SystemFontFile& file) {
  auto key = std::make_pair(file.path, file.index);
  auto found = faces_.find(key);
  // A null slot is a file that failed to load before; it gives nullptr again without reloading.
  if (found != faces_.end()) return found->second ? found->second.get() : nullptr;
  std::unique_ptr<FaceSlot> slot;
  if (auto face = SfntFace::Load(file.path, file.index)) {
    slot = std::make_unique<FaceSlot>();
    slot->face = std::move(face);
  }
  FaceSlot* result = slot.get();
  faces_[key] = std::move(slot);  // failures are remembered too
  return result;
}

TextOutput::FaceSlot* TextOutput::ResolvedSlot(const FamilyRequest& request, const FontLook& look,
                                               bool sameKindToo) {
  // The key holds every input of ResolveFace: a bold upright sans request with sameKindToo set
  // gives "Arial-BoldMT|700|00051" followed by "|" and each candidate.
  std::string key = request.postScriptName + "|" + std::to_string(look.weight) + "|" +
                    std::to_string(look.italic) + std::to_string(look.serif) +
                    std::to_string(look.fixedPitch) + std::to_string(look.widthClass) +
                    std::to_string(sameKindToo);
  for (const std::string& candidate : request.candidates) key += "|" + candidate;
  auto found = resolvedCache_.find(key);
  if (found != resolvedCache_.end()) return found->second;
  FaceSlot* slot = nullptr;
  if (auto file = ResolveFace(request, look, sameKindToo)) slot = SlotFor(*file);
  // A failed resolution is cached as nullptr, so it is not tried again.
  resolvedCache_[key] = slot;
  return slot;
}

TextOutput::FaceSlot* TextOutput::PrimarySlot() {
  // Resolved only on first use and only once: pending is cleared before resolving, so a failure
  // leaves primary null and characters go to CharacterSlot. The record's own family is tried
  // before the family asked for.
  if (selection_.primaryPending) {
    selection_.primaryPending = false;
    const FontLook& look = selection_.look;
    FaceSlot* primary = nullptr;
    if (!selection_.ownFamily.candidates.empty()) {
      primary = ResolvedSlot(selection_.ownFamily, look, true);
    }
    if (!primary) primary = ResolvedSlot(selection_.requestedFamily, look, true);
    selection_.primary = primary;
  }
  return selection_.primary;
}

TextOutput::FaceSlot* TextOutput::CharacterSlot(char32_t codePoint) {
  // Cached per code point together with the style, serif and fixed-pitch traits of the current
  // selection, since those steer the system search.
  auto key = std::make_tuple(codePoint, selection_.style, selection_.serif, selection_.fixedPitch);
  auto found = characterCache_.find(key);
  if (found != characterCache_.end()) return found->second;
  FaceSlot* slot = nullptr;
  if (auto file = FindSystemFontWithCharacter(codePoint, selection_.style, selection_.serif,
                                              selection_.fixedPitch)) {
    slot = SlotFor(*file);
    // The face the search returned must still map the character to a real glyph; otherwise the
    // character has no slot.
    if (slot && slot->face->GlyphOf(codePoint) == 0) slot = nullptr;
  }
  characterCache_[key] = slot;
  return slot;
}

namespace {

bool SharesAFamily(const FamilyRequest& a, const FamilyRequest& b) {
  for (const std::string& mine : a.candidates) {
    for (const std::string& wanted : b.candidates) {
      // Any one candidate of each request matching after normalization is enough.
      if (NormalizeFamily(mine) == NormalizeFamily(wanted)) return true;
    }
  }
  return false;
}

// The record font's look, with what the caller's style flags add (a bold flag never makes a
// heavier face lighter).
FontLook LookOfRecordFont(const PdfFont& font, int32_t style) {
  FontLook look = LookOfFont(font.Info(), font.StyleFacts());
  // A bold flag lifts a weight below 600 to 700; a face of weight 800 stays 800.
  if ((style & kStyleBold) && !look.Bold()) look.weight = kWeightBold;
  if (style & kStyleItalic) look.italic = true;
  return look;
}

}  // namespace

int32_t TextOutput::Select(std::string_view family, int32_t style, const PdfFont* recordFont,
                           bool asFallback, ErrorSink& errors) {
  // A new font makes earlier measurements and partly written text stale.
  spelling_.reset();
  writtenWidth_.reset();
  FamilyRequest request = ParseFamilyName(family, style);
  if (request.candidates.empty()) {
    errors.Report(kErrFontNotFound, "Invalid font name", kReportFont | kReportWarning);
    return -1;
  }

  // Is the family asked for the record font's own? A font without a name is asked for as the
  // default family; it is still the record's font.
  FamilyRequest own;
  bool ofRecordFont = false;
  if (recordFont) {
    const std::string& name = recordFont->Info().name;
    own = ParseFamilyName(name, 0);
    // The record font counts as asked for when it has no name or when any family candidate of its
    // name matches one of the request's.
    ofRecordFont = name.empty() || SharesAFamily(own, request);
  }

  FaceSlot* primary = nullptr;
  selection_.primaryPending = false;
  FontLook look = LookOfRequest(request);
  // The record's look is used when its font is asked for, or when this family is only a fallback
  // for it; otherwise the look comes from the name and style flags alone.
  if (recordFont && (ofRecordFont || asFallback)) {
    // Written in the record's style: its own design, else a face of its kind; the fallback
    // family (typically "Arial" or "Courier New") only when neither is installed.
    look = LookOfRecordFont(*recordFont, style);
    if (ofRecordFont) {
      // Can't fail: the record's font shows the text when no face does.
      selection_.primaryPending = true;
      selection_.ownFamily = std::move(own);
      selection_.requestedFamily = std::move(request);
      selection_.look = look;
    } else {
      // For a fallback the order is: the record font's own family or its kind, then the fallback
      // family as named, then the fallback family or its kind.
      if (!own.candidates.empty()) primary = ResolvedSlot(own, look, true);
      if (!primary) primary = ResolvedSlot(request, look, false);
      if (!primary) primary = ResolvedSlot(request, look, true);
    }
  } else {
    primary = ResolvedSlot(request, look, asFallback);
  }
  // Selecting the record's own font cannot fail here, since its document font can show text when
  // no installed face does.
  if (!primary && !ofRecordFont) {
    errors.Report(kErrFontNotFound, "Font not found: " + std::string(family),
                  kReportFont | kReportNotice);
    return -1;
  }

  selection_.valid = true;
  // The document font is kept only in the two cases that use the record's look; text in any other
  // family is laid out in system faces alone.
  selection_.documentFont = recordFont && (ofRecordFont || asFallback) ? recordFont : nullptr;
  selection_.primary = primary;
  selection_.style = look.Style();
  selection_.serif = look.serif;
  selection_.fixedPitch = look.fixedPitch;
  // The number returned is the count of faces_ entries before the first one whose slot pointer
  // equals primary, in the map's iteration order.
  int32_t number = 0;
  for (const auto& [key, slot] : faces_) {
    if (slot.get() == primary) break;
    ++number;
  }
  return number;
}

int32_t TextOutput::SetFont(std::string_view family, int32_t style, double size,
                            const PdfFont* recordFont, ErrorSink& errors) {
  int32_t result = Select(family, style, recordFont, false, errors);
  // On failure the earlier size stays.
  if (result >= 0) ChangeFontSize(size);
  return result;
}

int32_t TextOutput::SetFallbackFont(std::string_view family, int32_t style, double size,
                                    const PdfFont* recordFont, ErrorSink& errors) {
  int32_t result = Select(family, style, recordFont, true, errors);
  if (result >= 0) ChangeFontSize(size);
  return result;
}

bool TextOutput::SetTextDrawMode(int32_t mode) {
  // The text rendering modes 0 to 7 of the Tr operator.
  if (mode < 0 || mode > 7) return false;
  drawMode_ = mode;
  return true;
}

bool TextOutput::ChangeFontSize(double size) {
  // NaN, infinities and sizes beyond 1e6 in magnitude are refused; a negative size is accepted.
  if (!std::isfinite(size) || std::fabs(size) > 1e6) return false;
  if (size != fontSize_) writtenWidth_.reset();
  fontSize_ = size;
  return true;
}

// ---- layout ----

void TextOutput::ReportOnce(char32_t codePoint, int32_t code, const std::string& message,
                            ErrorSink* errors) {
  // Each code point is reported at most once per TextOutput, whatever the message; with no sink
  // nothing is reported or recorded.
  if (!errors || !reported_.insert(codePoint).second) return;
  errors->Report(code, message + " " + CodePointText(codePoint), kReportFont | kReportNotice);
}

std::vector<char32_t> TextOutput::ShowableCharacters(std::u16string_view text, ErrorSink* errors) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = utf16::Next(text, i);
    // A surrogate returned by utf16::Next is an unpaired one.
    if (utf16::IsSurrogate(c)) {
      ReportOnce(c, kErrCharacterSkipped, "Unpaired surrogate skipped:", errors);
      continue;
    }
    // Some producers map their space glyph to a tab (wkhtmltopdf): text read from the page
    // and written again keeps its word spaces.
    if (c == U'\t') c = U' ';
    // The tab was changed to a space just before, so it is not dropped here as a control
    // character.
    if (IsControl(c)) {
      ReportOnce(c, kErrCharacterSkipped, "Control character skipped:", errors);
      continue;
    }
    out.push_back(c);
  }
  return out;
}

bool TextOutput::LayOutInDocumentFont(TextTarget* target, const std::vector<char32_t>& characters,
                                      const TextStateSnapshot& state, Layout& layout) {
  const PdfFont* font = selection_.documentFont;
  if (!font) return false;
  // With a target, the document font must have a font dictionary in it; without one the text is
  // only measured.
  if (target && !target->FontDictionary(font).isDictionary()) return false;
  // Measured as the content interpreter will measure the written string.
  auto measure = [&](const std::string& bytes) {
    decodedScratch_.clear();
    glyphScratch_.clear();
    font->DecodeText(bytes, decodedScratch_, glyphScratch_);
    double width = 0;
    for (const GlyphMetrics& glyph : glyphScratch_) {
      width += GlyphAdvance(glyph.advance, glyph.isWordSpace, fontSize_, state.charSpacing,
                            state.wordSpacing, state.horizontalScale);
    }
    return width;
  };
  // Encoded and measured a slice of characters at a time: a text of millions of characters
  // needs no list of its glyphs at its size.
  constexpr size_t kSlice = 4096;
  std::string bytes;
  double width = 0;
  bool encoded = true;
  // Stops at the first slice the font cannot encode; the bytes and width gathered so far are then
  // unused.
  for (size_t from = 0; encoded && from < characters.size(); from += kSlice) {
    const size_t count = std::min(kSlice, characters.size() - from);
    std::string sliceBytes;
    encoded = font->Encode(
        utf16::FromCodePoints(std::span<const char32_t>(characters).subspan(from, count)),
        sliceBytes, nullptr);
    width += measure(sliceBytes);
    if (bytes.empty()) {
      bytes = std::move(sliceBytes);
    } else {
      bytes += sliceBytes;
    }
  }
  // Everything encoded: one piece in the document font, with no shift before it.
  if (encoded) {
    layout.width = width;
    layout.pieces.push_back(Piece{nullptr, std::move(bytes), layout.width, 0, {}});
    return true;
  }
  // TeX's subsets hold no space glyph: the words may still be the font's, with the spaces
  // between them written as shifts of a space's width.
  const double space = GlyphAdvance(font->SpaceAdvance(), true, fontSize_, state.charSpacing,
                                    state.wordSpacing, state.horizontalScale);
  double pending = 0;
  std::vector<char32_t> word;
  auto flush = [&]() {
    if (word.empty()) return true;
    std::string wordBytes;
    if (!font->Encode(utf16::FromCodePoints(word), wordBytes, nullptr)) return false;
    const double wordWidth = measure(wordBytes);
    layout.pieces.push_back(Piece{nullptr, std::move(wordBytes), wordWidth, pending, {}});
    layout.width += pending + wordWidth;
    pending = 0;
    word.clear();
    return true;
  };
  // Words are cut at each U' ' and runs of spaces add up: "a  b" gives a piece "a" with shift 0
  // and a piece "b" with a shift of two spaces.
  for (char32_t c : characters) {
    if (c != U' ') {
      word.push_back(c);
      continue;
    }
    if (!flush()) break;
    pending += space;
  }
  // Fails when a word cannot be encoded, which leaves it in word after the break, or when the
  // space width is not finite and positive; the layout is cleared so the system-font layout starts
  // empty.
  if (!flush() || !word.empty() || !std::isfinite(space) || space <= 0) {
    layout = Layout{};
    return false;
  }
  // Trailing spaces add to the width but to no piece.
  layout.width += pending;
  return true;
}

void TextOutput::LayOutInSystemFonts(const std::vector<char32_t>& characters,
                                     const TextStateSnapshot& state, Layout& layout,
                                     ErrorSink* errors) {
  double width = 0;
  for (char32_t c : characters) {
    // Called for each character but resolves only on its first call after a selection.
    FaceSlot* slot = PrimarySlot();
    uint32_t glyph = slot ? slot->face->GlyphOf(c) : 0;
    if (glyph == 0) {
      slot = CharacterSlot(c);
      glyph = slot ? slot->face->GlyphOf(c) : 0;
    }
    if (glyph == 0) {
      ReportOnce(c, kErrCharacterNotShown, "No font can show the character", errors);
      continue;
    }
    // A piece holds a run of characters shown through the same slot; a change of face starts a new
    // piece.
    if (layout.pieces.empty() || layout.pieces.back().slot != slot) {
      layout.pieces.push_back(Piece{slot, {}, 0, 0, {}});
    }
    Piece& piece = layout.pieces.back();
    // Each glyph is written as a big-endian two-byte glyph id: glyph 0x012C gives bytes 0x01 0x2C.
    piece.bytes += static_cast<char>((glyph >> 8) & 0xFF);
    piece.bytes += static_cast<char>(glyph & 0xFF);
    piece.glyphs.emplace_back(glyph, c);
    // As a viewer measures it: the /W entry of the glyph. Two-byte codes: word spacing never
    // applies.
    const double advance =
        GlyphAdvance(slot->face->Width1000(glyph) / 1000.0, false, fontSize_, state.charSpacing,
                     state.wordSpacing, state.horizontalScale);
    piece.width += advance;
    width += advance;
  }
  layout.width = width;
}

TextOutput::Layout TextOutput::Arrange(TextTarget* target, std::u16string_view text,
                                       ErrorSink* errors, bool documentFontAllowed) {
  // Without a target the text is measured with an initial text state.
  static const TextStateSnapshot kInitialState;
  const TextStateSnapshot& state = target ? target->State() : kInitialState;
  Layout layout;
  std::vector<char32_t> characters = ShowableCharacters(text, errors);
  // Nothing showable gives an empty layout, not marked as in the document font.
  if (characters.empty()) return layout;
  layout.inDocumentFont =
      documentFontAllowed && LayOutInDocumentFont(target, characters, state, layout);
  if (!layout.inDocumentFont) {
    LayOutInSystemFonts(characters, state, layout, errors);
  }
  return layout;
}

namespace {

bool SameSpacing(const TextStateSnapshot& a, const TextStateSnapshot& b) {
  return a.font == b.font && a.charSpacing == b.charSpacing && a.wordSpacing == b.wordSpacing &&
         a.horizontalScale == b.horizontalScale;
}

}  // namespace

double TextOutput::Width(TextTarget* target, std::u16string_view text) {
  // The text just written, measured for where the next one starts: its layout is known.
  if (writtenWidth_ && target != nullptr && SameSpacing(target->State(), writtenState_) &&
      text == lastWritten_) {
    return *writtenWidth_;
  }
  // Text already partly written is measured again with the same choice of font that its written
  // parts used.
  if (spelling_ && spelling_->written > 0 && text == lastWritten_) {
    return Arrange(target, text, nullptr, spelling_->inDocumentFont).width;
  }
  Layout layout = Arrange(target, text, nullptr);
  // Measured before it is written (a written text is measured after): its parts may follow.
  if (text != lastWritten_) spelling_ = Spelling{std::u16string(text), layout.inDocumentFont, 0};
  return layout.width;
}

// ---- writing ----

std::string TextOutput::ColorOperators(const ColorState& state, bool stroke,
                                       const ColorTable& colors, QPDFObjectHandle resources) {
  const ColorEntry* color = colors.Color(state.color);
  // Tokens from 0 to kDeviceCmyk name the device spaces directly.
  int32_t device = state.space >= 0 && state.space <= kDeviceCmyk ? state.space : -1;
  const ColorSpaceEntry* space = colors.Space(state.space);
  QPDFObjectHandle spaceObject = space ? space->object : QPDFObjectHandle();
  // A space entry without an object is known by its family name alone.
  if (device < 0 && space && (!spaceObject.isInitialized() || spaceObject.isNull())) {
    device = DeviceSpaceOfFamily(space->family);
  }
  if (device >= 0) return DeviceColorOperators(device, color, stroke);
  if (!space) return {};  // unknown token: the initial colour, black

  QPDFObjectHandle object = OwnedBy(pdf_, spaceObject);
  // The name /Pattern is written as it is; other spaces go into /ColorSpace under names such as
  // "/CvCS1".
  std::string spaceName = object.isName() && object.getName() == "/Pattern"
                              ? "/Pattern"
                              : ResourceName(resources, "/ColorSpace", object, "CvCS");
  std::string out = spaceName + (stroke ? " CS\n" : " cs\n");
  if (!color) return out;  // the space's initial colour
  out += Components(color->components);
  QPDFObjectHandle pattern = color->pattern;
  // A pattern colour writes its components, if any, then the pattern's resource name: a colour
  // with no components gives "/Pattern cs\n/CvP1 scn\n", while a non-pattern colour with no
  // components ends after the cs line.
  if (pattern.isInitialized() && !pattern.isNull()) {
    out += ResourceName(resources, "/Pattern", OwnedBy(pdf_, pattern), "CvP") + " ";
  } else if (color->components.empty()) {
    return out;
  }
  return out + (stroke ? "SCN\n" : "scn\n");
}

namespace {

QPDFObjectHandle DescriptorOf(QPDFObjectHandle font) {
  if (!font.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
  // A composite font keeps its descriptor in its first descendant; other fonts in their own
  // dictionary; a missing descendant gives null.
  if (descendants.isArray() && descendants.getArrayNItems() > 0) {
    QPDFObjectHandle descendant = descendants.getArrayItem(0);
    return descendant.isDictionary() ? descendant.getKey("/FontDescriptor")
                                     : QPDFObjectHandle::newNull();
  }
  return font.getKey("/FontDescriptor");
}

}  // namespace

std::string TextOutput::FontOperand(TextTarget& target, QPDFObjectHandle resources, Piece& piece) {
  QPDFObjectHandle font;
  // A piece without a slot was laid out in the selected document font.
  if (!piece.slot) {
    font = target.FontDictionary(selection_.documentFont);
    RecordGlyphsOfOwnFont(font, piece.bytes);
  } else {
    // A face is embedded on first use; with a document font selected, the embedded font takes the
    // heights of that font's descriptor.
    if (!piece.slot->embedded) {
      piece.slot->embedded = std::make_unique<EmbeddedFont>(pdf_, *piece.slot->face);
      if (selection_.documentFont) {
        piece.slot->embedded->TakeHeightsOf(
            DescriptorOf(target.FontDictionary(selection_.documentFont)));
      }
    }
    // Every glyph shown is recorded, so it stays in the subset built by FinalizeFonts.
    for (const auto& [glyph, codePoint] : piece.glyphs) {
      piece.slot->embedded->UseGlyph(glyph, codePoint);
    }
    font = piece.slot->embedded->FontObject();
  }
  return ResourceName(resources, "/Font", OwnedBy(pdf_, font), "CvF");
}

void TextOutput::RecordGlyphsOfOwnFont(QPDFObjectHandle font, const std::string& bytes) {
  // Text written earlier in a face of ours reads back in that font, which then serves as the
  // record's own font: the glyphs shown through it must stay in its subset.
  if (!font.isIndirect()) return;
  for (auto& [key, slot] : faces_) {
    if (!slot || !slot->embedded || slot->embedded->FontObject().getObjGen() != font.getObjGen()) {
      continue;
    }
    std::vector<DecodedGlyph> glyphs;
    // The bytes are decoded with the document font; each code is recorded with the first showable
    // code point of its text, or 0 when there is none.
    selection_.documentFont->Decode(bytes, glyphs);
    for (const DecodedGlyph& glyph : glyphs) {
      const std::vector<char32_t> points = ShowableCharacters(glyph.unicode, nullptr);
      slot->embedded->UseGlyph(glyph.code, points.empty() ? 0 : points.front());
    }
    return;
  }
}

int32_t TextOutput::Write(TextTarget& target, const Matrix& m, std::u16string_view text,
                          const ColorTable& colors, ErrorSink& errors) {
  // A matrix with any non-finite entry is refused before any state changes.
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
    if (!std::isfinite(v)) {
      errors.Report(kErrBadTextArgument, "Invalid text matrix", kReportValue | kReportWarning);
      return -1;
    }
  }
  writtenWidth_.reset();
  bool documentFontAllowed = true;
  // Continues the spelling when the text is its next unwritten part: with "Hello" measured,
  // Write("Hel") sets written to 3 and Write("lo") to 5, both in the font choice made when
  // measuring; any other text drops the spelling.
  if (spelling_ && !text.empty() && spelling_->word.size() - spelling_->written >= text.size() &&
      spelling_->word.compare(spelling_->written, text.size(), text) == 0) {
    documentFontAllowed = spelling_->inDocumentFont;
    spelling_->written += text.size();
  } else {
    spelling_.reset();
  }
  lastWritten_ = text;
  Layout layout = Arrange(&target, text, &errors, documentFontAllowed);
  writtenWidth_ = layout.width;
  writtenState_ = target.State();
  // With nothing to show, the width 0 is still recorded for Width and nothing is placed.
  if (layout.pieces.empty()) return 0;

  const TextStateSnapshot& state = target.State();
  QPDFObjectHandle resources = EditableResources(target.Owner());
  PlacedText placed;
  placed.matrix = m;
  // Colour operators are made once per Write and shared by every piece.
  placed.fillColor = ColorOperators(fill_, false, colors, resources);
  placed.strokeColor = ColorOperators(stroke_, true, colors, resources);
  placed.charSpacing = state.charSpacing;
  placed.wordSpacing = state.wordSpacing;
  placed.horizontalScale = state.horizontalScale;
  placed.renderMode = drawMode_;
  placed.fontSize = fontSize_;
  for (Piece& piece : layout.pieces) {
    // The shift before a piece moves the origin along the matrix's x direction: with a = 2 and b =
    // 0, a shift of 3 moves e by 6.
    placed.matrix.e += piece.shiftBefore * placed.matrix.a;
    placed.matrix.f += piece.shiftBefore * placed.matrix.b;
    placed.fontName = FontOperand(target, resources, piece);
    placed.bytes = piece.bytes;
    placed.width = piece.width;
    target.Place(placed);
    // The next piece starts where this one ends.
    placed.matrix.e += piece.width * placed.matrix.a;
    placed.matrix.f += piece.width * placed.matrix.b;
  }
  return 0;
}

void TextOutput::FinalizeFonts(ErrorSink& errors) {
  for (auto& [key, slot] : faces_) {
    // Only faces that were embedded and received glyphs are built; this runs after the last Write,
    // when the glyph sets are complete.
    if (slot && slot->embedded && slot->embedded->HasGlyphs()) slot->embedded->Build(errors);
  }
}

}  // namespace pdfcore
