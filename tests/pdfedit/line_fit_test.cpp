// How much of a grown line is narrowed, and by how much: text standing further along the same
// baseline, in another record or in the line's own past a column gap, and none.

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "line_fit.h"

namespace {

constexpr double kEm = 10.0;
constexpr double kBaseline = 500.0;

TRecordExtent Level(double x0, double x1, double y) { return TRecordExtent{x0, x1, y, kEm, true}; }

// A line from 72 to 360 (record 0) beside a second column whose text starts at 418 on the same
// baseline: the line may reach to 414, a space before it.
std::vector<TRecordExtent> BesideAColumn() {
  return {Level(72, 360, kBaseline), Level(418, 500, kBaseline), Level(72, 360, kBaseline - 12),
          Level(418, 500, kBaseline - 12)};
}

// A single column on a page whose visible part ends at x = 420.
std::vector<TRecordExtent> OnAPageEndingAt420() {
  std::vector<TRecordExtent> records = {Level(72, 200, kBaseline), Level(72, 260, kBaseline - 12)};
  for (TRecordExtent& r : records) r.PageEdge = 420;
  return records;
}

// A single column: nothing stands further along the line.
std::vector<TRecordExtent> OneColumn() {
  return {Level(72, 200, kBaseline), Level(72, 260, kBaseline - 12), Level(72, 150, 476)};
}

struct NarrowingCase {
  std::string name;
  std::vector<TRecordExtent> records;
  std::vector<std::pair<double, double>> values;
  double reach;
  double standingLimit;
  TNarrowing expected;
  double tailGlyphs = std::numeric_limits<double>::infinity();  // all of the words after
};

class LineNarrowing : public ::testing::TestWithParam<NarrowingCase> {};

TEST_P(LineNarrowing, NarrowsAsLittleOfTheLineAsWillDo) {
  const NarrowingCase& c = GetParam();
  TLineSpan line;
  line.Handle = -1;
  line.FirstRecord = 0;
  line.LastRecord = 0;
  line.Level = true;
  line.Values = c.values;
  line.Reach = c.reach;
  line.ReachLastStart = c.reach - 5;  // its last character 5 wide
  line.StandingLimit = c.standingLimit;
  line.TailGlyphs = c.tailGlyphs;
  const TNarrowing got = NarrowingOf(line, c.records, TBaselineIndex(c.records));
  EXPECT_EQ(got.FirstValue, c.expected.FirstValue);
  EXPECT_EQ(got.Values, got.FirstValue == 0 ? 0 : static_cast<int32_t>(c.values.size()));
  EXPECT_EQ(got.WordsToo, c.expected.WordsToo);
  EXPECT_NEAR(got.Factor, c.expected.Factor, 1e-9);
  EXPECT_NEAR(got.TailFactor, c.expected.TailFactor, 1e-9);
}

constexpr double kNone = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Pages, LineNarrowing,
    ::testing::Values(
        // Grown but clear of the next column: left as it is.
        NarrowingCase{"ShortOfTheNextColumn", BesideAColumn(), {{200, 300}}, 400, kNone, {}},
        // Only the words after the value are narrowed, to end a space before the next column.
        NarrowingCase{"WordsAfterTheValue",
                      BesideAColumn(),
                      {{200, 300}},
                      500,
                      kNone,
                      {2, 1, false, 1, (414.0 - 300) / 200}},
        // The words after the last value at half are not enough, nor the last value with them;
        // both values narrowed do, the 100 pt of words between them keeping their width.
        NarrowingCase{"BothValuesWordsBetweenKept",
                      BesideAColumn(),
                      {{100, 200}, {300, 400}},
                      560,
                      kNone,
                      {1, 2, false, (414.0 - 100 - 100 - 80) / 200, 0.5}},
        // Nothing short of less than half does: the whole line from its value, to fit.
        NarrowingCase{"NoFitAtHalf",
                      BesideAColumn(),
                      {{200, 300}},
                      900,
                      kNone,
                      {1, 1, true, 214.0 / 700, 214.0 / 700}},
        // Nor at the least: the whole line at the least, running on.
        NarrowingCase{"NoFitAtTheLeast",
                      BesideAColumn(),
                      {{200, 300}},
                      1200,
                      kNone,
                      {1, 1, true, kLeastNarrowing, kLeastNarrowing}},
        // Nothing further along: a long line runs on, into the margin or off the page.
        NarrowingCase{"NothingFurtherAlong", OneColumn(), {{100, 180}}, 1000, kNone, {}},
        // The next column's text on the same baseline: the line ends a space before it, the words
        // after the value at half and the value narrowed as well, as those alone can't make room.
        NarrowingCase{"NextColumn",
                      [] {
                        auto records = OneColumn();
                        records.push_back(Level(260, 400, kBaseline));  // a table's next cell
                        return records;
                      }(),
                      {{100, 250}},
                      300,
                      kNone,
                      {1, 1, false, (256.0 - 100 - 25) / 150, 0.5}},
        // The same column set in the line's own record, past a gap: what stays where it stood.
        NarrowingCase{"StandingPartOfTheLine",
                      OneColumn(),
                      {{100, 250}},
                      300,
                      260,
                      {1, 1, false, (256.0 - 100 - 25) / 150, 0.5}},
        // Off the page: the words after the value end at the page's edge.
        NarrowingCase{"OffThePage",
                      OnAPageEndingAt420(),
                      {{100, 180}},
                      500,
                      kNone,
                      {2, 1, false, 1, 240.0 / 320}},
        // TeX's word spaces are gaps between the words' glyphs: only the 240 of glyphs after the
        // value are narrowed, the 80 of gaps keep their width.
        NarrowingCase{"GapsBetweenTheWordsAfter",
                      OnAPageEndingAt420(),
                      {{100, 180}},
                      500,
                      kNone,
                      {2, 1, false, 1, (420.0 - 180 - 80) / 240},
                      240},
        // Its last character still starts on the page: only part of it is cut off. Left as it is.
        NarrowingCase{"LastCharacterOnThePage", OnAPageEndingAt420(), {{100, 180}}, 424, kNone, {}},
        NarrowingCase{"LastCharacterOffThePage",
                      OnAPageEndingAt420(),
                      {{100, 180}},
                      426,
                      kNone,
                      {2, 1, false, 1, 240.0 / 246}},
        // The next column comes before the page's edge: the nearer limit holds.
        NarrowingCase{"ColumnBeforeThePageEdge",
                      [] {
                        auto records = BesideAColumn();
                        for (TRecordExtent& r : records) r.PageEdge = 600;
                        return records;
                      }(),
                      {{200, 300}},
                      500,
                      kNone,
                      {2, 1, false, 1, (414.0 - 300) / 200}},
        // The next column's line set 4 pt lower (its own leading): still in the way.
        NarrowingCase{"NextColumnNotLevelWithIt",
                      [] {
                        auto records = OneColumn();
                        records.push_back(Level(260, 400, kBaseline - 4));
                        return records;
                      }(),
                      {{100, 250}},
                      300,
                      kNone,
                      {1, 1, false, (256.0 - 100 - 25) / 150, 0.5}},
        // Text on another baseline (the next line, an em and more away) is no column beside it.
        NarrowingCase{"TextOnAnotherBaseline",
                      [] {
                        auto records = OneColumn();
                        records.push_back(Level(260, 400, kBaseline + 12));
                        return records;
                      }(),
                      {{100, 250}},
                      300,
                      kNone,
                      {}}),
    [](const auto& tested) { return tested.param.name; });

TEST(LineNarrowing, LeavesLinesThatAreNotLevelOrHoldNoValue) {
  TLineSpan line;
  line.LastRecord = 0;
  line.Reach = 5000;
  line.Values = {{100, 200}};
  const std::vector<TRecordExtent> records = BesideAColumn();
  const TBaselineIndex index(records);
  EXPECT_EQ(NarrowingOf(line, records, index).FirstValue, 0) << "not level";
  line.Level = true;
  line.Values.clear();
  EXPECT_EQ(NarrowingOf(line, records, index).FirstValue, 0) << "no value";
}

TEST(LineRoom, TellsEachRecordsLineAndItsRoomBeforeThePageEdgeAndWhetherTextStandsBeside) {
  std::vector<TRecordExtent> records = {Level(72, 200, kBaseline), Level(200, 300, kBaseline),
                                        Level(418, 500, kBaseline), Level(72, 150, 476)};
  records[0].StartsLine = records[2].StartsLine = records[3].StartsLine = true;
  for (TRecordExtent& r : records) r.PageEdge = 560;
  records[3].PageEdge = std::numeric_limits<double>::infinity();  // not known
  const std::vector<TLineRoom> room = RoomOfLines(records);
  ASSERT_EQ(room.size(), 4u);
  EXPECT_EQ(room[0].Line, 0u);
  EXPECT_EQ(room[1].Line, 0u);
  EXPECT_EQ(room[2].Line, 1u);
  EXPECT_TRUE(room[0].BesideText && room[1].BesideText) << "the next column stands beside it";
  EXPECT_FALSE(room[2].BesideText || room[3].BesideText);
  EXPECT_DOUBLE_EQ(room[1].ToPageEdge, 560 - 300);
  EXPECT_DOUBLE_EQ(room[2].ToPageEdge, 560 - 500);
  EXPECT_FALSE(std::isfinite(room[3].ToPageEdge));
}

// Values at 100-200 and 300-400, the words after them to 500.
TEST(LineNarrowing, PlacesEachPartOfANarrowedLine) {
  const std::vector<std::pair<double, double>> first = {{100, 200}};
  const std::vector<std::pair<double, double>> both = {{100, 200}, {300, 400}};
  // Unless told, the words written since the last value are all glyphs.
  const auto place = [](const TNarrowing& n, const std::vector<std::pair<double, double>>& values,
                        bool inValue, double x, double glyphs = -1) {
    const double tailGlyphs = glyphs >= 0 ? glyphs : x - values.back().second;
    const TNarrowedPlace p = NarrowedPlaceOf(n, values, inValue, x, tailGlyphs);
    return std::make_pair(p.At, p.Factor);
  };
  using Place = std::pair<double, double>;
  const TNarrowing values{1, 2, false, 0.5, 0.5};
  EXPECT_EQ(place(values, first, true, 150), (Place{125, 0.5}));
  EXPECT_EQ(place(values, first, false, 250), (Place{200, 1})) << "words between keep their width";
  EXPECT_EQ(place(values, {{100, 200}, {300, 300}}, true, 300), (Place{250, 0.5}));
  EXPECT_EQ(place(values, both, false, 450), (Place{325, 0.5}));
  EXPECT_EQ(place(values, both, false, 450, 30), (Place{335, 0.5})) << "20 of gaps kept";
  const TNarrowing wordsToo{1, 2, true, 0.5, 0.5};
  EXPECT_EQ(place(wordsToo, first, false, 250), (Place{175, 0.5}));
  const TNarrowing afterTheLast{3, 2, false, 1, 0.5};
  EXPECT_EQ(place(afterTheLast, first, true, 150), (Place{150, 1}));
  EXPECT_EQ(place(afterTheLast, both, false, 450), (Place{425, 0.5}));
  EXPECT_EQ(place(TNarrowing{}, both, false, 450), (Place{450, 1}));
}

TEST(LineNarrowing, NarrowsAlongPageXOnly) {
  const TPDFMatrix text{2, 0, 0, 3, 150, 40};  // a record at (150, 40), its size in the matrix
  const TPDFMatrix narrowed = NarrowedAt(text, 150, 125, 0.5);
  const TPoint origin = Transform(narrowed, 0, 0);
  EXPECT_DOUBLE_EQ(origin.X, 125);
  EXPECT_DOUBLE_EQ(origin.Y, 40);
  EXPECT_DOUBLE_EQ(narrowed.a, 1);  // glyphs half as wide, as tall as before
  EXPECT_DOUBLE_EQ(narrowed.d, 3);
}

}  // namespace
