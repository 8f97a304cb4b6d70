// How much of a grown line is narrowed, and by how much: text standing further along the same
// baseline, in another record or in the line's own past a column gap, and none.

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
  line.StandingLimit = c.standingLimit;
  const TNarrowing got = NarrowingOf(line, c.records, TBaselineIndex(c.records));
  EXPECT_EQ(got.Value, c.expected.Value);
  EXPECT_EQ(got.WithValue, c.expected.WithValue);
  EXPECT_NEAR(got.Factor, c.expected.Factor, 1e-9);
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
                      {1, false, (414.0 - 300) / 200}},
        // Narrowing the words after the last value to half would not do; after the first would.
        NarrowingCase{"FromAnEarlierValue",
                      BesideAColumn(),
                      {{100, 150}, {380, 450}},
                      600,
                      kNone,
                      {1, false, (414.0 - 150) / 450}},
        // Nothing short of less than half does: the whole line from its value, at half.
        NarrowingCase{"NoFitAtHalf", BesideAColumn(), {{200, 300}}, 900, kNone, {1, true, 0.5}},
        // Nothing further along: a long line runs on, into the margin or off the page.
        NarrowingCase{"NothingFurtherAlong", OneColumn(), {{100, 180}}, 1000, kNone, {}},
        // The next column's text on the same baseline: the line ends a space before it, value
        // and all, as the words after the value alone can't make room.
        NarrowingCase{"NextColumn",
                      [] {
                        auto records = OneColumn();
                        records.push_back(Level(260, 400, kBaseline));  // a table's next cell
                        return records;
                      }(),
                      {{100, 250}},
                      300,
                      kNone,
                      {1, true, (256.0 - 100) / 200}},
        // The same column set in the line's own record, past a gap: what stays where it stood.
        NarrowingCase{
            "StandingPartOfTheLine", OneColumn(), {{100, 250}}, 300, 260, {1, true, 0.78}},
        // Text on another baseline is no column beside the line.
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
  EXPECT_EQ(NarrowingOf(line, records, index).Value, 0) << "not level";
  line.Level = true;
  line.Values.clear();
  EXPECT_EQ(NarrowingOf(line, records, index).Value, 0) << "no value";
}

TEST(LineNarrowing, NarrowsAboutThePivotAlongPageXOnly) {
  const TPDFMatrix text{2, 0, 0, 3, 150, 40};  // a record at (150, 40), its size in the matrix
  const TPDFMatrix narrowed = NarrowedAbout(text, 100, 0.5);
  const TPoint origin = Transform(narrowed, 0, 0);
  EXPECT_DOUBLE_EQ(origin.X, 125);  // half as far from the pivot
  EXPECT_DOUBLE_EQ(origin.Y, 40);
  EXPECT_DOUBLE_EQ(narrowed.a, 1);  // glyphs half as wide, as tall as before
  EXPECT_DOUBLE_EQ(narrowed.d, 3);
}

}  // namespace
