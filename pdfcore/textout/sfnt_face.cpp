/*
 * Loads one face of a TrueType or OpenType file or collection with HarfBuzz and gives what a PDF
 * font needs: its PostScript name, descriptor figures in 1/1000 em, the character-to-glyph map,
 * glyph advances and a subset of chosen glyphs. Load builds Impl in order (blob, face, then a font
 * scaled to the face's units per em), refuses files that fail any step, then runs ReadFacts once.
 * Every later method reads the face or font held in impl_, and TableReader reads raw big-endian
 * table fields for values HarfBuzz does not give directly.
 */
#include "textout/sfnt_face.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <cmath>
#include <vector>

namespace pdfcore {
namespace {

struct BlobDeleter {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct FontDeleter {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct SubsetInputDeleter {
  void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, BlobDeleter>;
using FacePtr = std::unique_ptr<hb_face_t, FaceDeleter>;
using HbFontPtr = std::unique_ptr<hb_font_t, FontDeleter>;
using SubsetInputPtr = std::unique_ptr<hb_subset_input_t, SubsetInputDeleter>;

// Big-endian fields of an sfnt table; 0 past its end.
class TableReader {
 public:
  // Holds its own reference to the table's blob; a table the face lacks gives an empty blob, so
  // Present is false and every read returns 0.
  TableReader(hb_face_t* face, hb_tag_t tag) : blob_(hb_face_reference_table(face, tag)) {
    unsigned length = 0;
    data_ = hb_blob_get_data(blob_.get(), &length);
    length_ = length;
  }
  bool Present() const { return length_ > 0; }
  uint32_t U16(size_t offset) const {
    // A field that would run past the table's end reads as 0 instead of reading out of range.
    if (!data_ || offset + 2 > length_) return 0;
    return (Byte(offset) << 8) | Byte(offset + 1);
  }
  int32_t S16(size_t offset) const { return static_cast<int16_t>(U16(offset)); }
  // Built from two 16-bit reads, so a field only half inside the table keeps its high half and
  // reads 0 in the low half.
  uint32_t U32(size_t offset) const { return (U16(offset) << 16) | U16(offset + 2); }
  int32_t S32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }

 private:
  uint32_t Byte(size_t offset) const { return static_cast<unsigned char>(data_[offset]); }
  BlobPtr blob_;
  const char* data_ = nullptr;
  size_t length_ = 0;
};

// PostScript names go into PDF names: keep them to printable ASCII without delimiters.
std::string SanitizedName(std::string name) {
  std::string out;
  for (char c : name) {
    // Drops blanks, control bytes, bytes of 0x7f and above, and PDF delimiters: "Times New Roman"
    // becomes "TimesNewRoman".
    bool printable = c > 0x20 && c < 0x7f;
    bool delimiter = std::string_view("()<>[]{}/%#").find(c) != std::string_view::npos;
    if (printable && !delimiter) out += c;
  }
  // A name with nothing left, or a face without a PostScript name, becomes "Font".
  return out.empty() ? std::string("Font") : out;
}

}  // namespace

struct SfntFace::Impl {
  BlobPtr blob;
  FacePtr face;
  HbFontPtr font;
  // Replaced in Load by the face's own value; Advance and ReadFacts divide by it.
  unsigned unitsPerEm = 1000;
};

SfntFace::SfntFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SfntFace::~SfntFace() = default;

std::unique_ptr<SfntFace> SfntFace::Load(const std::string& path, int index) {
  auto impl = std::make_unique<Impl>();
  // Null when the file cannot be opened or read.
  impl->blob.reset(hb_blob_create_from_file_or_fail(path.c_str()));
  if (!impl->blob || index < 0) return nullptr;
  // hb_face_count counts the faces of a collection; a negative index or one past the last face is
  // refused.
  if (static_cast<unsigned>(index) >= hb_face_count(impl->blob.get())) return nullptr;
  impl->face.reset(hb_face_create(impl->blob.get(), static_cast<unsigned>(index)));
  // A blob HarfBuzz cannot parse yields a face with no glyphs, refused here.
  if (!impl->face || hb_face_get_glyph_count(impl->face.get()) == 0) return nullptr;
  impl->unitsPerEm = hb_face_get_upem(impl->face.get());
  // Zero units per em would make every scale below a division by zero.
  if (impl->unitsPerEm == 0) return nullptr;
  impl->font.reset(hb_font_create(impl->face.get()));
  if (!impl->font) return nullptr;
  // The scale equals the units per em, so positions and advances come back in font units and are
  // divided by unitsPerEm afterwards.
  hb_font_set_scale(impl->font.get(), static_cast<int>(impl->unitsPerEm),
                    static_cast<int>(impl->unitsPerEm));
  std::unique_ptr<SfntFace> face(new SfntFace(std::move(impl)));
  face->ReadFacts();
  return face;
}

void SfntFace::ReadFacts() {
  hb_face_t* face = impl_->face.get();
  // A CFF or CFF2 table means PostScript outlines; otherwise the outlines are TrueType.
  isCff_ = TableReader(face, HB_TAG('C', 'F', 'F', ' ')).Present() ||
           TableReader(face, HB_TAG('C', 'F', 'F', '2')).Present();

  // The zeroed buffer keeps the name empty when the face has none; hb_ot_name_get_utf8 cuts a
  // longer name to fit the buffer.
  char name[128] = {0};
  unsigned size = sizeof(name);
  hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
  postScriptName_ = SanitizedName(name);

  // Font units to 1/1000 em: at 2048 units per em the scale is about 0.488, so a head yMax of 1854
  // becomes about 905.3.
  const double scale = 1000.0 / impl_->unitsPerEm;
  TableReader head(face, HB_TAG('h', 'e', 'a', 'd'));
  // The head fields at offsets 36, 38, 40 and 42 are xMin, yMin, xMax and yMax, in that order into
  // bbox.
  for (std::size_t i = 0; i < 4; ++i) metrics_.bbox[i] = head.S16(36 + 2 * i) * scale;
  TableReader post(face, HB_TAG('p', 'o', 's', 't'));
  // The post italic angle is 16.16 fixed point: 0xFFF48000 reads as -753664 and gives -11.5
  // degrees.
  metrics_.italicAngle = post.S32(4) / 65536.0;
  metrics_.fixedPitch = post.U32(12) != 0;

  hb_position_t value = 0;
  hb_font_t* font = impl_->font.get();
  if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value))
    metrics_.ascent = value * scale;
  if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value))
    metrics_.descent = value * scale;
  if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &value))
    metrics_.capHeight = value * scale;
  // Viewers and text extraction size a line's box by the descriptor's Ascent and Descent, which
  // producers take from hhea. Some faces (Latin Modern) put the line spacing there, far beyond
  // the em: their typographic values are the glyphs' own heights.
  constexpr double kMaxPlausibleHeight = 1250;  // ascent - descent, in 1/1000 em
  TableReader os2(face, HB_TAG('O', 'S', '/', '2'));
  // The OS/2 fields at 68 and 70 are the typographic ascender and descender; they replace an
  // ascent and descent more than 1.25 em apart, and only when they have the expected signs. At
  // 1000 units per em, hhea values of 1100 and -400 span 1500, so typographic values such as 750
  // and -250 are taken instead.
  if (metrics_.ascent - metrics_.descent > kMaxPlausibleHeight && os2.Present() &&
      os2.S16(68) > 0 && os2.S16(70) < 0) {
    metrics_.ascent = os2.S16(68) * scale;
    metrics_.descent = os2.S16(70) * scale;
  }
  // Values still zero fall back on the bounding box's yMax and yMin, and the cap height on the
  // ascent.
  if (metrics_.ascent == 0) metrics_.ascent = metrics_.bbox[3];
  if (metrics_.descent == 0) metrics_.descent = metrics_.bbox[1];
  if (metrics_.capHeight == 0) metrics_.capHeight = metrics_.ascent;
}

uint32_t SfntFace::GlyphOf(char32_t codePoint) const {
  hb_codepoint_t glyph = 0;
  // Glyph 0 is .notdef, so callers read 0 as the face being unable to show the character.
  if (!hb_font_get_nominal_glyph(impl_->font.get(), codePoint, &glyph)) return 0;
  return glyph;
}

uint32_t SfntFace::GlyphCount() const { return hb_face_get_glyph_count(impl_->face.get()); }

std::vector<std::pair<char32_t, uint32_t>> SfntFace::CharacterMap() const {
  std::vector<std::pair<char32_t, uint32_t>> map;
  // Walks every code point the face's cmap lists and keeps only those that map to a glyph other
  // than 0.
  std::unique_ptr<hb_set_t, decltype(&hb_set_destroy)> unicodes(hb_set_create(), hb_set_destroy);
  hb_face_collect_unicodes(impl_->face.get(), unicodes.get());
  hb_codepoint_t codePoint = HB_SET_VALUE_INVALID;
  while (hb_set_next(unicodes.get(), &codePoint)) {
    if (uint32_t glyph = GlyphOf(codePoint)) map.emplace_back(codePoint, glyph);
  }
  return map;
}

double SfntFace::Advance(uint32_t glyph) const {
  // The advance in ems: 1229 units at 2048 per em gives about 0.6.
  return hb_font_get_glyph_h_advance(impl_->font.get(), glyph) /
         static_cast<double>(impl_->unitsPerEm);
}

int32_t SfntFace::Width1000(uint32_t glyph) const {
  // Rounded the way a /W entry holds it: 0.6001 em gives 600.
  return static_cast<int32_t>(std::lround(Advance(glyph) * 1000.0));
}

std::string SfntFace::Subset(const std::set<uint32_t>& glyphs) const {
  SubsetInputPtr input(hb_subset_input_create_or_fail());
  if (!input) return {};
  hb_set_t* keep = hb_subset_input_glyph_set(input.get());
  // Glyph 0 is kept in every subset, whether asked for or not.
  hb_set_add(keep, 0);
  for (uint32_t glyph : glyphs) hb_set_add(keep, glyph);
  // RETAIN_GIDS keeps each glyph at its old id, so codes already written from GlyphOf stay valid
  // in the subset; hinting is dropped and the .notdef outline is kept.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                             HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  FacePtr subset(hb_subset_or_fail(impl_->face.get(), input.get()));
  if (!subset) return {};
  BlobPtr blob(hb_face_reference_blob(subset.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  // Any failure, from the input to the final blob, gives an empty string.
  if (!data || length == 0) return {};
  return std::string(data, length);
}

}  // namespace pdfcore
