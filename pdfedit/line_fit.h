// How far a line laid out again may reach, and how much to narrow it when its values would push
// the rest of it over the text standing further along its baseline (the next cell of a table, the
// next column), which would print words over words.
//
// Only level lines (text running left to right, upright) are narrowed: their reach is measured in
// page x. As little of the line is narrowed as will do: what follows its last value, scaled
// horizontally about the end of that value, or else that value with it, about its start, and so
// back value by value. The values before that point start where their tags started (moved by the
// growth of the values before them on the line), and the words after it stay clear of the next
// column, in their order.
//
// A line that only runs into the margin, or off the page, is not narrowed: the page's size is not
// known here, and the margins of a page can't be told from its text.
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
};

TRecordExtent RecordExtentOf(const TPDFMatrix& textRendering, TPoint end, double em);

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
  // Where text of the line that stays where it stood (past a column gap inside a record) starts.
  double StandingLimit = std::numeric_limits<double>::infinity();
};

// A line is narrowed to no less than this part of its width: text narrower still is hard to read,
// and a value that long for its place is better left running on.
inline constexpr double kMinNarrowing = 0.5;

// How a line is narrowed when written: by `Factor` about the end of its `Value`-th value (from 1;
// 0: not at all), or about its start when `WithValue`.
struct TNarrowing {
  int32_t Value = 0;
  bool WithValue = false;
  double Factor = 1.0;
};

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
// its width, and none is narrowed to less than kMinNarrowing.
TNarrowing NarrowingOf(const TLineSpan& line, const std::vector<TRecordExtent>& records,
                       const TBaselineIndex& index);

// Which records stand in a line that may be narrowed when it grows: one with text standing
// further along its baseline, beyond where it ends, or with a column gap inside. Lines are as the
// search's line test cut them.
std::vector<bool> RecordsBesideText(const std::vector<TRecordExtent>& records);

// The matrix `M` narrowed by `factor` along page x about `anchor`.
TPDFMatrix NarrowedAbout(const TPDFMatrix& M, double anchor, double factor);
