// The layout the fit check measures against: lines from records, blocks from lines, and the
// right edge of the block each line belongs to, on the page shapes books have.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page_layout.h"

namespace {

constexpr double kSize = 10.0;
constexpr double kLeading = 12.0;

// A line of text as one record: where it starts and how long it is, on an unrotated page.
struct Line {
  double x;
  double y;
  double width;
};

// The records of `lines`, drawn turned by `degrees` about the page's origin.
std::vector<TRecordGeometry> Records(const std::vector<Line>& lines, double degrees) {
  const double r = degrees * 0.017453292519943295;
  const double c = std::cos(r), s = std::sin(r);
  std::vector<TRecordGeometry> records;
  for (const Line& line : lines) {
    TRecordGeometry record;
    record.TextRendering =
        TPDFMatrix{c, s, -s, c, line.x * c - line.y * s, line.x * s + line.y * c};
    record.TextWidth = line.width;
    record.SpaceWidth = 2.8;
    record.FontSize = kSize;
    record.StartsInWord = record.EndsInWord = true;
    records.push_back(record);
  }
  return records;
}

std::vector<Line> Column(double x, double top, const std::vector<double>& widths) {
  std::vector<Line> lines;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    lines.push_back(Line{x, top - kLeading * static_cast<double>(i), widths[i]});
  }
  return lines;
}

std::vector<Line> Centred(double centre, double top, const std::vector<double>& widths) {
  std::vector<Line> lines;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    lines.push_back(
        Line{centre - widths[i] / 2, top - kLeading * static_cast<double>(i), widths[i]});
  }
  return lines;
}

std::vector<Line> Join(std::vector<Line> a, const std::vector<Line>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct EdgeCase {
  const char* name;
  std::vector<Line> lines;
  // Per line, in the order given: the x where its block's right margin lies.
  std::vector<double> edges;
};

class BlockRightEdge : public ::testing::TestWithParam<std::tuple<EdgeCase, double>> {};

TEST_P(BlockRightEdge, IsTheRightmostLineEndOfTheLinesBlock) {
  const auto& [c, degrees] = GetParam();
  const TPageLayout layout(Records(c.lines, degrees));
  ASSERT_EQ(layout.Lines().size(), c.lines.size()) << "one record per line";
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    const TTextLine& line = layout.Lines()[i];
    // Along the line's own direction, measured from where the line starts.
    EXPECT_NEAR(layout.RightEdgeOf(i) - line.StartU, c.edges[i] - c.lines[i].x, 1e-6)
        << c.name << ", line " << i;
  }
}

const EdgeCase kEdgeCases[] = {
    // Full lines end at the margin; the short last line of a paragraph is measured against it.
    {"justified", Column(72, 720, {400, 400, 400, 400, 150}), {472, 472, 472, 472, 472}},
    // The longest line sets the margin of all.
    {"ragged", Column(72, 720, {380, 400, 350, 390, 120}), {472, 472, 472, 472, 472}},
    // Centred lines: the longest line's end.
    {"centred", Centred(306, 720, {300, 200, 100, 240}), {456, 456, 456, 456}},
    // Two columns on the same baselines: each has its own margin.
    {"two_columns",
     Join(Column(72, 720, {160, 150, 165, 100}), Column(300, 720, {170, 160, 172, 90})),
     {237, 237, 237, 237, 472, 472, 472, 472}},
    // A heading over both columns doesn't move the left column's margin to the right one's;
    // the heading itself is measured against its own end at least.
    {"two_columns_under_a_heading",
     Join(Join({Line{72, 744, 400}}, Column(72, 720, {160, 150, 165, 100})),
          Column(300, 720, {170, 160, 172, 90})),
     {472, 237, 237, 237, 237, 472, 472, 472, 472}},
    // A line set well apart (a byline) has no margin of its own: it takes the text's.
    {"lone_line_below_a_block",
     Join(Column(72, 720, {400, 400, 380}), {Line{72, 600, 120}}),
     {472, 472, 472, 472}},
    // Two paragraphs whose lines don't all share a stretch (a two-letter last line, then an
    // indented first line) still have the same margin.
    {"paragraphs",
     Join(Column(72, 720, {400, 400, 8}), Column(100, 684, {372, 372, 200})),
     {472, 472, 472, 472, 472, 472}},
};

INSTANTIATE_TEST_SUITE_P(Pages, BlockRightEdge,
                         ::testing::Combine(::testing::ValuesIn(kEdgeCases),
                                            ::testing::Values(0.0, 90.0, 180.0)),
                         [](const auto& tested) {
                           return std::string(std::get<0>(tested.param).name) + "_turned_" +
                                  std::to_string(static_cast<int>(std::get<1>(tested.param)));
                         });

TEST(PageLayout, RecordsOfOneLineAreOneLineAndNextBaselineStartsAnother) {
  // "guide written by " + "[[AUTHOR]]" on one baseline, then the next line.
  const TPageLayout layout(Records({{72, 708, 80}, {152, 708, 55}, {72, 696, 150}}, 0));
  ASSERT_EQ(layout.Lines().size(), 2u);
  EXPECT_EQ(layout.LineOfRecord(1), 0);
  EXPECT_EQ(layout.LineOfRecord(2), 1);
  EXPECT_NEAR(layout.Lines()[0].EndU, 207, 1e-9);
  EXPECT_EQ(layout.LineStartingAt(TPoint{72.2, 708.1}, 0), 0) << "found again after a rewrite";
  EXPECT_EQ(layout.LineStartingAt(TPoint{152, 708}, 0), -1) << "not where a line starts";
}

TEST(PageLayout, GrowthIntoTheNextColumnOverlapsItAndStopsShortOfItDoesNot) {
  // The left column's line now runs from 72 to 320, over the right column's start at 300.
  const TPageLayout layout(Records({{72, 708, 248}, {300, 708, 160}, {72, 696, 150}}, 0));
  ASSERT_EQ(layout.Lines().size(), 3u);
  EXPECT_EQ(OverlapAlong(layout, 0, 230, 320), TOverlapKind::NextColumn);
  EXPECT_EQ(OverlapAlong(layout, 0, 230, 290), TOverlapKind::None);
  // Text of the line below is not in the way of a line that grows along its own baseline.
  EXPECT_EQ(OverlapAlong(layout, 2, 222, 400), TOverlapKind::None);
}

TEST(PageLayout, GrowthOverTextRaisedIntoTheLineIsOtherText) {
  // A caption lifted half a line into the band of the line that grows.
  const TPageLayout layout(Records({{72, 708, 150}, {260, 711, 80}}, 0));
  ASSERT_EQ(layout.Lines().size(), 2u);
  EXPECT_EQ(OverlapAlong(layout, 0, 222, 300), TOverlapKind::NextColumn);
  const TPageLayout lifted(Records({{72, 708, 150}, {260, 714, 80}}, 0));
  EXPECT_EQ(OverlapAlong(lifted, 0, 222, 300), TOverlapKind::OtherText);
}

}  // namespace
