// The one UTF-16 codec: pairs are joined, and what is not a pair is handed back as it stands
// (decoding) or dropped (encoding), so each caller chooses what becomes of it.
#include "Utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Next returns one code point and moves i past the one or two units it used, so the loop ends at
// the text's end with every unit accounted for.
std::u32string Decoded(std::u16string_view text) {
  std::u32string points;
  for (size_t i = 0; i < text.size();) points += utf16::Next(text, i);
  return points;
}

struct DecodeCase {
  const char* name;
  std::u16string units;
  std::u32string points;
};

// In the three-unit case the first 0xD83D has no low surrogate after it and is returned alone; the
// second then joins with 0xDE00.
TEST(Utf16Test, DecodesPairsAndHandsBackWhatIsNoPair) {
  const std::vector<DecodeCase> cases = {
      {"empty", u"", U""},
      {"basic plane", u"Caf\u00E9 \uFFFD", U"Caf\u00E9 \uFFFD"},
      {"pair", u"a\U0001F600b", U"a\U0001F600b"},
      {"highest pair", u"\U0010FFFF", U"\U0010FFFF"},
      {"high surrogate at the end", {u'a', char16_t(0xD800)}, {U'a', char32_t(0xD800)}},
      {"low surrogate alone", {char16_t(0xDC00), u'a'}, {char32_t(0xDC00), U'a'}},
      {"two high surrogates, then a low one",
       {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
       {char32_t(0xD83D), U'\U0001F600'}},
      {"pair in the wrong order",
       {char16_t(0xDE00), char16_t(0xD83D)},
       {char32_t(0xDE00), char32_t(0xD83D)}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Decoded(c.units), c.points) << c.name;
  }
}

TEST(Utf16Test, EncodesScalarValuesAndDropsTheRest) {
  EXPECT_EQ(utf16::FromCodePoints(std::u32string(U"a\u00E9\U0001F600\U0010FFFF")),
            u"a\u00E9\U0001F600\U0010FFFF");
  const std::u32string invalid = {char32_t(0xD800), U'x', char32_t(0xDFFF), char32_t(0x110000)};
  // Surrogate values and anything above 0x10FFFF are dropped, leaving only "x".
  EXPECT_EQ(utf16::FromCodePoints(invalid), u"x");
  // U+FFFF is the last value that fits in one unit and U+10000 the first that needs a pair; each
  // must come back whole from Next, which must use every unit Append wrote.
  for (char32_t c : {U'\0', U'A', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::u16string units;
    utf16::Append(units, c);
    size_t at = 0;
    EXPECT_EQ(utf16::Next(units, at), c);
    EXPECT_EQ(at, units.size());
  }
}

}  // namespace
