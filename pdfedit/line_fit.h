// How far a line laid out again may reach, and how much to narrow it when its values would push
// the rest of it over the text standing further along its baseline (the next cell of a table, the
// next column), which would print words over words.
//
// Only level lines (text running left to right, upright) are narrowed: their reach is measured in
// page x. As little of the line is narrowed as will do: what follows its last value, scaled
// horizontally about the end of that value, down to half its width; or else that value too, and
// so back value by value, the words between values keeping their width. Each value starts where
// its tag started (moved by the growth of the values before it on the line, as written), and the
// words after it stay clear of the next column, in their order.
//
// A line that would run off the page is narrowed in the same way to end at the page's edge, where
// the library tells what the page shows; one that only runs into the margin is not: the margins
// of a page can't be told from its text, and most lines that grow have room there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "dynapdf_abi.h"
#include "text_geometry.h"

// Where one text record of the original content stands on the page.
struct TRecordExtent {
  double X0 = 0.0;  // start and end along the baseline
  double X1 = 0.0;
  double Y = 0.0;   // baseline
  double Em = 0.0;  // font size on the page
  bool Level = false;
  bool StartsLine = false;    // the search's line test starts a line at it
  bool HasColumnGap = false;  // a gap inside it wider than a word space: a column within
  // Where the visible page ends along its baseline (its right edge); infinite when not known.
  double PageEdge = std::numeric_limits<double>::infinity();
};

// `visibleBox` as the library reports it: all 0 when not known.
TRecordExtent RecordExtentOf(const TPDFMatrix& textRendering, TPoint end, double em,
                             const double (&visibleBox)[4]);

// The records of each content a search read (-1: the page, else the template handle).
using TContentExtents = std::map<int32_t, std::vector<TRecordExtent>>;

// What one rewriting of a line found out, measured without narrowing.
struct TLineSpan {
  int32_t Handle = -1;
  int32_t FirstRecord = 0;  // the records it removed and wrote again
  int32_t LastRecord = -1;
  bool Level = false;
  // Where each value written on it starts and ends, in line order.
  std::vector<std::pair<double, double>> Values;
  double Reach = -std::numeric_limits<double>::infinity();  // the farthest its moving text ends
  // Where the last character of the text that reaches that far starts.
  double ReachLastStart = -std::numeric_limits<double>::infinity();
  // How much of the words after the last value, up to that reach, is glyphs; the rest is the gaps
  // between them (TeX's word spaces). Infinite: all of it.
  double TailGlyphs = std::numeric_limits<double>::infinity();
  // Where text of the line that stays where it stood (past a column gap inside a record) starts.
  double StandingLimit = std::numeric_limits<double>::infinity();
};

// Each part of a line is narrowed to no less than this part of its width while another part can
// take the rest: text narrower still is hard to read.
inline constexpr double kMinNarrowing = 0.5;
// The whole line from its first value on is narrowed to no less than this when nothing else will
// do: narrower text is still better than text printed over the next column's or lost past the
// page's edge. Longer still, it runs on.
inline constexpr double kLeastNarrowing = 0.3;

// How a line is narrowed when written: the glyphs of the words after its last value by
// `TailFactor` (the gaps between those words keep their width, or text extractors would read the
// words as one), and its
// values from the `FirstValue`-th on (from 1; one past the last: none of them) by `Factor`. The
// words between those values keep their width unless `WordsToo`, so that each value starts where
// its tag started, moved by how much wider the values before it were written. `FirstValue` 0: not
// narrowed.
struct TNarrowing {
  int32_t FirstValue = 0;
  int32_t Values = 0;  // the values the line holds
  bool WordsToo = false;
  double Factor = 1.0;
  double TailFactor = 1.0;
};

// Where a piece of a narrowed line is written: text laid out at `x` (unnarrowed) goes to `At`,
// scaled by `Factor` about it.
struct TNarrowedPlace {
  double At = 0.0;
  double Factor = 1.0;
};

// The place of a piece at `x` of a line narrowed by `narrowing`, `values` being where the values
// written so far start and end, unnarrowed, `inValue` whether the piece is part of the last, and
// `tailGlyphs` how wide the glyphs written since the last value are.
TNarrowedPlace NarrowedPlaceOf(const TNarrowing& narrowing,
                               const std::vector<std::pair<double, double>>& values, bool inValue,
                               double x, double tailGlyphs);

// The level records of one content by baseline: the text standing along a line is found among
// the few records near its baseline, not among all of the content's.
class TBaselineIndex {
 public:
  explicit TBaselineIndex(const std::vector<TRecordExtent>& records);
  // The indices of the records whose baseline lies within `band` of `y`, in baseline order.
  std::vector<std::size_t> Near(double y, double band) const;

 private:
  std::vector<std::pair<double, std::size_t>> byBaseline_;
};

// How `line` is narrowed so that it ends a space before the text standing next on its baseline
// (`records` are those of its content, `index` theirs). A line that already reached as far keeps
// its width, and none is narrowed to less than kLeastNarrowing.
TNarrowing NarrowingOf(const TLineSpan& line, const std::vector<TRecordExtent>& records,
                       const TBaselineIndex& index);

// What room the line of a record has to grow in before it needs narrowing, lines as the search's
// line test cut them.
struct TLineRoom {
  size_t Line = 0;  // its line, numbered in content order
  // Text stands further along its baseline, beyond where it ends, or a column gap inside it.
  bool BesideText = false;
  double ToPageEdge = std::numeric_limits<double>::infinity();  // from its end; infinite: no edge
};
std::vector<TLineRoom> RoomOfLines(const std::vector<TRecordExtent>& records);

// The matrix `M` moved along page x to place its origin `x` at `at`, and narrowed about it by
// `factor`.
TPDFMatrix NarrowedAt(const TPDFMatrix& M, double x, double at, double factor);
