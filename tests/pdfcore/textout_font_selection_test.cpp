// Font selection: family names as producers write them, system fonts through fontconfig with
// metric aliases but no generic last resort, and the look of a missing family kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "textout/font_name.h"
#include "textout/system_fonts.h"
#include "textout_support.h"

namespace {

using namespace pdfcore;
using textout_test::Latin1Font;
using textout_test::TextOutputFixture;

// One row of FindSystemFamily. The family and style go in as they stand. Style 3 is asked wherever
// a bold italic file is expected.
struct SystemCase {
  const char* family;
  int32_t style;
  const char* file;  // expected file name; null: nothing may be found
};

class SystemFamilyTest : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemFamilyTest, ResolvesToTheFamilyOrItsMetricTwinOnly) {
  const SystemCase& c = GetParam();
  auto found = FindSystemFamily(c.family, c.style);
  if (c.file == nullptr) {
    // gtest streams the message only when the expectation fails, that is, when found holds a
    // value. So found->path is read only then.
    EXPECT_FALSE(found.has_value()) << c.family << " -> " << found->path;
    return;
  }
  ASSERT_TRUE(found.has_value()) << c.family;
  // Only the file name is compared, so the row holds wherever the distribution installs its fonts.
  EXPECT_EQ(std::filesystem::path(found->path).filename().string(), c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SystemFamilyTest,
    ::testing::Values(SystemCase{"Arial", 0, "LiberationSans-Regular.ttf"},
                      SystemCase{"Helvetica", 0, "NimbusSans-Regular.otf"},
                      SystemCase{"Times New Roman", 0, "LiberationSerif-Regular.ttf"},
                      SystemCase{"Courier New", 0, "LiberationMono-Regular.ttf"},
                      SystemCase{"Calibri", 0, "Carlito-Regular.ttf"},
                      SystemCase{"Cambria", 0, "Caladea-Regular.ttf"},
                      SystemCase{"Arial", kStyleBold, "LiberationSans-Bold.ttf"},
                      SystemCase{"Courier New", kStyleItalic, "LiberationMono-Italic.ttf"},
                      SystemCase{"Times New Roman", 3, "LiberationSerif-BoldItalic.ttf"},
                      SystemCase{"Helvetica", 3, "NimbusSans-BoldItalic.otf"},
                      // fontconfig prefers the Type1 .pfb, which can't be embedded as a CID
                      // font; the OpenType file of the same family is taken instead.
                      SystemCase{"Helvetica Narrow", 0, "NimbusSansNarrow-Regular.otf"},
                      // Renames in fontconfig's own configuration, ahead of its generic
                      // fallbacks, are the same design.
                      SystemCase{"Nimbus Roman No9 L", kStyleBold, "NimbusRoman-Bold.otf"},
                      SystemCase{"Linux Biolinum", 0, "LinBiolinum_R.otf"},
                      // fontconfig answers these with DejaVu Sans: a generic match, refused.
                      SystemCase{"Verdana", 0, nullptr},
                      SystemCase{"Qwxzy Nonsense Grotesk", 0, nullptr},
                      SystemCase{"CMBX10", 0, nullptr}));

// styleIn is the style the caller already asks for. styleOut is what ParseFamilyName returns after
// adding the style words of the name. For example, "Courier New" with kStyleBold stays kStyleBold,
// while "Arial-BoldMT" with 0 becomes kStyleBold.
struct NameCase {
  const char* name;
  int32_t styleIn;
  const char* expectedCandidate;
  int32_t styleOut;
};

class FamilyNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FamilyNameTest, GivesAFamilyAndStyle) {
  const NameCase& c = GetParam();
  FamilyRequest request = ParseFamilyName(c.name, c.styleIn);
  bool has = false;
  // The expected family need only be one of the candidates, in any position, not necessarily the
  // first.
  for (const auto& candidate : request.candidates) has = has || candidate == c.expectedCandidate;
  EXPECT_TRUE(has) << c.name << " lacks " << c.expectedCandidate;
  EXPECT_EQ(request.style, c.styleOut) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FamilyNameTest,
    ::testing::Values(NameCase{"Arial-BoldMT", 0, "Arial", kStyleBold},
                      NameCase{"TimesNewRomanPS-BoldItalicMT", 0, "Times New Roman", 3},
                      NameCase{"TimesNewRomanPSMT", 0, "Times New Roman", 0},
                      NameCase{"Helvetica-Oblique", 0, "Helvetica", kStyleItalic},
                      NameCase{"Times-Roman", 0, "Times", 0},
                      NameCase{"ABCDEF+Calibri,BoldItalic", 0, "Calibri", 3},
                      NameCase{"Courier New", kStyleBold, "Courier New", kStyleBold},
                      NameCase{"Arial Bold Italic", 0, "Arial", 3},
                      NameCase{"DDTZBT+DejaVu-Serif-Bold", 0, "DejaVu Serif", kStyleBold},
                      // Prawn tags its subsets with lower-case hex digits.
                      NameCase{"3e1ed7+NotoSerif-Bold", 0, "Noto Serif", kStyleBold}));

// A name of 1000 letters is refused like an empty one: neither gives a single candidate.
TEST(FamilyName, RefusesEmptyAndOverlongNames) {
  EXPECT_TRUE(ParseFamilyName("", 0).candidates.empty());
  EXPECT_TRUE(ParseFamilyName(std::string(1000, 'A'), 0).candidates.empty());
}

struct LookCase {
  const char* name;
  int32_t flags;
  float italicAngle;
  bool bold, italic, serif, fixedPitch;
};

class FontLookTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(FontLookTest, ReadsWeightSlantAndSerifFromNameAndDescriptor) {
  const LookCase& c = GetParam();
  pdfcore::FontInfo info{c.flags, c.name, pdfcore::FontType::kType1, c.italicAngle};
  // LookOfFont is given only the info here. The weight, slant, serif and pitch come from the name,
  // the /Flags and the italic angle.
  FontLook look = LookOfFont(info);
  EXPECT_EQ(look.Bold(), c.bold) << c.name;
  EXPECT_EQ(look.italic, c.italic) << c.name;
  EXPECT_EQ(look.serif, c.serif) << c.name;
  EXPECT_EQ(look.fixedPitch, c.fixedPitch) << c.name;
}

// The flags are raw /Flags bits: 0x1 fixed pitch, 0x2 serif, 0x40 italic. Quorum and Unknown have
// no telling name, so their look comes from these bits alone. The CM rows carry only 4 and are
// read from the name.
INSTANTIATE_TEST_SUITE_P(
    Table, FontLookTest,
    ::testing::Values(LookCase{"ABCDEF+CMBX10", 4, 0, true, false, true, false},
                      LookCase{"CMTI10", 4, -14.04f, false, true, true, false},
                      LookCase{"CMTT10", 4, 0, false, false, false, true},
                      LookCase{"Times-Bold", 0, 0, true, false, true, false},
                      LookCase{"Helvetica-Oblique", 0, 0, false, true, false, false},
                      LookCase{"Quorum", 0x2 | 0x40, 0, false, true, true, false},
                      LookCase{"Unknown", 0x1, 0, false, false, false, true}));

// Which system font a selection writes with: the BaseFont of the font embedded for a
// character the document font can't show.
class SelectionTest : public TextOutputFixture {
 protected:
  // The page is flushed before the fonts are finalized, the same order Save uses. Only then are
  // the Type0 dictionaries in the file to be found. If none is found, the empty string returned
  // makes the caller's find fail.
  std::string EmbeddedBaseFont() {
    EXPECT_EQ(Write(40, 100, u"\u0416"), 0);  // Cyrillic: beyond the Latin-1 record font
    target->Flush(pdf);
    output->FinalizeFonts(sink);
    for (auto& object : pdf.getAllObjects()) {
      // qpdf's getName returns the name with its leading slash, so callers search within it rather
      // than compare for equality.
      if (object.isDictionary() && object.getKey("/Subtype").isNameAndEquals("/Type0")) {
        return object.getKey("/BaseFont").getName();
      }
    }
    return {};
  }
};

TEST_F(SelectionTest, NonsenseOrOverlongFamilyFailsWithANotice) {
  EXPECT_LT(output->SetFont("Qwxzy Nonsense Grotesk", 0, 10, nullptr, sink), 0);
  EXPECT_LT(output->SetFont(std::string(1000, 'x'), 0, 10, nullptr, sink), 0);
  EXPECT_LT(output->SetFallbackFont(std::string(1000, 'x'), 0, 10, nullptr, sink), 0);
  // Each of the three failed calls must leave at least one report.
  EXPECT_GE(sink.reports.size(), 3u);
}

TEST_F(SelectionTest, ArialAndCourierNewAlwaysResolve) {
  EXPECT_GE(output->SetFallbackFont("Arial", 0, 10, nullptr, sink), 0);
  // These two families resolve through their metric twins in the system family table, so they
  // succeed even without a record font.
  EXPECT_GE(output->SetFallbackFont("Courier New", 3, 10, nullptr, sink), 0);
}

TEST_F(SelectionTest, MissingFamilyOfTheRecordFontKeepsItsLook) {
  Latin1Font record("ABCDEF+Minion-Bold");
  ASSERT_GE(output->SetFont("Minion-Bold", 0, 10, &record, sink), 0);
  // Minion is not installed. Because the record font is given, its bold serif look picks the serif
  // bold face instead of failing.
  EXPECT_NE(EmbeddedBaseFont().find("LiberationSerif-Bold"), std::string::npos);
}

TEST_F(SelectionTest, FallbackToArialKeepsSerifAndSlantOfTheRecordFont) {
  Latin1Font record("ABCDEF+Minion-Italic");
  // Without a record font the missing family is refused, and SetFont returns a negative value.
  ASSERT_LT(output->SetFont("Minion-Italic", 0, 10, nullptr, sink), 0);
  // The record font's look outweighs the family asked for. Arial is sans, yet the face written is
  // the serif italic one.
  ASSERT_GE(output->SetFallbackFont("Arial", 0, 10, &record, sink), 0);
  EXPECT_NE(EmbeddedBaseFont().find("LiberationSerif-Italic"), std::string::npos);
}

// A character the chosen face lacks comes from a face of the same kind: a monospaced one for a
// monospaced tag.
TEST_F(SelectionTest, CharacterBeyondTheFaceComesFromOneOfTheSameKind) {
  Latin1Font record("Courier");
  ASSERT_GE(output->SetFont("Courier", 0, 10, &record, sink), 0);
  // U+4E2D lies beyond the record font's Latin-1 encoding.
  EXPECT_EQ(Write(40, 100, u"\u4E2D"), 0);
  target->Flush(pdf);
  output->FinalizeFonts(sink);
  // Every Type0 BaseFont is gathered, because more than one face may be embedded. The monospaced
  // CJK face need only be among them.
  std::string names;
  for (auto& object : pdf.getAllObjects()) {
    if (object.isDictionary() && object.getKey("/Subtype").isNameAndEquals("/Type0")) {
      names += object.getKey("/BaseFont").getName() + " ";
    }
  }
  EXPECT_NE(names.find("WenQuanYiMicroHeiMono"), std::string::npos) << names;
}

TEST_F(SelectionTest, InstalledFamilyIsUsedInTheStyleAskedFor) {
  Latin1Font record("Helvetica-Oblique");
  // The style is passed explicitly, in addition to the Oblique word in the name.
  ASSERT_GE(output->SetFont("Helvetica-Oblique", kStyleItalic, 10, &record, sink), 0);
  EXPECT_NE(EmbeddedBaseFont().find("NimbusSans-Italic"), std::string::npos);
}

}  // namespace
