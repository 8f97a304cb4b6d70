// Font names read the same, and give the same face, under every process locale: a window
// program runs under the user's locale, and a Turkish one has its own case rules for 'I' and
// 'i'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../locale_support.h"
#include "textout/font_name.h"
#include "textout/system_fonts.h"

namespace {

using namespace pdfcore;

// Most of these names carry an upper-case 'I' or a lower-case 'i' in the family or in the style
// word. That is the letter whose case mapping differs under a Turkish locale. ABCDEF+CMBX12 also
// checks that the subset tag is handled.
const std::vector<std::string> kNames = {"Times-Italic",
                                         "CMTI10",
                                         "ABCDEF+CMBX12",
                                         "Helvetica-BoldOblique",
                                         "LinBiolinumOB",
                                         "ITCBookman-Light",
                                         "NimbusRomNo9L-MediItal",
                                         "Arial,BoldItalic",
                                         "TimesNewRomanPS-BoldItalicMT",
                                         "Inconsolata-Italic",
                                         "IBMPlexSans-Italic",
                                         "Verdana Italic"};

// Everything the name reading gives for `name`, as one text to compare.
std::string Reading(const std::string& name) {
  // Every step of the reading goes into one string, so any step that reads differently under a
  // locale makes the strings unequal: the candidates, style, look fields, normalized family and
  // resolved face.
  std::string out;
  FamilyRequest request = ParseFamilyName(name, 0);
  for (const std::string& candidate : request.candidates) out += candidate + "|";
  out += " style " + std::to_string(request.style);
  pdfcore::FontInfo info{0, name, pdfcore::FontType::kType1, 0};
  FontLook look = LookOfFont(info);
  // The look fields are joined without separators. The string is only compared for equality, never
  // parsed back.
  out += " look " + std::to_string(look.weight) + std::to_string(look.italic) +
         std::to_string(look.serif) + std::to_string(look.fixedPitch) +
         std::to_string(look.widthClass);
  out += " normalized " + NormalizeFamily(name);
  auto face = ResolveFace(request, look, true);
  // A failed resolution writes "none". An unresolved name then compares equal across locales
  // instead of being skipped.
  out += " face " + (face ? face->postScriptName : std::string("none"));
  return out;
}

// Each reading is prefixed with its name, so a failing EXPECT_EQ shows which name read
// differently.
std::vector<std::string> Readings() {
  std::vector<std::string> out;
  for (const std::string& name : kNames) out.push_back(name + ": " + Reading(name));
  return out;
}

class FontNameUnderLocale : public ::testing::TestWithParam<std::string> {};

TEST_P(FontNameUnderLocale, ReadsAsUnderC) {
  // The baseline is taken before the scoped locale is set, in the locale the process started with.
  const std::vector<std::string> underC = Readings();
  test_locale::Scoped locale(GetParam());
  // A locale that localedef cannot build skips the test rather than failing it. The comparison
  // would then be C against C and prove nothing.
  if (!locale.Active()) GTEST_SKIP() << "localedef can't make " << GetParam();
  EXPECT_EQ(Readings(), underC);

  // Equal readings would also pass if both locales misread a name alike. These checks pin that the
  // 'Italic' word and the CMTI design are still read as italic under the unusual locale.
  pdfcore::FontInfo timesItalic{0, "Times-Italic", pdfcore::FontType::kType1, 0};
  pdfcore::FontInfo cmti{0, "CMTI10", pdfcore::FontType::kType1, 0};
  EXPECT_TRUE(LookOfFont(timesItalic).italic);
  EXPECT_TRUE(LookOfFont(cmti).italic);
  EXPECT_EQ(ParseFamilyName("Times-Italic", 0).style, kStyleItalic);
}

INSTANTIATE_TEST_SUITE_P(Locales, FontNameUnderLocale, ::testing::ValuesIn(test_locale::Unusual()),
                         [](const auto& tested) {
                           std::string name = tested.param;
                           // The instance name is the locale up to its first '.', because a suffix
                           // such as ".UTF-8" would not make a valid test name. For example,
                           // tr_TR.UTF-8 becomes tr_TR. A locale with no '.' gives npos, and
                           // substr then keeps the whole string.
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
