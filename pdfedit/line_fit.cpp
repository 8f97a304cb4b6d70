#include "line_fit.h"

#include <algorithm>
#include <cmath>

namespace {

// Text standing next along the baseline is kept this far (in ems) from a line that grew towards
// it: about a space.
constexpr double kGapBeforeNextText = 0.4;
// Across the baseline, text this close (in ems) stands in the way of a line that grows: its
// glyphs reach the line's height (the next column's lines need not be level with this one's).
// The next line of the same column stands an em or more away.
constexpr double kBesideBand = 0.75;
// Growth past the limit smaller than this (points) is rounding.
constexpr double kSlack = 0.5;

}  // namespace

TRecordExtent RecordExtentOf(const TPDFMatrix& textRendering, TPoint end, double em,
                             const double (&visibleBox)[4]) {
  TRecordExtent extent;
  extent.X0 = textRendering.e;
  extent.X1 = end.X;
  extent.Y = textRendering.f;
  extent.Em = em;
  extent.Level = CalcAngle(textRendering) == 0 && textRendering.a > 0 && textRendering.d > 0 &&
                 std::isfinite(end.X) && std::isfinite(textRendering.e) &&
                 std::isfinite(textRendering.f) && std::isfinite(em);
  const bool boxKnown = visibleBox[2] > visibleBox[0] && visibleBox[3] > visibleBox[1] &&
                        std::isfinite(visibleBox[2]);
  if (boxKnown) extent.PageEdge = visibleBox[2];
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
  // A record that holds text standing past a gap (a tab stop, a table's next column) ends with
  // that text; the moving part of the line ended before it.
  oldEnd = std::min(oldEnd, line.StandingLimit);
  if (line.Reach <= oldEnd) return none;

  double nextText = line.StandingLimit;
  for (const size_t i : index.Near(first.Y, kBesideBand * first.Em)) {
    const TRecordExtent& r = records[i];
    const bool ownRecord =
        i >= static_cast<size_t>(line.FirstRecord) && i <= static_cast<size_t>(line.LastRecord);
    if (!ownRecord && r.X0 >= oldEnd && r.X1 > r.X0) nextText = std::min(nextText, r.X0);
  }
  // Past the page's edge text is lost; short of it, a line that grew into the margin has room.
  const double beforeNextText = nextText - kGapBeforeNextText * first.Em;
  double limit = std::min(beforeNextText, first.PageEdge);
  // A line whose moving part keeps to what it reached before is not narrowed; with text standing
  // where it stood inside the line, that part ended before the column gap, so before the limit.
  if (!std::isfinite(line.StandingLimit)) limit = std::max(limit, oldEnd);
  // Against the page's edge, a line whose last character still starts on the page loses nothing
  // but part of that character: it is not narrowed for so little.
  const bool atPageEdge = first.PageEdge < beforeNextText && limit == first.PageEdge;
  if (atPageEdge ? !(line.ReachLastStart > limit) : !(line.Reach > limit + kSlack)) return none;
  // The glyphs of the words after the last value are narrowed first, down to half their width:
  // the values are what the line is rewritten for. Then the fewest values, counted from the last
  // back, that make the line fit, the words between them keeping their width; failing that, the
  // line from its first value on, words and all, as far as it goes (kLeastNarrowing).
  const auto& values = line.Values;
  const size_t n = values.size();
  const auto count = static_cast<int32_t>(n);
  const double lastEnd = values[n - 1].second;
  const double tail = std::max(0.0, line.Reach - lastEnd);
  const double tailGlyphs = std::clamp(line.TailGlyphs, 0.0, tail);
  const double tailGaps = tail - tailGlyphs;
  if (tailGlyphs > 0 && lastEnd + tailGaps + kMinNarrowing * tailGlyphs <= limit) {
    const double factor = std::min((limit - lastEnd - tailGaps) / tailGlyphs, 1.0);
    return TNarrowing{count + 1, count, false, 1.0, factor};
  }
  double scaled = 0.0, fixed = tailGaps + kMinNarrowing * tailGlyphs;
  for (size_t k = n; k-- > 0;) {
    scaled += std::max(0.0, values[k].second - values[k].first);
    if (k + 1 < n) fixed += values[k + 1].first - values[k].second;
    const double factor = (limit - values[k].first - fixed) / scaled;
    if (scaled > 0 && factor >= kMinNarrowing) {
      return TNarrowing{static_cast<int32_t>(k + 1), count, false, std::min(factor, 1.0),
                        kMinNarrowing};
    }
  }
  const double from = values.front().first;
  const double scalable = line.Reach - from - tailGaps;
  const double factor = std::clamp(
      scalable > 0 ? (limit - from - tailGaps) / scalable : kLeastNarrowing, kLeastNarrowing, 1.0);
  return TNarrowing{1, count, true, factor, factor};
}

TNarrowedPlace NarrowedPlaceOf(const TNarrowing& narrowing,
                               const std::vector<std::pair<double, double>>& values, bool inValue,
                               double x, double tailGlyphs) {
  if (narrowing.FirstValue == 0 || values.empty()) return TNarrowedPlace{x, 1.0};
  const auto valueFactor = [&](size_t i) {  // i from 0
    return static_cast<int32_t>(i) + 1 >= narrowing.FirstValue ? narrowing.Factor : 1.0;
  };
  const auto wordsFactor = [&](size_t i) {  // the words after value i
    if (static_cast<int32_t>(i) + 1 >= narrowing.Values) return narrowing.TailFactor;
    return narrowing.WordsToo && static_cast<int32_t>(i) + 1 >= narrowing.FirstValue
               ? narrowing.Factor
               : 1.0;
  };
  // Where each value starts and ends once narrowed, up to the piece's part of the line.
  double at = values.front().first;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) at += wordsFactor(i - 1) * (values[i].first - values[i - 1].second);
    const bool last = i + 1 == values.size();
    if (last && inValue) {
      return TNarrowedPlace{at + valueFactor(i) * (x - values[i].first), valueFactor(i)};
    }
    at += valueFactor(i) * (values[i].second - values[i].first);
    if (!last) continue;
    if (static_cast<int32_t>(i) + 1 >= narrowing.Values) {
      // The words after the last value: their glyphs narrowed, the gaps between them not.
      const double f = narrowing.TailFactor;
      return TNarrowedPlace{at + (x - values[i].second) - (1.0 - f) * tailGlyphs, f};
    }
    return TNarrowedPlace{at + wordsFactor(i) * (x - values[i].second), wordsFactor(i)};
  }
  return TNarrowedPlace{x, 1.0};
}

std::vector<TLineRoom> RoomOfLines(const std::vector<TRecordExtent>& records) {
  struct TLine {
    size_t First = 0, End = 0;  // its records
    double X0 = 0.0, X1 = 0.0, Y = 0.0, Em = 0.0;
    bool Level = true, HasColumnGap = false;
    double PageEdge = std::numeric_limits<double>::infinity();
  };
  std::vector<TLine> lines;
  std::vector<TLineRoom> room(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const TRecordExtent& r = records[i];
    if (lines.empty() || r.StartsLine) {
      lines.push_back(TLine{i, i, r.X0, r.X1, r.Y, r.Em, true, false, r.PageEdge});
    }
    TLine& line = lines.back();
    room[i].Line = lines.size() - 1;
    line.End = i + 1;
    line.X0 = std::min(line.X0, r.X0);
    line.X1 = std::max(line.X1, r.X1);
    line.Level = line.Level && r.Level;
    line.HasColumnGap = line.HasColumnGap || r.HasColumnGap;
  }
  for (const TLine& line : lines) {
    if (!line.Level) continue;
    const double toEdge = line.PageEdge - line.X1;
    for (size_t i = line.First; i < line.End; ++i) room[i].ToPageEdge = toEdge;
  }
  // Lines by baseline: those on one baseline are neighbours in this order.
  std::vector<size_t> byBaseline(lines.size());
  for (size_t i = 0; i < byBaseline.size(); ++i) byBaseline[i] = i;
  std::sort(byBaseline.begin(), byBaseline.end(),
            [&](size_t a, size_t b) { return lines[a].Y < lines[b].Y; });
  for (size_t at = 0; at < byBaseline.size(); ++at) {
    const TLine& line = lines[byBaseline[at]];
    bool found = line.HasColumnGap;
    const double band = kBesideBand * line.Em;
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
    for (size_t i = line.First; i < line.End; ++i) room[i].BesideText = true;
  }
  return room;
}

TPDFMatrix NarrowedAt(const TPDFMatrix& M, double x, double at, double factor) {
  // x' = at + factor (x - x0), y' = y, after M.
  TPDFMatrix narrow = IdentityMatrix();
  narrow.a = factor;
  narrow.e = at - factor * x;
  return MulMatrix(narrow, M);
}
