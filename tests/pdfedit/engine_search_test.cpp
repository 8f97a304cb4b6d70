/*
 * Tests the engine's text search on a fake page built from records (Rec, Page, Piece) and
 * templates (Templ, add_template_use). FindAll returns the number of occurrences, and MatchesOf
 * shows the fields of each match. The cases cover non-overlapping counting, which characters stand
 * in for a space or hyphen, when glyphs, pieces and records join into one line or break it,
 * rotated and non-invertible matrices, and visiting each template once, depth first. The last
 * cases cover the occurrence limit, an empty search text, how the search buffer grows, and library
 * failures that surface as exceptions.
 */
#include <cmath>
#include <stdexcept>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// --- occurrences within one record ---------------------------------------------------------

struct CountCase {
  const char* name;
  std::u16string search;
  std::u16string text;
  // Expected number of non-overlapping occurrences of search in text.
  int32_t count;
};

class SearchInOneRecord : public EngineTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(SearchInOneRecord, CountsOccurrencesWithoutOverlap) {
  const CountCase& c = GetParam();
  Page(Rec(c.text, 0));
  // "aa" in "aaa" counts 1, so scanning resumes after the end of a match, not one character past
  // its start.
  EXPECT_EQ(engine->FindAll(c.search), c.count);
}

// Substitution works one way only: NBSP, tab and soft hyphen in the page text match a plain space
// or hyphen in the search, but an NBSP or soft hyphen in the search needs that exact character on
// the page.
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchInOneRecord,
    ::testing::Values(CountCase{"aa_in_aaa", u"aa", u"aaa", 1},
                      CountCase{"aa_in_aaaa", u"aa", u"aaaa", 2},
                      CountCase{"aab_in_aaab", u"aab", u"aaab", 0},
                      CountCase{"tag_after_extra_bracket", u"[[x]]", u"[[[x]]", 0},
                      CountCase{"nbsp_stands_for_space", u"a b", u"a\u00A0b", 1},
                      CountCase{"tab_stands_for_space", u"a b", u"a\tb", 1},
                      CountCase{"soft_hyphen_stands_for_hyphen", u"co-op", u"co\u00ADop", 1},
                      CountCase{"ends_on_nbsp", u"a ", u"xa\u00A0", 1},
                      CountCase{"ends_on_soft_hyphen", u"co-", u"co\u00AD", 1},
                      CountCase{"nbsp_in_search_needs_nbsp", u"a\u00A0b", u"a b", 0},
                      CountCase{"hyphen_does_not_match_soft_hyphen", u"co\u00ADop", u"co-op", 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(EngineTest, SameTextTwiceInARecordGivesTwoEntriesOnlyTheFirstOpeningTheLine) {
  Page(Rec(u"[[x]] and [[x]]", 0));
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 2);
  // The first field is -1 for the page's own content, and the fifth is the start offset within the
  // record: 0, then 10 after "[[x]] and ". Only the first match of the line has its last field
  // set.
  EXPECT_THAT(MatchesOf(*engine),
              ElementsAre(MatchFields{-1, 0, 0, 0, 0, 1}, MatchFields{-1, 0, 0, 0, 10, 0}));
}

// Matches are bounded: a content made to hold a tag millions of times is refused with a
// message, not searched into ever more memory.
TEST_F(EngineTest, MoreMatchesThanTheLimitAreRefused) {
  // Exactly 10000 matches are still accepted; the next record, added to the same page, brings the
  // total to 10001.
  Page(Rec(std::u16string(10000, u'x'), 0));
  EXPECT_EQ(engine->FindAll(u"x"), 10000);
  Page(Rec(u"x", 0));
  try {
    engine->FindAll(u"x");
    FAIL() << "10,001 matches were accepted";
  } catch (const std::runtime_error& error) {
    // The limit raises a runtime_error with this exact text rather than returning a count.
    EXPECT_STREQ(error.what(), "The search text occurs more than 10000 times on one page");
  }
}

// --- occurrences across pieces and records ---------------------------------------------------

TEST_F(EngineTest, TextOverTwoAdjacentRecordsIsFoundOnce) {
  Page(Rec(u"[[x", 0));
  // "[[x" ends at 30 at 10 per character, so the second record touches it and the two join into
  // one line.
  Page(Rec(u"]]", 30));
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 1);
  // The second and third fields name the first and last record of the match: 0 and 1 here.
  EXPECT_THAT(MatchesOf(*engine), ElementsAre(MatchFields{-1, 0, 1, 0, 0, 1}));
}

TEST_F(EngineTest, TextOverTwoRecordsOnDifferentLinesIsNotFound) {
  Page(Rec(u"[[x", 0));
  // A lower baseline puts the second record on another line, so text never spans the two.
  Page(Rec(u"]]", 30, kBaseline - 14));
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 0);
}

struct KerningGapCase {
  const char* name;
  float advance;
  std::u16string search;
  int32_t count;
};

class SearchOverKerning : public EngineTest,
                          public ::testing::WithParamInterface<KerningGapCase> {};

TEST_P(SearchOverKerning, WideAdvanceIsAWordSpace) {
  const KerningGapCase& c = GetParam();
  fakepdf::ScriptRecord r = Rec(0);
  // With a space width of 0.25, half a space is 0.125: the threshold the advances below are set
  // around.
  r.fields.SpaceWidth = 0.25f;
  Piece(r, u"a");
  // A negative advance widens the gap before "b".
  Piece(r, u"b", c.advance);
  Page(r);
  ASSERT_EQ(engine->FindAll(c.search), c.count);
  if (c.count == 1) {
    EXPECT_THAT(MatchesOf(*engine), ElementsAre(MatchFields{-1, 0, 0, 0, 0, 1}));
  }
}

// A gap of exactly 0.125 still joins "ab", while 0.126 splits it. The wider gap of 0.3 reads as
// one space, so "a b" matches.
INSTANTIATE_TEST_SUITE_P(
    Advances, SearchOverKerning,
    ::testing::Values(KerningGapCase{"wide_gap_is_space", -0.3f, u"a b", 1},
                      KerningGapCase{"narrow_gap_is_not", -0.1f, u"a b", 0},
                      KerningGapCase{"narrow_gap_joins", -0.1f, u"ab", 1},
                      KerningGapCase{"half_space_exactly_joins", -0.125f, u"ab", 1},
                      KerningGapCase{"just_over_half_space_splits", -0.126f, u"ab", 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct RecordGapCase {
  const char* name;
  std::u16string first;
  double secondX;  // the first record ends at 10 per character
  std::u16string search;
  int32_t count;
};

class SearchOverRecordGap : public EngineTest,
                            public ::testing::WithParamInterface<RecordGapCase> {};

// "a" ends at 10. The second record's x sets the gap that reads as nothing, one space, or a line
// break.
TEST_P(SearchOverRecordGap, GapBetweenRecordsCountsAsOneSpace) {
  const RecordGapCase& c = GetParam();
  Page(Rec(c.first, 0));
  Page(Rec(u"b", c.secondX));
  EXPECT_EQ(engine->FindAll(c.search), c.count);
}

// Gap 8 and gap 30 are one space. Gap 0 or 2 joins the two records. Gap 31 ends the line. After "a
// ", which ends at 20, the gap of 8 adds a second space, so "a b" is not found.
INSTANTIATE_TEST_SUITE_P(
    Gaps, SearchOverRecordGap,
    ::testing::Values(RecordGapCase{"word_gap", u"a", 18, u"a b", 1},
                      RecordGapCase{"gap_of_six_half_spaces", u"a", 40, u"a b", 1},
                      RecordGapCase{"touching_is_no_space", u"a", 10, u"a b", 0},
                      RecordGapCase{"touching_joins", u"a", 12, u"ab", 1},
                      RecordGapCase{"gap_ends_the_line", u"a", 41, u"a b", 0},
                      RecordGapCase{"gap_is_a_second_space", u"a ", 28, u"a b", 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Letter spacing wider than half a space (1.5 pt on a 10 pt line) is told from word spaces by
// its run: three or more gaps in a row of about the same width are letter spacing; a word space
// stands alone between glyphs that touch.
struct LetterSpacingCase {
  const char* name;
  bool separateRecords;  // one glyph per record (wkhtmltopdf) or per piece of one TJ
  float spacing;
  std::u16string search;
  int32_t count;
};

class SearchOverLetterSpacing : public EngineTest,
                                public ::testing::WithParamInterface<LetterSpacingCase> {};

TEST_P(SearchOverLetterSpacing, RunsOfEqualGapsAreLetterSpacing) {
  const LetterSpacingCase& c = GetParam();
  const std::u16string text = u"by [[x]] now";
  if (c.separateRecords) {
    double x = 0;
    for (char16_t ch : text) {
      Page(Rec(std::u16string(1, ch), x));
      // Each glyph advances its 10 of width plus the spacing, so every gap between records is 7.
      x += 10 + c.spacing;
    }
  } else {
    fakepdf::ScriptRecord r = Rec(0);
    // The same 7-wide gaps are made within one record by kerning every piece after the first.
    for (size_t i = 0; i < text.size(); ++i) Piece(r, text.substr(i, 1), i == 0 ? 0 : -c.spacing);
    Page(r);
  }
  EXPECT_EQ(engine->FindAll(c.search), c.count);
}

// With spacing 7, the run of equal gaps is dropped as letter spacing, so "[[x]]" still matches.
// The real spaces of "by [[x]] now" stay single spaces: "by  [[x]]" is not found.
INSTANTIATE_TEST_SUITE_P(
    Spacing, SearchOverLetterSpacing,
    ::testing::Values(LetterSpacingCase{"pieces", false, 7, u"[[x]]", 1},
                      LetterSpacingCase{"records", true, 7, u"[[x]]", 1},
                      LetterSpacingCase{"spaces_stay_spaces", false, 7, u"by [[x]]", 1},
                      LetterSpacingCase{"no_extra_space", false, 7, u"by  [[x]]", 0},
                      LetterSpacingCase{"no_spacing", false, 0, u"[[x]]", 1}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A word space between words whose glyphs touch stays a space, however wide.
TEST_F(EngineTest, LoneWideGapBetweenTouchingGlyphsIsAWordSpace) {
  fakepdf::ScriptRecord r = Rec(0);
  Piece(r, u"ab");
  Piece(r, u"cd", -8);
  Piece(r, u"ef", -8);
  Page(r);
  // Each -8 gap stands alone between touching glyphs, so it reads as a space and "abcd" is never
  // joined.
  EXPECT_EQ(engine->FindAll(u"ab cd ef"), 1);
  EXPECT_EQ(engine->FindAll(u"abcd"), 0);
}

TEST_F(EngineTest, LeadingSpaceFoundInTheGapBeforeARecord) {
  Page(Rec(u"a", 0));
  Page(Rec(u"x", 18));
  EXPECT_EQ(engine->FindAll(u" x"), 1);
  // The match starts in the gap before record 1, which shows as -1 for both the piece and the
  // offset.
  EXPECT_THAT(MatchesOf(*engine), ElementsAre(MatchFields{-1, 1, 1, -1, -1, 1}));
}

TEST_F(EngineTest, LeadingSpaceFoundInAWideKerningGap) {
  fakepdf::ScriptRecord r = Rec(0);
  Piece(r, u"a");
  Piece(r, u"x", -8);
  Page(r);
  EXPECT_EQ(engine->FindAll(u" x"), 1);
  // Here the gap sits inside record 0, so the match starts at piece 1 with offset -1.
  EXPECT_THAT(MatchesOf(*engine), ElementsAre(MatchFields{-1, 0, 0, 1, -1, 1}));
}

TEST_F(EngineTest, FailedCharacterIsNotRetriedAsAStart) {
  Page(Rec(u"[", 0));
  Page(Rec(u"a[[x]]", 10));
  // The partial "[" fails at "a". The search still finds the tag once, starting at record 1,
  // offset 1.
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 1);
  EXPECT_THAT(MatchesOf(*engine), ElementsAre(MatchFields{-1, 1, 1, 0, 1, 1}));
}

TEST_F(EngineTest, NewLineMarksTheFirstOccurrenceOfEachLine) {
  Page(Rec(u"[[x]]", 0));
  Page(Rec(u"[[x]]", 60));
  Page(Rec(u"[[x]]", 0, kBaseline - 14));
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 3);
  // Three matches on two lines: the last field is 1 for the first match of each line and 0 for the
  // second match on the top line.
  EXPECT_THAT(MatchesOf(*engine),
              ElementsAre(MatchFields{-1, 0, 0, 0, 0, 1}, MatchFields{-1, 1, 1, 0, 0, 0},
                          MatchFields{-1, 2, 2, 0, 0, 1}));
}

// --- direction and degenerate matrices --------------------------------------------------------

fakepdf::ScriptRecord RotatedRec(const std::u16string& text, double units, double x, double y) {
  // units / 256 gives degrees, and the factor converts degrees to radians.
  const double r = units / 256.0 * 0.017453292519943295;
  fakepdf::ScriptRecord rec = Rec(text, x, y);
  // A pure rotation, with the record's position as the translation.
  rec.fields.tm = TPDFMatrix{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), x, y};
  return rec;
}

class RotatedLine : public EngineTest, public ::testing::WithParamInterface<double> {};

TEST_P(RotatedLine, RecordsJoinOnlyWithTheSameDirection) {
  const double units = 7680.5;  // about 30 degrees, in 1/256 degree
  const double r = units / 256.0 * 0.017453292519943295;
  Page(RotatedRec(u"a", units, 100, 100));
  // The second record sits 10 along the rotated baseline, right where "a" ends, so only its angle
  // differs between the two runs.
  Page(RotatedRec(u"b", units + GetParam(), 100 + 10 * std::cos(r), 100 + 10 * std::sin(r)));
  // A turn of 1/256 degree is enough to keep the records from joining.
  EXPECT_EQ(engine->FindAll(u"ab"), GetParam() == 0 ? 1 : 0);
}

// The second record turned by nothing, or by 1/256 degree more.
INSTANTIATE_TEST_SUITE_P(Turns, RotatedLine, ::testing::Values(0.0, 1.0));

TEST_F(EngineTest, RecordThatCannotBeInvertedStartsANewLine) {
  fakepdf::ScriptRecord flat = Rec(u"a", 0);
  // A zero matrix cannot be inverted. Record "a" then stands on its own line even though "b"
  // starts at the same x.
  flat.fields.ctm = TPDFMatrix{0, 0, 0, 0, 0, 0};
  Page(flat);
  Page(Rec(u"b", 0));
  Page(Rec(u"c", 10));
  EXPECT_EQ(engine->FindAll(u"ab"), 0);
  EXPECT_EQ(engine->FindAll(u"bc"), 1);
}

// --- templates --------------------------------------------------------------------------------

TEST_F(EngineTest, PageWithoutTextOrTemplatesGivesNothing) {
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 0);
  EXPECT_THAT(MatchesOf(*engine), IsEmpty());
  // Without any records or template uses, nothing is searched and no templates are recorded.
  EXPECT_EQ(engine->GetTemplates().Count(), 0);
}

TEST_F(EngineTest, PageWhoseFirstRecordHasNoTextStillSearchesItsTemplates) {
  fakepdf::ScriptRecord empty = Rec(u"[[x]]", 0);
  // The record still holds text, but with this indicator at 0 the page is treated as having none,
  // and the template is searched anyway.
  empty.fields.TextIndicator = 0;
  Page(empty);
  ASSERT_TRUE(fake.add_template_use(-1, 7));
  Templ(7, Rec(u"[[x]]", 0));
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 1);
  EXPECT_THAT(MatchesOf(*engine), ElementsAre(MatchFields{7, 0, 0, 0, 0, 1}));
}

TEST_F(EngineTest, TemplateUsedTwiceIsSearchedOnce) {
  ASSERT_TRUE(fake.add_template_use(-1, 7));
  // The same template is used twice on the page.
  ASSERT_TRUE(fake.add_template_use(-1, 7));
  Templ(7, Rec(u"[[x]]", 0));
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 1);
  EXPECT_EQ(fake.call_count("pdfInitStack"), 2);  // the page and the template once
  EXPECT_EQ(fake.open_depth(), 1);                // every template closed again
}

TEST_F(EngineTest, TemplatesAreWalkedDepthFirst) {
  ASSERT_TRUE(fake.add_template_use(-1, 7));
  ASSERT_TRUE(fake.add_template_use(-1, 9));
  ASSERT_TRUE(fake.add_template_use(7, 8));
  Page(Rec(u"[[x]]", 0));
  for (int32_t handle : {7, 8, 9}) Templ(handle, Rec(u"[[x]]", 0));
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 4);
  std::vector<int32_t> handles;
  for (const MatchFields& m : MatchesOf(*engine)) handles.push_back(m[0]);
  // Template 8 sits inside 7, so it is visited before 9: the order is depth first.
  EXPECT_THAT(handles, ElementsAre(-1, 7, 8, 9));
  EXPECT_EQ(engine->GetTemplates().Count(), 3);
  EXPECT_EQ(fake.open_depth(), 1);
  // After the walk only the page stays open, shown by depth 1 and content -1.
  EXPECT_EQ(fake.open_content(), -1);
}

TEST_F(EngineTest, LaterSearchSkipsTemplatesAlreadySearchedButNotTheOnesAfterThem) {
  ASSERT_TRUE(fake.add_template_use(-1, 7));
  Templ(7, Rec(u"[[x]]", 0));
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 1);

  ASSERT_TRUE(fake.add_template_use(-1, 8));
  Templ(8, Rec(u"[[x]]", 0));
  // Template 7 was already searched for this text, so only the new template 8 adds a match.
  EXPECT_EQ(engine->FindAll(u"[[x]]"), 1);
  EXPECT_THAT(MatchesOf(*engine), ElementsAre(MatchFields{8, 0, 0, 0, 0, 1}));
  EXPECT_EQ(engine->GetTemplates().Count(), 2);
}

TEST_F(EngineTest, TemplateHoldingTwoTagsIsSearchedOnceForEach) {
  // A header shared by every page holds two different tags: the second search must find its
  // own tag there, and a later search for either finds nothing new.
  ASSERT_TRUE(fake.add_template_use(-1, 7));
  Templ(7, Rec(u"[[a]] and [[b]]", 0));
  EXPECT_EQ(engine->FindAll(u"[[a]]"), 1);
  EXPECT_EQ(engine->FindAll(u"[[b]]"), 1);
  // Matches hold only the latest search: "[[b]]" at offset 10 of template 7.
  EXPECT_THAT(MatchesOf(*engine), ElementsAre(MatchFields{7, 0, 0, 0, 10, 1}));
  // Template 7 has now been searched for "[[a]]", so repeating that search finds nothing.
  EXPECT_EQ(engine->FindAll(u"[[a]]"), 0);
  EXPECT_EQ(engine->GetTemplates().Count(), 1);
}

// --- state and failures -----------------------------------------------------------------------

TEST_F(EngineTest, EmptySearchTextIsRefusedAndChangesNothing) {
  Page(Rec(u"[[x]]", 0));
  ASSERT_EQ(engine->FindAll(u"[[x]]"), 1);
  // The log is cleared so the check below shows that the refused search made no library call.
  fake.clear_log();
  try {
    engine->FindAll(u"");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The search text cannot be an empty string!");
  }
  // The refused search leaves the previous match list in place.
  EXPECT_EQ(engine->GetMatches().Count(), 1);
  EXPECT_EQ(fake.Log(), "");
}

TEST_F(EngineTest, SearchTextStorageGrowsToExactlyTheLongestText) {
  EXPECT_EQ(engine->GetSearchCapacity(), 0);
  engine->FindAll(u"abcdef");
  EXPECT_EQ(engine->GetSearchCapacity(), 6);
  engine->FindAll(u"ab");
  // The buffer only grows to the longest text so far and never shrinks.
  EXPECT_EQ(engine->GetSearchCapacity(), 6);
  engine->FindAll(u"abcdefgh");
  EXPECT_EQ(engine->GetSearchCapacity(), 8);
}

TEST_F(EngineTest, ShorterSearchAfterLongerOneDoesNotSeeTheOldTail) {
  Page(Rec(u"ab abcd", 0));
  EXPECT_EQ(engine->FindAll(u"abcd"), 1);
  // Had the old "cd" tail still been compared, "ab" would be found once instead of twice.
  EXPECT_EQ(engine->FindAll(u"ab"), 2);
}

struct SearchFailureCase {
  const char* name;
  const char* failingExport;
  int32_t successes;
};

class SearchFailure : public EngineTest, public ::testing::WithParamInterface<SearchFailureCase> {};

TEST_P(SearchFailure, FailedLibraryOperationRaisesMinusOne) {
  ASSERT_TRUE(fake.add_template_use(-1, 7));
  Templ(7, Rec(u"[[x]]", 0));
  // The named export fails after this many successful calls. With 0 or 1 for pdfInitStack, the
  // failure hits the page's stack or the template's.
  fake.fail_after(GetParam().failingExport, GetParam().successes);
  try {
    engine->FindAll(u"[[x]]");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // Every failing export surfaces as a runtime_error whose message is "-1".
    EXPECT_STREQ(e.what(), "-1");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, SearchFailure,
    ::testing::Values(SearchFailureCase{"init_stack_of_page", "pdfInitStack", 0},
                      SearchFailureCase{"init_stack_of_template", "pdfInitStack", 1},
                      SearchFailureCase{"edit_template", "pdfEditTemplate", 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace enginetest
