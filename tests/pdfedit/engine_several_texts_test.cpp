// Several texts found in one reading of a page and replaced in one rewriting of each line.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;

class SeveralTexts : public EngineTest {
 protected:
  // Finds and replaces texts[i] with values[i] in one pass.
  void Run(const std::vector<std::u16string>& texts, const std::vector<std::u16string>& values,
           int32_t expectedCount) {
    ASSERT_EQ(engine->FindAllOf(texts), expectedCount);
    fake.clear_log();
    engine->ReplaceAllOf(values);
  }

  // One line holding two different tags in three records, then a line below.
  void LineWithTwoTags() {
    Page(Rec(u"in [[a]],", 0));
    Page(Rec(u" or [[b]]", 90));
    Page(Rec(u" bold", 180));
    Page(Rec(u"next [[b]]", 0, kBaseline - 14));
  }
};

// The line is rewritten once, left to right, whatever the order the texts come in: each value
// starts where the text before it now ends, and the line below is written on its own.
TEST_F(SeveralTexts, LineWithTwoTagsComesOutTheSameInEveryOrder) {
  LineWithTwoTags();
  Run({u"[[a]]", u"[[b]]"}, {u"AAAAAAA", u"B"}, 3);
  const std::vector<Placed> inOrder = Written();
  EXPECT_THAT(inOrder, ElementsAre(At("in ", 0), At("AAAAAAA", 30), At(",", 100), At(" or ", 110),
                                   At("B", 150), At(" bold", 160), At("next ", 0, kBaseline - 14),
                                   At("B", 50, kBaseline - 14)));
  EXPECT_THAT(MatchesOf(*engine),
              ElementsAre(MatchFields{-1, 0, 0, 0, 3, 1}, MatchFields{-1, 1, 1, 0, 4, 0},
                          MatchFields{-1, 3, 3, 0, 5, 1}));

  SetUp();
  LineWithTwoTags();
  Run({u"[[b]]", u"[[a]]"}, {u"B", u"AAAAAAA"}, 3);
  EXPECT_EQ(Written(), inOrder);
}

// pdfTeX writes the word space before a word as a kern at the start of its record: a tag there
// that joins the line after an earlier value keeps that space.
TEST_F(SeveralTexts, KernBeforeALaterTagOfTheLineKeepsItsSpace) {
  Page(Rec(u"[[a]] at", 0));
  fakepdf::ScriptRecord r = Rec(80);
  Piece(r, u"[[b]] day", -8);
  Page(r);
  Run({u"[[a]]", u"[[b]]"}, {u"A", u"B"}, 2);
  EXPECT_THAT(Written(), ElementsAre(At("A", 0), At(" at", 10), At("B", 48), At(" day", 58)));
}

// Inside one record, a gap wider than a word space ends the line too: the columns of a table row
// set in one TJ, or a three-part title padded with spaces. What follows stays where it stood.
TEST_F(SeveralTexts, ColumnGapInsideARecordEndsTheLine) {
  fakepdf::ScriptRecord row = Rec(0);
  Piece(row, u"notes [[a]]");
  Piece(row, u"[[b]]", -40);
  Page(row);
  Run({u"[[a]]", u"[[b]]"}, {u"A", u"B"}, 2);
  // [[b]] stood at 110 + 40.
  EXPECT_THAT(Written(), ElementsAre(At("notes ", 0), At("A", 60), At("B", 150)));
}

TEST_F(SeveralTexts, RunOfSpacesInsideARecordEndsTheLine) {
  Page(Rec(u"[[a]] Manual     right [[b]]", 0));
  Run({u"[[a]]", u"[[b]]"}, {u"A", u"B"}, 2);
  EXPECT_THAT(Written(),
              ElementsAre(At("A", 0), At(" Manual     ", 10), At("right ", 170), At("B", 230)));
}

// A value that would run past the gap into the part of its record that stands where it stood (a
// plain-text table's next tab stop) is narrowed to end a space before that part; the spaces of
// the gap may run on under it.
TEST_F(SeveralTexts, LineGrowingIntoTheStandingPartOfItsRecordIsNarrowedBeforeIt) {
  Page(Rec(u"[[a]] x     right [[b]]", 0));
  Run({u"[[a]]", u"[[b]]"}, {u"AAAAAAAAAAAA", u"B"}, 2);
  // Unnarrowed, " x" would end at 140, past "right" standing at 120 (the spaces after it ink
  // nothing). At half, it ends at 130: the value is narrowed too, to end the line at 115.2.
  const double factor = (120 - 0.4 * 12 - 10) / 120.0;
  EXPECT_THAT(Written(), ElementsAre(At("AAAAAAAAAAAA", 0), At(" x     ", factor * 120),
                                     At("right ", 120), At("B", 180)));
  const std::vector<fakepdf::Write>& writes = fake.Writes();
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_DOUBLE_EQ(writes[0].matrix.a, factor);
  EXPECT_DOUBLE_EQ(writes[1].matrix.a, 0.5);
  EXPECT_DOUBLE_EQ(writes[2].matrix.a, 1.0);
}

// The spaces before a gap ink nothing: a line may grow over them, up to the text standing past
// the gap.
TEST_F(SeveralTexts, SpacesBeforeAGapDoNotStopAGrowingLine) {
  fakepdf::ScriptRecord row = Rec(0);
  Piece(row, u"[[a]] y    ");
  Piece(row, u"right", -40);
  Page(row);
  Run({u"[[a]]"}, {u"AAAAAAAAAA"}, 1);
  // " y" now ends at 120, its spaces at 160; "right" stands at 110 + 40.
  EXPECT_THAT(Written(), ElementsAre(At("AAAAAAAAAA", 0), At(" y    ", 100), At("right", 150)));
  for (const fakepdf::Write& write : fake.Writes()) EXPECT_DOUBLE_EQ(write.matrix.a, 1.0);
}

// The engine tells where each line it laid out again now ends, so the fit of its values is
// measured without reading the page again.
TEST_F(SeveralTexts, EachRewrittenLineTellsWhereItNowEnds) {
  LineWithTwoTags();
  std::vector<std::array<double, 4>> ends;
  engine->SetLineEndSink([&](int32_t handle, int32_t firstRecord, TPoint end) {
    ends.push_back({static_cast<double>(handle), static_cast<double>(firstRecord), end.X, end.Y});
  });
  Run({u"[[a]]", u"[[b]]"}, {u"AAAAAAA", u"B"}, 3);
  // " bold" ends the first line at 160 + 50; "next B" the second at 50 + 10.
  EXPECT_THAT(ends, ElementsAre(std::array<double, 4>{-1, 0, 210, kBaseline},
                                std::array<double, 4>{-1, 3, 60, kBaseline - 14}));
}

// A value that would push its line over the next column's text on the same baseline narrows the
// line to end a space before it; measuring that first changes nothing on the page: each record
// is removed and each piece written once, and the other column is left alone.
TEST_F(SeveralTexts, LineGrowingOverTheNextColumnIsNarrowedBeforeIt) {
  Page(Rec(u"Name: [[a]] x", 0));
  Page(Rec(u"right column", 200));
  Run({u"[[a]]"}, {u"twenty characters ok"}, 1);
  // Unnarrowed, the value would run from 60 to 260 and " x" to 280. Narrowing the words after it
  // to half can't end the line at 200 - 0.4 em (12 units): the value is narrowed too.
  const double factor = (200.0 - 0.4 * 12 - 60 - 10) / 200;
  EXPECT_THAT(Written(), ElementsAre(At("Name: ", 0), At("twenty characters ok", 60),
                                     At(" x", 60 + factor * 200)));
  const std::vector<fakepdf::Write>& writes = fake.Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_DOUBLE_EQ(writes[0].matrix.a, 1.0);
  EXPECT_DOUBLE_EQ(writes[1].matrix.a, factor);
  EXPECT_DOUBLE_EQ(writes[2].matrix.a, 0.5);
  EXPECT_THAT(RemovedRecords(), ElementsAre(0));
}

// A line that its values would take off the page ends at the page's edge, as the
// library reports it. The words after the values are narrowed to half, then both values; the words
// between them keep their width, so each value starts where its tag did, moved by how much wider
// the first was written.
TEST_F(SeveralTexts, LineRunningOffThePageEndsAtItsEdge) {
  fakepdf::ScriptRecord r = Rec(u"[[a]] and [[b]] x", 0);
  const double box[4] = {-50, 0, 290, 800};
  std::copy(std::begin(box), std::end(box), r.fields.VisibleBox);
  Page(r);
  Run({u"[[a]]", u"[[b]]"}, {u"AAAAAAAAAAAAAAAA", u"BBBBBBBBBBBBBBBB"}, 2);
  // Unnarrowed: the values at 0-160 and 210-370, " x" to 390. " x" at half and the values at
  // 0.71875 end the line at 290.
  const double factor = (290 - 50 - 10) / 320.0;
  EXPECT_THAT(Written(),
              ElementsAre(At("AAAAAAAAAAAAAAAA", 0), At(" and ", factor * 160),
                          At("BBBBBBBBBBBBBBBB", factor * 160 + 50), At(" x", factor * 320 + 50)));
  const std::vector<fakepdf::Write>& writes = fake.Writes();
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_THAT((std::array<double, 4>{writes[0].matrix.a, writes[1].matrix.a, writes[2].matrix.a,
                                     writes[3].matrix.a}),
              ElementsAre(factor, 1.0, factor, 0.5));
}

// TeX writes its word spaces as gaps between glyphs: a narrowed line keeps them as wide as they
// were, or text extractors would read its words as one.
TEST_F(SeveralTexts, WordGapsOfANarrowedLineKeepTheirWidth) {
  fakepdf::ScriptRecord r = Rec(0);
  Piece(r, u"[[a]] x");
  Piece(r, u"y", -20);
  const double box[4] = {0, 0, 157, 800};
  std::copy(std::begin(box), std::end(box), r.fields.VisibleBox);
  Page(r);
  Run({u"[[a]]"}, {u"AAAAAAAAAAAA"}, 1);
  // Unnarrowed, " x" runs from 120 to 140 and "y" from 160: off the page. The 30 of glyphs after
  // the value are narrowed to fit the 17 left beside the gap of 20.
  const double factor = (157 - 140) / 30.0;
  EXPECT_THAT(Written(),
              ElementsAre(At("AAAAAAAAAAAA", 0), At(" x", 120), At("y", 120 + factor * 20 + 20)));
  const std::vector<fakepdf::Write>& writes = fake.Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_DOUBLE_EQ(writes[0].matrix.a, 1.0);
  EXPECT_DOUBLE_EQ(writes[1].matrix.a, factor);
  EXPECT_DOUBLE_EQ(writes[2].matrix.a, factor);
}

// Of two texts whose occurrences overlap, the one that ends first is taken; of two that end on
// the same character, the longer.
struct OverlapCase {
  const char* name;
  std::vector<std::u16string> texts;
  std::u16string line;
  std::string written;
};

class OverlappingTexts : public SeveralTexts, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlappingTexts, TakeTheOccurrenceThatEndsFirst) {
  const OverlapCase& c = GetParam();
  Page(Rec(c.line, 0));
  std::vector<std::u16string> values;
  for (size_t i = 0; i < c.texts.size(); ++i) {
    values.push_back(std::u16string(1, static_cast<char16_t>(u'1' + i)));
  }
  Run(c.texts, values, 1);
  std::string line;
  for (const Placed& p : Written()) line += p.text;
  EXPECT_EQ(line, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlappingTexts,
    ::testing::Values(OverlapCase{"shorter_ends_first", {u"abc", u"ab"}, u"xabcx", "x2cx"},
                      OverlapCase{"same_end_longer_wins", {u"bc", u"abc"}, u"xabcx", "x2x"},
                      OverlapCase{"later_start_ends_first", {u"abcd", u"bc"}, u"abcd", "a2d"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A tag given its own text as value keeps its pieces and their kerning exactly, even on a line
// rewritten for another tag.
TEST_F(SeveralTexts, TextReplacedByItselfKeepsItsPiecesOnARewrittenLine) {
  fakepdf::ScriptRecord r = Rec(0);
  Piece(r, u"[[a]] ");
  Piece(r, u"[[", 0);
  Piece(r, u"b]]", 3);
  Page(r);
  Run({u"[[a]]", u"[[b]]"}, {u"A", u"[[b]]"}, 2);
  EXPECT_THAT(Written(), ElementsAre(At("A", 0), At(" ", 10), At("[[", 20), At("b]]", 37)));
}

// A line whose first tag keeps its text is still rewritten from its second tag on, which then
// opens the line: its pen starts at the text before it.
TEST_F(SeveralTexts, FirstTagKeptAndSecondReplacedRewritesFromTheSecond) {
  Page(Rec(u"[[a]] and ", 0));
  Page(Rec(u"[[b]] end", 100));
  Run({u"[[a]]", u"[[b]]"}, {u"[[a]]", u"BBB"}, 2);
  EXPECT_THAT(RemovedRecords(), ElementsAre(1));
  EXPECT_THAT(Written(), ElementsAre(At("BBB", 100), At(" end", 130)));
}

// A header form holding two tags is read once and both are replaced.
TEST_F(SeveralTexts, TemplateHoldingTwoTagsIsReadOnceAndBothAreReplaced) {
  ASSERT_TRUE(fake.add_template_use(-1, 7));
  Templ(7, Rec(u"[[a]] and [[b]]", 0));
  Run({u"[[a]]", u"[[b]]"}, {u"A", u"BB"}, 2);
  EXPECT_THAT(Written(), ElementsAre(At("A", 0, kBaseline, 7), At(" and ", 10, kBaseline, 7),
                                     At("BB", 60, kBaseline, 7)));
  EXPECT_THAT(fake.Flushes(), ElementsAre(-1, 7));
  // Both were looked for there: neither is looked for in it again.
  EXPECT_EQ(engine->FindAllOf({u"[[a]]", u"[[b]]"}), 0);
}

TEST_F(SeveralTexts, TextGivenTwiceIsSearchedOnceAndTakesItsFirstValue) {
  Page(Rec(u"[[a]]", 0));
  Run({u"[[a]]", u"[[a]]"}, {u"first", u"second"}, 1);
  EXPECT_THAT(Written(), ElementsAre(At("first", 0)));
}

// The bound on occurrences is per text: two texts may each reach it.
TEST_F(SeveralTexts, EachTextHasItsOwnBoundOnOccurrences) {
  Page(Rec(std::u16string(10000, u'x') + std::u16string(10000, u'y'), 0));
  EXPECT_EQ(engine->FindAllOf({u"x", u"y"}), 20000);
}

TEST_F(SeveralTexts, ValuesMustMatchTheSearchTexts) {
  Page(Rec(u"[[a]]", 0));
  ASSERT_EQ(engine->FindAllOf({u"[[a]]", u"[[b]]"}), 1);
  EXPECT_THROW(engine->ReplaceAllOf({u"A"}), std::invalid_argument);
  EXPECT_THROW(engine->FindAllOf({u"[[a]]", u""}), std::runtime_error);
}

}  // namespace
}  // namespace enginetest
