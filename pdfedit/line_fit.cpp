#include "line_fit.h"

#include <algorithm>
#include <cmath>

namespace {

// Text standing next along the baseline is kept this far (in ems) from a line that grew towards
// it: about a space.
constexpr double kGapBeforeNextText = 0.4;
// Across the baseline, text this close (in ems) stands on the same line.
constexpr double kSameBaseline = 0.3;
// Growth past the limit smaller than this (points) is rounding.
constexpr double kSlack = 0.5;

}  // namespace

TRecordExtent RecordExtentOf(const TPDFMatrix& textRendering, TPoint end, double em) {
  TRecordExtent extent;
  extent.X0 = textRendering.e;
  extent.X1 = end.X;
  extent.Y = textRendering.f;
  extent.Em = em;
  extent.Level = CalcAngle(textRendering) == 0 && textRendering.a > 0 && textRendering.d > 0 &&
                 std::isfinite(end.X) && std::isfinite(textRendering.e) &&
                 std::isfinite(textRendering.f) && std::isfinite(em);
  return extent;
}

TBaselineIndex::TBaselineIndex(const std::vector<TRecordExtent>& records) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].Level) byBaseline_.emplace_back(records[i].Y, i);
  }
  std::sort(byBaseline_.begin(), byBaseline_.end());
}

std::vector<size_t> TBaselineIndex::Near(double y, double band) const {
  std::vector<size_t> near;
  auto at =
      std::lower_bound(byBaseline_.begin(), byBaseline_.end(), std::make_pair(y - band, size_t{0}));
  for (; at != byBaseline_.end() && at->first < y + band; ++at) near.push_back(at->second);
  return near;
}

TNarrowing NarrowingOf(const TLineSpan& line, const std::vector<TRecordExtent>& records,
                       const TBaselineIndex& index) {
  const TNarrowing none;
  if (!line.Level || line.Values.empty()) return none;
  if (line.FirstRecord < 0 || line.LastRecord < line.FirstRecord ||
      static_cast<size_t>(line.LastRecord) >= records.size()) {
    return none;
  }
  const TRecordExtent& first = records[static_cast<size_t>(line.FirstRecord)];
  if (!first.Level || !(line.Reach > line.Values.front().first)) return none;

  double oldEnd = -std::numeric_limits<double>::infinity();
  for (int32_t i = line.FirstRecord; i <= line.LastRecord; ++i) {
    const TRecordExtent& r = records[static_cast<size_t>(i)];
    if (r.Level) oldEnd = std::max(oldEnd, r.X1);
  }
  if (line.Reach <= oldEnd) return none;

  double nextText = line.StandingLimit;
  for (const size_t i : index.Near(first.Y, kSameBaseline * first.Em)) {
    const TRecordExtent& r = records[i];
    const bool ownRecord =
        i >= static_cast<size_t>(line.FirstRecord) && i <= static_cast<size_t>(line.LastRecord);
    if (!ownRecord && r.X0 >= oldEnd && r.X1 > r.X0) nextText = std::min(nextText, r.X0);
  }
  double limit = nextText - kGapBeforeNextText * first.Em;
  // A line whose moving part keeps to what it reached before is not narrowed; with text standing
  // where it stood inside the line, that part ended before the column gap, so before the limit.
  if (!std::isfinite(line.StandingLimit)) limit = std::max(limit, oldEnd);
  if (!(line.Reach > limit + kSlack)) return none;
  // The latest point, a value's end or start from the last value back, from which narrowing what
  // follows is enough; failing all, the line from its first value on, as far as it goes.
  for (size_t k = line.Values.size(); k-- > 0;) {
    for (const bool withValue : {false, true}) {
      const double pivot = withValue ? line.Values[k].first : line.Values[k].second;
      const double width = line.Reach - pivot;
      if (width > 0 && pivot + kMinNarrowing * width <= limit) {
        return TNarrowing{static_cast<int32_t>(k + 1), withValue, (limit - pivot) / width};
      }
    }
  }
  return TNarrowing{1, true, kMinNarrowing};
}

std::vector<bool> RecordsBesideText(const std::vector<TRecordExtent>& records) {
  struct TLine {
    size_t First = 0, End = 0;  // its records
    double X0 = 0.0, X1 = 0.0, Y = 0.0, Em = 0.0;
    bool Level = true, HasColumnGap = false;
  };
  std::vector<TLine> lines;
  for (size_t i = 0; i < records.size(); ++i) {
    const TRecordExtent& r = records[i];
    if (lines.empty() || r.StartsLine) lines.push_back(TLine{i, i, r.X0, r.X1, r.Y, r.Em});
    TLine& line = lines.back();
    line.End = i + 1;
    line.X0 = std::min(line.X0, r.X0);
    line.X1 = std::max(line.X1, r.X1);
    line.Level = line.Level && r.Level;
    line.HasColumnGap = line.HasColumnGap || r.HasColumnGap;
  }
  // Lines by baseline: those on one baseline are neighbours in this order.
  std::vector<size_t> byBaseline(lines.size());
  for (size_t i = 0; i < byBaseline.size(); ++i) byBaseline[i] = i;
  std::sort(byBaseline.begin(), byBaseline.end(),
            [&](size_t a, size_t b) { return lines[a].Y < lines[b].Y; });
  std::vector<bool> beside(records.size(), false);
  for (size_t at = 0; at < byBaseline.size(); ++at) {
    const TLine& line = lines[byBaseline[at]];
    bool found = line.HasColumnGap;
    const double band = kSameBaseline * line.Em;
    for (size_t up = at + 1; !found && up < byBaseline.size(); ++up) {
      const TLine& other = lines[byBaseline[up]];
      if (!(other.Y - line.Y < band)) break;
      found = other.Level && other.X0 >= line.X1;
    }
    for (size_t down = at; !found && down-- > 0;) {
      const TLine& other = lines[byBaseline[down]];
      if (!(line.Y - other.Y < band)) break;
      found = other.Level && other.X0 >= line.X1;
    }
    if (!found || !line.Level) continue;
    for (size_t i = line.First; i < line.End; ++i) beside[i] = true;
  }
  return beside;
}

TPDFMatrix NarrowedAbout(const TPDFMatrix& M, double anchor, double factor) {
  // x' = anchor + factor (x - anchor), y' = y, after M.
  TPDFMatrix narrow = IdentityMatrix();
  narrow.a = factor;
  narrow.e = anchor * (1.0 - factor);
  return MulMatrix(narrow, M);
}
