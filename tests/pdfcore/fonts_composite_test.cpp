// Composite (Type0) fonts: code lengths from the CMap, /W and /DW, ToUnicode, the embedded
// program as the way to text and to Encode.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fonts_test_support.h"

namespace pdfcore {
namespace {

using fonttest::DecodeGlyphs;
using fonttest::DecodeText;
using fonttest::RecordingSink;
using fonttest::TestDocument;
using fonttest::Utf8;

// This is an absolute system path, and the test using it is skipped when the file is absent.
const char* const kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The function returns an empty string when the file cannot be opened, which is what the skip
// check relies on.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

// It builds a big-endian two-byte code, high byte first, so 0x8140 becomes the bytes 0x81 0x40.
std::string Code(uint16_t value) {
  return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// The function builds a Type0 font with /Identity-H and one CIDFontType2 descendant, appends the
// extras to the two dictionaries and returns the Type0 font.
QPDFObjectHandle IdentityFont(TestDocument& doc, const std::string& descendantExtra,
                              const std::string& fontExtra = "") {
  auto descendant = doc.Object(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Foo /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> " +
      descendantExtra + " >>");
  return doc.Object(
      "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Foo /Encoding /Identity-H "
      "/DescendantFonts [" +
      TestDocument::Ref(descendant) + "] " + fontExtra + " >>");
}

// In /W, "3 [250]" gives CID 3 a width of 250. "16 [600 700]" gives CID 16 600 and CID 17 700. "20
// 30 444" gives 444 to every CID from 20 to 30. CID 99 is unlisted and takes /DW 500. Advances are
// in thousandths, so 250 becomes 0.25.
TEST(CompositeFont, IdentityHWithBothFormsOfW) {
  TestDocument doc;
  RecordingSink sink;
  // Code 0011 maps to a surrogate pair, which must come out as the single code point checked
  // below.
  auto toUnicode = doc.Stream(
      "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "3 beginbfchar <0003> <0020> <0010> <0041> <0011> <D835DC00> endbfchar endcmap");
  auto font = PdfFont::Load(IdentityFont(doc, "/DW 500 /W [3 [250] 16 [600 700] 20 30 444]",
                                         "/ToUnicode " + TestDocument::Ref(toUnicode)),
                            sink);
  // These are CIDs 3, 16, 17, 25 and 99, one for each way of finding a width.
  auto glyphs = DecodeGlyphs(*font, Code(3) + Code(16) + Code(17) + Code(25) + Code(99));
  ASSERT_EQ(glyphs.size(), 5u);
  for (const auto& glyph : glyphs) {
    EXPECT_EQ(glyph.codeLength, 2);
    EXPECT_FALSE(glyph.isWordSpace);  // word spacing only applies to one-byte code 32
  }
  EXPECT_EQ(glyphs[0].code, 3u);
  EXPECT_DOUBLE_EQ(glyphs[0].advance, 0.25);
  EXPECT_DOUBLE_EQ(glyphs[1].advance, 0.6);
  EXPECT_DOUBLE_EQ(glyphs[2].advance, 0.7);
  EXPECT_DOUBLE_EQ(glyphs[3].advance, 0.444);
  EXPECT_DOUBLE_EQ(glyphs[4].advance, 0.5);
  EXPECT_EQ(Utf8(glyphs[2].unicode), "\U0001D400");
  EXPECT_EQ(Utf8(DecodeText(*font, Code(3) + Code(16))), " A");
  // The space advance is the width of code 3, which ToUnicode maps to a space.
  EXPECT_DOUBLE_EQ(font->SpaceAdvance(), 0.25);
  EXPECT_EQ(font->Info().type, pdfcore::FontType::kType0);
  EXPECT_EQ(font->Info().name, "ABCDEF+Foo");
  // An odd trailing byte still makes a glyph and never reads past the string.
  EXPECT_EQ(DecodeGlyphs(*font, Code(16) + "\x01").size(), 2u);
}

// The codespace makes a byte from 00 to 80 a one-byte code and a lead byte 81 start a two-byte
// code. The cidrange maps 0x20 through 0x7E to CIDs from 1 upward, so 'A' (0x41) becomes 1 + 0x21
// = 34, and code 0x20 becomes CID 1 with width 300.
TEST(CompositeFont, EmbeddedCMapWithMixedCodeLengths) {
  TestDocument doc;
  RecordingSink sink;
  auto cmap = doc.Stream(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
      "1 begincidrange <20> <7E> 1 endcidrange\n"
      "1 begincidchar <8140> 633 endcidchar endcmap end end",
      "<< /Type /CMap /CMapName /Test-H >>");
  auto toUnicode = doc.Stream(
      "begincmap 2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
      "1 beginbfrange <20> <7E> <0020> endbfrange 1 beginbfchar <8140> <3000> endbfchar endcmap");
  auto descendant = doc.Object(
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo /W [1 [300] 34 [611] 633 [1000]] >>");
  auto font = PdfFont::Load(
      doc.Object("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding " +
                 TestDocument::Ref(cmap) + " /ToUnicode " + TestDocument::Ref(toUnicode) +
                 " /DescendantFonts [" + TestDocument::Ref(descendant) + "] >>"),
      sink);
  // The bytes are 'A', a space, 0x81 0x40 and 'B', which makes four glyphs of lengths 1, 1, 2 and
  // 1.
  auto glyphs = DecodeGlyphs(*font,
                             "A \x81\x40"
                             "B");
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_EQ(glyphs[0].codeLength, 1);
  EXPECT_DOUBLE_EQ(glyphs[0].advance, 0.611);  // 'A' = CID 34
  EXPECT_TRUE(glyphs[1].isWordSpace);          // one-byte code 32
  EXPECT_DOUBLE_EQ(glyphs[1].advance, 0.3);
  EXPECT_EQ(glyphs[2].codeLength, 2);
  EXPECT_EQ(glyphs[2].code, 0x8140u);
  EXPECT_DOUBLE_EQ(glyphs[2].advance, 1.0);
  EXPECT_EQ(Utf8(DecodeText(*font,
                            "A \x81\x40"
                            "B")),
            "A \u3000B");
  std::string bytes;
  // The font has no embedded program, so the CMap and ToUnicode are read in reverse, and these
  // ASCII characters encode to their own one-byte codes.
  ASSERT_TRUE(font->Encode(u"B A", bytes, nullptr));  // not embedded: the map decides
  EXPECT_EQ(bytes, "B A");
}

TEST(CompositeFont, SpaceWithoutAWidthOfItsOwnIsNotUsedForNewText) {
  // LuaTeX lists in /W only the glyphs it shows, never the space: a space written with such a
  // font would take /DW, a whole em.
  TestDocument doc;
  RecordingSink sink;
  auto toUnicode = doc.Stream(
      "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "2 beginbfchar <0003> <0020> <0024> <0041> endbfchar endcmap");
  auto descendant = doc.Object(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /CIDToGIDMap /Identity "
      "/W [36 [722]] >>");
  // The space is code 0003, but /W lists only CID 36 (0x24, the 'A').
  auto font = PdfFont::Load(
      doc.Object("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H "
                 "/ToUnicode " +
                 TestDocument::Ref(toUnicode) + " /DescendantFonts [" +
                 TestDocument::Ref(descendant) + "] >>"),
      sink);
  std::string bytes;
  EXPECT_TRUE(font->Encode(u"A", bytes, nullptr));
  // 'A' has its width of 722 listed, so it encodes. The space has no listed width and would take
  // the whole /DW, so Encode refuses it.
  EXPECT_FALSE(font->Encode(u" ", bytes, nullptr));
}

TEST(CompositeFont, EmbeddedTrueTypeGivesTextAndGlyphChecks) {
  std::string program = ReadFile(kLiberationSans);
  if (program.empty()) GTEST_SKIP() << "fonts-liberation2 not installed";
  TestDocument doc;
  RecordingSink sink;
  // /Length1 gives the program's size in bytes.
  auto file = doc.Stream(program, "<< /Length1 " + std::to_string(program.size()) + " >>");
  auto descriptor = doc.Object(
      "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 4 /ItalicAngle 0 "
      "/FontFile2 " +
      TestDocument::Ref(file) + " >>");
  auto font = PdfFont::Load(
      IdentityFont(doc, "/CIDToGIDMap /Identity /FontDescriptor " + TestDocument::Ref(descriptor)),
      sink);
  EXPECT_TRUE(sink.entries.empty());
  // The flags come from the descriptor's /Flags.
  EXPECT_EQ(font->Info().flags, 4);

  // No ToUnicode: the program's cmap read backwards gives the text; Encode the codes.
  std::string bytes;
  std::vector<double> advances;
  ASSERT_TRUE(font->Encode(u"Zebra Ω", bytes, &advances));
  // Seven UTF-16 units at two bytes each give 14 bytes.
  EXPECT_EQ(bytes.size(), 14u);
  EXPECT_EQ(Utf8(DecodeText(*font, bytes)), "Zebra Ω");
  // There is no /W and no /DW, so each CID takes 1000 units, which is 1.0.
  EXPECT_DOUBLE_EQ(advances[0], 1.0);  // no /W: the default width
  bytes.clear();
  // The glyph is not found by reading the program's cmap, so Encode fails.
  EXPECT_FALSE(font->Encode(u"中", bytes, nullptr));  // no such glyph in the font
}

TEST(CompositeFont, PredefinedUnicodeCMapReadsCodesAsText) {
  TestDocument doc;
  RecordingSink sink;
  auto descendant = doc.Object("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo >>");
  auto font = PdfFont::Load(
      doc.Object("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /UniGB-UCS2-H "
                 "/DescendantFonts [" +
                 TestDocument::Ref(descendant) + "] >>"),
      sink);
  // Each two-byte code is read as its UCS-2 value, so four bytes give two characters.
  EXPECT_EQ(Utf8(DecodeText(*font, std::string("\x4e\x2d\x00\x41", 4))), "中A");
  // The decoding above still works even though the CMap's own data cannot be found and this is
  // reported.
  EXPECT_FALSE(sink.entries.empty());  // the CMap itself isn't available: reported
}

}  // namespace
}  // namespace pdfcore
