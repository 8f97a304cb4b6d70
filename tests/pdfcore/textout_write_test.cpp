// Writing text into a page of a real PDF, judged by poppler and qpdf: text reads back, system
// fonts are embedded once as subsets with ToUnicode, the document's own font is reused when it
// can show the text, widths join consecutive writes exactly, missing characters are reported
// and left out, colours come out exactly.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "textout_support.h"

namespace {

using namespace pdfcore;
using textout_test::Latin1Font;
using textout_test::RunTool;
using textout_test::TextOutputFixture;

// Counts every occurrence of `what`, overlapping ones included, because each new search starts one
// character after the previous hit. For example, "aaa" holds "aa" twice. An empty `what` matches
// at every position and once more at the end, so it gives the text's length plus one.
size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// xMin of every word in `pdftotext -bbox` output, in order.
std::vector<std::pair<std::string, double>> WordBoxes(const std::string& path) {
  // The -bbox output goes to stdout ("-") and holds one <word> element per word, with its box and
  // its text.
  std::string html = RunTool("pdftotext -bbox '" + path + "' -");
  // Only xMin (group 1) and the word's text (group 2) are captured. The other three coordinates
  // must be plain unsigned decimals for a word to match at all.
  std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="[0-9.]+" yMax="[0-9.]+">([^<]*)</word>)re");
  std::vector<std::pair<std::string, double>> out;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    // Each entry is (text, xMin), kept in the order pdftotext lists the words.
    out.emplace_back((*it)[2], std::stod((*it)[1]));
  }
  return out;
}

class WriteTest : public TextOutputFixture {};

TEST_F(WriteTest, AccentsEuroQuotesAndCyrillicReadBackFromAnEmbeddedSubset) {
  // SetFont returns a negative value on failure. The size 10 given here is not the one written:
  // ChangeFontSize sets 14 before the first write.
  ASSERT_GE(output->SetFont("Arial", 0, 10, nullptr, sink), 0);
  output->ChangeFontSize(14);
  // Accents, curly quotes, the euro sign and Cyrillic cannot all go into one-byte codes. The
  // pdffonts check below therefore expects a composite font with Identity-H encoding.
  ASSERT_EQ(Write(40, 300, u"Café “Zoë” costs €5 Привет"), 0);
  ASSERT_EQ(Write(40, 250, u"Crème brûlée"), 0);
  Save();

  std::string text = RunTool("pdftotext -enc UTF-8 '" + outPath.string() + "' -");
  EXPECT_NE(text.find("Café “Zoë” costs €5 Привет"), std::string::npos) << text;
  EXPECT_NE(text.find("Crème brûlée"), std::string::npos) << text;
  EXPECT_NE(text.find("Written by [[AUTHOR]] in 2024"), std::string::npos) << text;

  std::string fonts = RunTool("pdffonts '" + outPath.string() + "'");
  // The six capitals before '+' are the subset tag. The three "yes" columns of pdffonts are
  // embedded, subset and ToUnicode.
  std::regex embedded(R"([A-Z]{6}\+LiberationSans\s+CID TrueType\s+Identity-H\s+yes yes yes)");
  EXPECT_TRUE(std::regex_search(fonts, embedded)) << fonts;
  // The family name appears once in the listing, so both writes share one font object instead of
  // each adding its own.
  EXPECT_EQ(CountOf(fonts, "LiberationSans"), 1u) << "one font object shared by both writes";

  // Any qpdf warning fails the test, not only hard syntax errors.
  std::string check = RunTool("qpdf --check '" + outPath.string() + "'");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

TEST_F(WriteTest, SubsetHoldsOnlyTheGlyphsUsed) {
  ASSERT_GE(output->SetFont("Times New Roman", 0, 10, nullptr, sink), 0);
  ASSERT_EQ(Write(40, 300, u"abc"), 0);
  Save();
  // The whole output PDF must be smaller than a tenth of the full font file. That can only hold if
  // the embedded subset carries little more than the glyphs for "abc".
  auto full = std::filesystem::file_size(
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf");
  EXPECT_LT(std::filesystem::file_size(outPath), full / 10);
}

TEST_F(WriteTest, CffFontFromOpenTypeIsEmbeddedAndReadable) {
  // With the bold style, pdffonts must show the embedded font as an OpenType CFF font ("CID Type
  // 0C (OT)") rather than TrueType.
  ASSERT_GE(output->SetFont("Helvetica", kStyleBold, 10, nullptr, sink), 0);
  ASSERT_EQ(Write(40, 300, u"Zürich Ω"), 0);
  Save();
  std::string text = RunTool("pdftotext -enc UTF-8 '" + outPath.string() + "' -");
  EXPECT_NE(text.find("Zürich Ω"), std::string::npos) << text;
  std::string fonts = RunTool("pdffonts '" + outPath.string() + "'");
  EXPECT_TRUE(std::regex_search(
      fonts, std::regex(R"(\+NimbusSans-Bold\s+CID Type 0C \(OT\)\s+Identity-H\s+yes yes yes)")))
      << fonts;
  std::string check = RunTool("qpdf --check '" + outPath.string() + "'");
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

TEST_F(WriteTest, UnusedSelectedFontsAreNotEmbedded) {
  ASSERT_GE(output->SetFont("Courier New", 0, 10, nullptr, sink), 0);
  // The first SetFont is replaced before anything is written. Its font must not appear in the
  // output, so a selected font is embedded only once text is written with it.
  ASSERT_GE(output->SetFont("Arial", 0, 10, nullptr, sink), 0);
  ASSERT_EQ(Write(40, 300, u"x"), 0);
  Save();
  std::string fonts = RunTool("pdffonts '" + outPath.string() + "'");
  EXPECT_EQ(fonts.find("LiberationMono"), std::string::npos) << fonts;
}

TEST_F(WriteTest, PiecesWrittenAtTheReportedWidthJoinLikeOneWrite) {
  ASSERT_GE(output->SetFont("Times New Roman", 0, 10, nullptr, sink), 0);
  output->ChangeFontSize(13);
  // These state fields are set directly on the target. horizontalScale is a fraction, so 0.85 is
  // written as 85 percent.
  target->state.charSpacing = 0.4;
  target->state.wordSpacing = 3;  // no effect on two-byte codes, nor on the width
  target->state.horizontalScale = 0.85;

  ASSERT_EQ(Write(50, 400, u"Waving flags AVA"), 0);
  double x = 50;
  // The pieces join into exactly the whole line. The cuts fall between letters such as "A|V", so a
  // piece only lands where the single write put it if Width is the same advance the write moves
  // the pen by.
  for (std::u16string piece : {u"Wav", u"ing fl", u"ags A", u"VA"}) {
    ASSERT_EQ(Write(x, 300, piece), 0);
    x += output->Width(target.get(), piece);
  }
  // The piece widths must sum to the whole width within 1e-9. Nothing in a width may depend on a
  // neighbour lost at a cut.
  EXPECT_NEAR(x - 50, output->Width(target.get(), u"Waving flags AVA"), 1e-9);
  Save();

  auto words = WordBoxes(outPath.string());
  std::map<std::string, std::vector<double>> byWord;
  // Each word is found on both lines: at y 400 from the whole write, at y 300 from the pieces. Its
  // two xMin values must agree within 0.01.
  for (auto& [word, xMin] : words) byWord[word].push_back(xMin);
  for (const char* word : {"flags", "AVA"}) {
    ASSERT_EQ(byWord[word].size(), 2u) << word;
    EXPECT_NEAR(byWord[word][0], byWord[word][1], 0.01) << word;
  }
}

TEST_F(WriteTest, WidthCountsWordSpacingOnlyForOneByteSpacesOfTheDocumentFont) {
  Latin1Font helvetica("Helvetica");
  // The Latin1Font is mapped to the page's existing /F1 resource, so output can refer to it
  // instead of adding a font. The same setup is repeated in the tests below.
  target->fonts[&helvetica] = page.getKey("/Resources").getKey("/Font").getKey("/F1");
  ASSERT_GE(output->SetFont("Helvetica", 0, 10, &helvetica, sink), 0);
  output->ChangeFontSize(10);
  target->state.charSpacing = 1;
  target->state.wordSpacing = 2;
  target->state.horizontalScale = 0.5;
  // 3 glyphs of 0.5 em at size 10, Tc on each, Tw on the one space, all at 50 %.
  EXPECT_DOUBLE_EQ(output->Width(target.get(), u"a b"), (3 * 5.0 + 3 * 1 + 2) * 0.5);
}

TEST_F(WriteTest, DocumentFontIsReusedWhenItCanShowTheText) {
  Latin1Font helvetica("Helvetica");
  target->fonts[&helvetica] = page.getKey("/Resources").getKey("/Font").getKey("/F1");
  // The document font is also made the current font in the target's state before the write.
  target->state.font = &helvetica;
  ASSERT_GE(output->SetFont("Helvetica", 0, 10, &helvetica, sink), 0);
  output->ChangeFontSize(12);
  ASSERT_EQ(Write(40, 300, u"Jane Doé"), 0);
  // The document font is selected by its resource name at size 12, and the text follows as
  // one-byte hex codes in a single Tj.
  EXPECT_NE(target->added.find("/F1 12 Tf\n<4A616E6520446FE9> Tj"), std::string::npos)
      << target->added;
  Save();
  std::string fonts = RunTool("pdffonts '" + outPath.string() + "'");
  // pdffonts prints two header lines, so the line count minus two is the number of fonts. Exactly
  // one means only the page's own font is present.
  EXPECT_EQ(CountOf(fonts, "\n") - 2, 1u) << "no font added: " << fonts;
  std::string text = RunTool("pdftotext -enc UTF-8 '" + outPath.string() + "' -");
  EXPECT_NE(text.find("Jane Doé"), std::string::npos) << text;
}

TEST_F(WriteTest, TextTheDocumentFontCantShowGoesToTheSystemFont) {
  Latin1Font helvetica("Helvetica");
  target->fonts[&helvetica] = page.getKey("/Resources").getKey("/Font").getKey("/F1");
  ASSERT_GE(output->SetFont("Helvetica", 0, 10, &helvetica, sink), 0);
  // The curly quotes are not in the Latin-1 font. The whole string goes to the system font, and no
  // "/F1 " appears, so the string is not split between the two fonts.
  ASSERT_EQ(Write(40, 300, u"Jane “Doe”"), 0);
  EXPECT_EQ(target->added.find("/F1 "), std::string::npos) << target->added;
  Save();
  std::string fonts = RunTool("pdffonts '" + outPath.string() + "'");
  EXPECT_NE(fonts.find("NimbusSans-Regular"), std::string::npos) << fonts;
}

// A value letter-spaced as its tag is written a character at a time after it was measured whole:
// every character goes to the font the whole value takes, so the word reads back whole. A text
// written first and measured after keeps its own choice.
TEST_F(WriteTest, WordMeasuredWholeIsWrittenInOneFontAPartAtATime) {
  Latin1Font helvetica("Helvetica");
  target->fonts[&helvetica] = page.getKey("/Resources").getKey("/Font").getKey("/F1");
  ASSERT_GE(output->SetFont("Helvetica", 0, 10, &helvetica, sink), 0);
  // Measuring the value whole first settles its font. It holds curly quotes, so the system font is
  // chosen, and each later part follows that choice.
  const double whole = output->Width(target.get(), u"“o”");
  double x = 40;
  for (const std::u16string part : {u"“", u"o", u"”"}) {
    ASSERT_EQ(Write(x, 300, part), 0);
    // Each part adds 2 of letter spacing, 6 over the three parts, and that is subtracted below.
    // The part widths alone must then sum to the whole width.
    x += output->Width(target.get(), part) + 2;
  }
  EXPECT_EQ(target->added.find("/F1 "), std::string::npos) << "'o' too in the system font";
  EXPECT_NEAR(x - 40 - 6, whole, 1e-9);

  // Written before it is measured, a lone 'o' keeps its own choice: the document font.
  ASSERT_EQ(Write(40, 200, u"o"), 0);
  output->Width(target.get(), u"o");
  EXPECT_NE(target->added.find("/F1 "), std::string::npos) << "a lone 'o' in the document font";
}

TEST_F(WriteTest, CharacterNoFontHasIsReportedOnceAndLeftOut) {
  ASSERT_GE(output->SetFont("Arial", 0, 10, nullptr, sink), 0);
  // U+10FFFD: private use, in no font; U+D800 alone and U+0007 are not text.
  std::u16string text = u"A";
  // In UTF-16 this code point is a surrogate pair; the U+D800 appended next is an unpaired high
  // surrogate.
  text += u"\U0010FFFD";
  text += char16_t(0xD800);
  text += u"B\u0007C";
  ASSERT_EQ(Write(40, 300, text), 0);
  // The same text is written a second time, yet each bad character is reported only once in total.
  // Reports are remembered across writes.
  ASSERT_EQ(Write(40, 280, text), 0);
  EXPECT_EQ(sink.CountContaining("U+10FFFD"), 1u);
  EXPECT_EQ(sink.CountContaining("U+D800"), 1u);
  EXPECT_EQ(sink.CountContaining("U+0007"), 1u);
  // Every report carries the notice bit, and both writes still returned 0.
  for (const auto& report : sink.reports) EXPECT_TRUE(report.type & pdfcore::kReportNotice);
  // Left-out characters add no width, so the text measures the same as "ABC".
  EXPECT_DOUBLE_EQ(output->Width(target.get(), text), output->Width(target.get(), u"ABC"));
  Save();
  std::string textOut = RunTool("pdftotext -enc UTF-8 '" + outPath.string() + "' -");
  // Nothing is left between the letters in the extracted text.
  EXPECT_NE(textOut.find("ABC\n"), std::string::npos) << textOut;
}

TEST_F(WriteTest, GreekAndCjkComeFromAFallbackThatHasThem) {
  ASSERT_GE(output->SetFont("Calibri", 0, 10, nullptr, sink), 0);
  // The Latin letters come from the requested family and the CJK characters from a fallback. The
  // check below therefore expects two embedded subsets, and no reports.
  ASSERT_EQ(Write(40, 300, u"Carlito 漢字"), 0);
  Save();
  std::string text = RunTool("pdftotext -enc UTF-8 '" + outPath.string() + "' -");
  EXPECT_NE(text.find("Carlito 漢字"), std::string::npos) << text;
  EXPECT_TRUE(sink.reports.empty());
  std::string fonts = RunTool("pdffonts '" + outPath.string() + "'");
  EXPECT_EQ(CountOf(fonts, "yes yes yes"), 2u) << fonts;
}

TEST_F(WriteTest, ColoursDrawModeAndSpacingComeOutExactly) {
  ColorSpaceEntry separation;
  separation.family = "Separation";
  separation.object = QPDFObjectHandle::parse(
      "[/Separation /PANTONE#20185#20C /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
      "/C0 [0 0 0 0] /C1 [0 0.91 0.76 0] /N 1 >>]");
  // AddSpace returns the index that SetFillColorSpace takes. AddColor takes the components as its
  // first member, one tint value for the separation.
  int32_t spot = colors.AddSpace(separation);
  uint32_t tint = colors.AddColor({{0.65}, {}, {}});
  uint32_t rgb = colors.AddColor({{0.1, 0.25, 0.5}, {}, {}});

  ASSERT_GE(output->SetFont("Arial", 0, 10, nullptr, sink), 0);
  output->SetFillColorSpace(spot);
  output->SetFillColor(tint);
  output->SetStrokeColorSpace(pdfcore::kDeviceRgb);
  output->SetStrokeColor(rgb);
  ASSERT_TRUE(output->SetTextDrawMode(2));
  // Mode 9 lies outside PDF's text rendering modes 0–7. It is refused, and mode 2 stays in force,
  // as the "2 Tr" below shows.
  EXPECT_FALSE(output->SetTextDrawMode(9));
  target->state.charSpacing = -0.25;
  target->state.horizontalScale = 1.1;
  ASSERT_EQ(Write(40, 300, u"Spot"), 0);
  ASSERT_EQ(Write(40, 280, u"Spot"), 0);

  const std::string& ops = target->added;
  // The spot fill goes through a named colour space resource and scn with its tint. The RGB stroke
  // uses the device operator RG directly.
  EXPECT_NE(ops.find("/CvCS1 cs\n0.65 scn\n"), std::string::npos) << ops;
  EXPECT_NE(ops.find("0.1 0.25 0.5 RG\n"), std::string::npos) << ops;
  // horizontalScale 1.1 is written as Tz 110 percent. The state operators come before the text
  // matrix, whose translation is the write position.
  EXPECT_NE(ops.find("-0.25 Tc\n110 Tz\n2 Tr\n1 0 0 1 40 300 Tm\n"), std::string::npos) << ops;
  QPDFObjectHandle spaces = page.getKey("/Resources").getKey("/ColorSpace");
  ASSERT_TRUE(spaces.isDictionary());
  // Two writes with the same space add a single resource entry.
  EXPECT_EQ(spaces.getKeys().size(), 1u) << "the same space is listed once";
  EXPECT_EQ(spaces.getKey("/CvCS1").unparse(), separation.object.unparse());
  Save();
  std::string check = RunTool("qpdf --check '" + outPath.string() + "'");
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

TEST_F(WriteTest, BadArgumentsFailWithoutWriting) {
  ASSERT_GE(output->SetFont("Arial", 0, 10, nullptr, sink), 0);
  // A NaN translation makes Write return a negative value, and an infinite size is refused. An
  // empty string succeeds with 0. None of these adds any operators.
  pdfcore::Matrix bad{1, 0, 0, 1, std::numeric_limits<double>::quiet_NaN(), 0};
  EXPECT_LT(output->Write(*target, bad, u"x", colors, sink), 0);
  EXPECT_FALSE(output->ChangeFontSize(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(Write(0, 0, u""), 0);
  EXPECT_TRUE(target->added.empty());
}

}  // namespace
