/*
 * Opens a font program from memory with FreeType and answers what a PDF font needs of it: glyphs
 * by name, cmap code or CID, glyph names, the built-in encoding, a reverse Unicode cmap, style
 * facts and advance widths. Open is the only way in, and it returns null unless FreeType reads a
 * face, so every other method may assume one. State owns the bytes, the library and the face
 * together. Lookups change the face's current charmap, and the CID table is filled on first use,
 * so even the const methods change shared state.
 */
#include "fonts/font_program.h"

#include <algorithm>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include "base/ascii.h"

namespace pdfcore {

// Owns the bytes as well as the face: FT_New_Memory_Face reads the buffer in place, so data must
// outlive face, which the destructor's order keeps.
struct FontProgram::State {
  std::string data;  // FreeType reads from it for the face's whole life
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Filled once, by the first GlyphByCid on a CID-keyed program; mutable because that call is
  // const.
  mutable std::unordered_map<uint32_t, uint32_t> glyphByCid;
  mutable bool cidMapBuilt = false;

  ~State() {
    // The face goes before the library that made it; either may be null when Open failed part way.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Selects a cmap subtable for a lookup; FreeType keeps one charmap current per face.
  bool Select(uint16_t platform, uint16_t encoding) const {
    // Only an exact (platform, encoding) pair counts; when none matches, or FT_Set_Charmap fails,
    // the current charmap stays as it was and the caller gets false.
    for (int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap map = face->charmaps[i];
      if (map->platform_id == platform && map->encoding_id == encoding) {
        return FT_Set_Charmap(face, map) == 0;
      }
    }
    return false;
  }
};

FontProgram::FontProgram(std::unique_ptr<State> state) : state_(std::move(state)) {}
FontProgram::~FontProgram() = default;

std::unique_ptr<FontProgram> FontProgram::Open(std::string data) {
  auto state = std::make_unique<State>();
  state->data = std::move(data);
  // Empty data gives null before FreeType starts; when the library is made but the face fails,
  // ~State releases the library.
  if (state->data.empty() || FT_Init_FreeType(&state->library) != 0) return nullptr;
  if (FT_New_Memory_Face(state->library, reinterpret_cast<const FT_Byte*>(state->data.data()),
                         static_cast<FT_Long>(state->data.size()), 0, &state->face) != 0) {
    return nullptr;
  }
  return std::unique_ptr<FontProgram>(new FontProgram(std::move(state)));
}

uint32_t FontProgram::GlyphCount() const { return static_cast<uint32_t>(state_->face->num_glyphs); }

bool FontProgram::HasGlyphNames() const { return FT_HAS_GLYPH_NAMES(state_->face); }

bool FontProgram::IsCidKeyed() const {
  FT_Bool cid = 0;
  return FT_Get_CID_Is_Internally_CID_Keyed(state_->face, &cid) == 0 && cid;
}

bool FontProgram::IsTrueType() const { return FT_IS_SFNT(state_->face); }

uint32_t FontProgram::GlyphByName(const std::string& name) const {
  if (!HasGlyphNames() || name.empty()) return 0;
  return FT_Get_Name_Index(state_->face, name.c_str());
}

std::string FontProgram::GlyphName(uint32_t gid) const {
  if (!HasGlyphNames() || gid >= GlyphCount()) return {};
  char buffer[256] = {};
  if (FT_Get_Glyph_Name(state_->face, gid, buffer, sizeof(buffer)) != 0) return {};
  return buffer;
}

bool FontProgram::HasCmap(uint16_t platform, uint16_t encoding) const {
  for (int i = 0; i < state_->face->num_charmaps; ++i) {
    FT_CharMap map = state_->face->charmaps[i];
    if (map->platform_id == platform && map->encoding_id == encoding) return true;
  }
  return false;
}

uint32_t FontProgram::GlyphByCmap(uint16_t platform, uint16_t encoding, uint32_t code) const {
  // Without the subtable the answer is 0, never a lookup through whatever charmap another call
  // left current.
  if (!state_->Select(platform, encoding)) return 0;
  return FT_Get_Char_Index(state_->face, code);
}

uint32_t FontProgram::GlyphByCid(uint32_t cid) const {
  if (!IsCidKeyed()) return cid;
  if (!state_->cidMapBuilt) {
    // Set before the loop, so a program whose glyphs yield no CIDs is still scanned only once.
    state_->cidMapBuilt = true;
    for (uint32_t gid = 0; gid < GlyphCount(); ++gid) {
      FT_UInt glyphCid = 0;
      if (FT_Get_CID_From_Glyph_Index(state_->face, gid, &glyphCid) == 0) {
        state_->glyphByCid.emplace(glyphCid, gid);
      }
    }
  }
  auto found = state_->glyphByCid.find(cid);
  if (found == state_->glyphByCid.end()) return 0;
  // A subset keeps its CIDs while its GIDs run 1, 2, 3...: handing FreeType the GID of a bare
  // CFF program would load whatever glyph has that GID as its CID.
  return IsTrueType() ? found->second : cid;
}

std::array<std::string, 256> FontProgram::BuiltinEncoding() const {
  std::array<std::string, 256> names;
  FT_Face face = state_->face;
  if (!HasGlyphNames()) return names;
  for (FT_Encoding wanted : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD,
                             FT_ENCODING_ADOBE_EXPERT, FT_ENCODING_ADOBE_LATIN_1}) {
    // Takes the first of these charmaps FreeType can select, and leaves it current for later
    // lookups; codes that map to GID 0 keep an empty name.
    if (FT_Select_Charmap(face, wanted) != 0) continue;
    for (uint32_t code = 0; code < 256; ++code) {
      FT_UInt gid = FT_Get_Char_Index(face, code);
      if (gid != 0) names[code] = GlyphName(gid);
    }
    return names;
  }
  return names;
}

std::unordered_map<uint32_t, char32_t> FontProgram::UnicodeByGlyph() const {
  std::unordered_map<uint32_t, char32_t> result;
  if (!state_->Select(3, 10) && !state_->Select(3, 1)) return result;
  FT_UInt gid = 0;
  FT_ULong code = FT_Get_First_Char(state_->face, &gid);
  size_t guard = 0;
  // FT_Get_Next_Char walks codes upwards and signals the end with GID 0; the guard stops the walk
  // after 2^20 entries.
  while (gid != 0 && ++guard <= (1u << 20)) {
    // Codes arrive in ascending order and emplace keeps the first: a glyph reached by U+0041 and
    // U+FF21 maps to U+0041.
    result.emplace(gid, static_cast<char32_t>(code));  // the lowest code point wins
    code = FT_Get_Next_Char(state_->face, code, &gid);
  }
  return result;
}

bool FontProgram::HasRealGlyph(uint32_t gid, bool allowBlank) const {
  if (gid == 0 || gid >= GlyphCount()) return false;
  // GID 0, any glyph named .notdef and any glyph FreeType can't load count as missing.
  if (GlyphName(gid) == ".notdef") return false;
  if (FT_Load_Glyph(state_->face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return false;
  if (allowBlank) return true;
  FT_GlyphSlot slot = state_->face->glyph;
  // An outline with no points draws nothing, as a space does; other formats count unless FreeType
  // reports none.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) return slot->outline.n_points > 0;
  return slot->format != FT_GLYPH_FORMAT_NONE;
}

int WeightOfStyleName(std::string_view name) {
  static constexpr std::pair<std::string_view, int> kWeights[] = {
      {"thin", 100},  {"hairline", 100}, {"extralight", 200}, {"ultralight", 200},
      {"light", 300}, {"book", 400},     {"regular", 400},    {"normal", 400},
      {"roman", 400}, {"medium", 500},   {"semibold", 600},   {"demibold", 600},
      {"demi", 600},  {"bold", 700},     {"extrabold", 800},  {"ultrabold", 800},
      {"heavy", 800}, {"black", 900},    {"ultrablack", 900}, {"extrablack", 900}};
  std::string key;
  for (char c : name) {
    // Spaces, hyphens and underscores are dropped and the case folded before a whole-word match:
    // "Semi-Bold" becomes "semibold", 600, while "Bold Italic" becomes "bolditalic", 0.
    if (c != ' ' && c != '-' && c != '_') key += ascii::ToLower(c);
  }
  for (const auto& [word, weight] : kWeights) {
    if (key == word) return weight;
  }
  return 0;
}

namespace {

// PANOSE, Latin Text family: serif styles 2..10 have serifs, 11..15 are sans; proportion 9
// is monospaced.
void ReadPanose(const FT_Byte panose[10], ProgramStyle& style) {
  constexpr FT_Byte kLatinText = 2;
  // Only PANOSE family 2 is read; serif stays -1 for serif styles outside 2..15.
  if (panose[0] != kLatinText) return;
  if (panose[1] >= 2 && panose[1] <= 10) style.serif = 1;
  if (panose[1] >= 11 && panose[1] <= 15) style.serif = 0;
  style.monospaced = panose[3] == 9;
}

}  // namespace

ProgramStyle FontProgram::Style() const {
  ProgramStyle style;
  FT_Face face = state_->face;
  // The face flags come first; OS/2 can only add italic or bold, never clear them.
  style.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  style.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  if (auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF) {
    // Weight classes outside 1..1000 are ignored and the rest clamped: 50 becomes 100, 950 becomes
    // 900.
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) {
      style.weight = std::clamp<int>(os2->usWeightClass, 100, 900);
    }
    if (os2->usWidthClass >= 1 && os2->usWidthClass <= 9) style.widthClass = os2->usWidthClass;
    // fsSelection bits 0, 5 and 9 are italic, bold and oblique; oblique counts as italic.
    constexpr FT_UShort kItalic = 1 << 0, kBold = 1 << 5, kOblique = 1 << 9;
    style.italic = style.italic || (os2->fsSelection & (kItalic | kOblique)) != 0;
    style.bold = style.bold || (os2->fsSelection & kBold) != 0;
    ReadPanose(os2->panose, style);
  }
  PS_FontInfoRec info{};
  // The PostScript FontInfo Weight is read only when OS/2 gave no weight; a word WeightOfStyleName
  // doesn't know leaves 0.
  if (style.weight == 0 && FT_Get_PS_Font_Info(face, &info) == 0 && info.weight) {
    style.weight = WeightOfStyleName(info.weight);
  }
  return style;
}

std::optional<double> FontProgram::AdvanceWidth(uint32_t gid) const {
  if (gid >= GlyphCount()) return std::nullopt;
  if (FT_Load_Glyph(state_->face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
    return std::nullopt;
  }
  // A units_per_EM of 0 is read as 1000. Example: horiAdvance 1024 at 2048 units per em gives 1024
  // * 1000 / 2048 = 500.
  double unitsPerEm = state_->face->units_per_EM ? state_->face->units_per_EM : 1000.0;
  // Font units: far inside the range a double holds exactly.
  return static_cast<double>(state_->face->glyph->metrics.horiAdvance) * 1000.0 / unitsPerEm;
}

}  // namespace pdfcore
