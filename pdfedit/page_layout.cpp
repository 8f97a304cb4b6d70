#include "page_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Glyphs reach this far below and above the baseline, in font sizes: descenders and the height
// of capitals, for fonts whose boxes the records don't carry.
constexpr double kDescentInEm = 0.2;
constexpr double kAscentInEm = 0.7;
// Lines of one block are at most this far apart, in font sizes: line spacing of double-spaced
// text and the space between paragraphs, but not the gap above a heading set well apart.
constexpr double kBlockLeadingInEm = 2.5;
// How many neighbours across the baseline each line is compared with: a page of a dozen columns
// or table cells on near baselines is covered, and a content made of 100,000 lines on top of
// each other costs no more than linear time.
constexpr std::size_t kMaxNeighbours = 32;
// Lines whose baselines differ by less than this, in font sizes, stand beside each other.
constexpr double kBesideInEm = 0.5;
// A start point found again after a rewrite: the content stores positions with a few decimals.
constexpr double kSameStartInEm = 0.1;
constexpr double kSameStartMinimum = 0.5;
// Text that only touches the stretch (a kerned neighbour, rounding) does not overlap it.
constexpr double kOverlapSlack = 0.5;
// Glyph boxes are estimates: the outer part of a neighbouring line's box is not counted.
constexpr double kBoxInsetShare = 0.15;

double EmOf(const TRecordGeometry& record) {
  return CalcScale(record.TextRendering) * std::fabs(record.FontSize);
}

TPoint DirectionOf(const TPDFMatrix& M) {
  const double length = std::hypot(M.a, M.b);
  if (!(length > 0.0) || !std::isfinite(length)) return TPoint{1.0, 0.0};
  return TPoint{M.a / length, M.b / length};
}

// The engine's line test for a record after the one before it (see CPDFEditText).
// The corners of a record's glyph area on the page.
std::array<TPoint, 4> GlyphCorners(const TRecordGeometry& record) {
  const double size = std::fabs(record.FontSize);
  const double low = -kDescentInEm * size;
  const double high = kAscentInEm * size;
  const TPDFMatrix& M = record.TextRendering;
  return {Transform(M, 0.0, low), Transform(M, record.TextWidth, low), Transform(M, 0.0, high),
          Transform(M, record.TextWidth, high)};
}

void Include(TPageBox& box, TPoint p, bool& empty) {
  if (empty) {
    box = TPageBox{p.X, p.Y, p.X, p.Y};
    empty = false;
    return;
  }
  box.X0 = std::min(box.X0, p.X);
  box.Y0 = std::min(box.Y0, p.Y);
  box.X1 = std::max(box.X1, p.X);
  box.Y1 = std::max(box.Y1, p.Y);
}

void AddRecordToLine(TTextLine& line, const TRecordGeometry& record, bool& emptyBox) {
  const TPoint origin = Transform(record.TextRendering, 0.0, 0.0);
  const TPoint end = Transform(record.TextRendering, record.TextWidth, 0.0);
  const double u0 = AlongOf(line.Direction, origin);
  const double u1 = AlongOf(line.Direction, end);
  line.StartU = std::min({line.StartU, u0, u1});
  line.EndU = std::max({line.EndU, u0, u1});
  line.Em = std::max(line.Em, EmOf(record));
  for (const TPoint& corner : GlyphCorners(record)) Include(line.Box, corner, emptyBox);
}

TTextLine OpenLine(int32_t index, const TRecordGeometry& record) {
  TTextLine line;
  line.FirstRecord = index;
  line.LastRecord = index;
  line.Angle = CalcAngle(record.TextRendering);
  line.Direction = DirectionOf(record.TextRendering);
  line.Start = Transform(record.TextRendering, 0.0, 0.0);
  line.StartU = AlongOf(line.Direction, line.Start);
  line.EndU = line.StartU;
  line.BaselineV = AcrossOf(line.Direction, line.Start);
  return line;
}

bool OverlapAlongBaseline(const TTextLine& a, const TTextLine& b) {
  return std::min(a.EndU, b.EndU) - std::max(a.StartU, b.StartU) > 0.0;
}

}  // namespace

double AlongOf(TPoint direction, TPoint p) { return p.X * direction.X + p.Y * direction.Y; }

double AcrossOf(TPoint direction, TPoint p) { return p.Y * direction.X - p.X * direction.Y; }

TRecordGeometry RecordGeometryOf(const TPDFStack& record) {
  TRecordGeometry geometry;
  geometry.TextRendering = MulMatrix(record.ctm, record.tm);
  geometry.TextWidth = static_cast<double>(record.TextWidth);
  geometry.SpaceWidth = static_cast<double>(record.SpaceWidth);
  geometry.FontSize = record.FontSize;
  geometry.StartsInWord = StartsInWord(record);
  geometry.EndsInWord = EndsInWord(record);
  return geometry;
}

std::vector<TTextLine> BuildLines(const std::vector<TRecordGeometry>& records) {
  std::vector<TTextLine> lines;
  TPDFMatrix reference{};  // the line's first record, inverted
  bool referenceInvertible = false;
  bool emptyBox = true;
  int32_t prevAngle = 0;
  double tol = 0.0;
  double prevEm = 0.0;
  bool prevInWord = false;
  TPoint last{};
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TRecordGeometry& record = records[i];
    const TPDFMatrix& M = record.TextRendering;
    const TPoint origin = Transform(M, 0.0, 0.0);
    const int32_t angle = CalcAngle(M);
    bool newLine = lines.empty();
    if (!newLine) {
      const bool measurable = referenceInvertible && !IsSingular(M);
      const TLineDelta delta = LineDelta(reference, M, origin.X, origin.Y, last.X, last.Y, angle);
      newLine =
          !measurable || RelationToLine(angle == prevAngle, angle, delta, tol, prevInWord, prevEm,
                                        record.StartsInWord) == TLineRelation::NewLine;
    }
    const auto index = static_cast<int32_t>(i);
    if (newLine) {
      lines.push_back(OpenLine(index, record));
      reference = M;
      referenceInvertible = Invert(reference);
      emptyBox = true;
    }
    TTextLine& line = lines.back();
    line.LastRecord = index;
    AddRecordToLine(line, record, emptyBox);
    prevAngle = angle;
    tol = HalfSpaceTolerance(M, static_cast<float>(record.SpaceWidth));
    prevEm = EmOf(record);
    prevInWord = record.EndsInWord;
    last = Transform(M, record.TextWidth, 0.0);
  }
  return lines;
}

TPageLayout::TPageLayout(std::vector<TRecordGeometry> records)
    : records_(std::move(records)), lines_(BuildLines(records_)) {
  BuildBlocks();
  recordBoxes_.reserve(records_.size());
  for (const TRecordGeometry& record : records_) {
    TPageBox box;
    bool empty = true;
    for (const TPoint& corner : GlyphCorners(record)) Include(box, corner, empty);
    recordBoxes_.push_back(box);
  }
  for (std::size_t r = 0; r < recordBoxes_.size(); ++r) {
    const TPageBox& box = recordBoxes_[r];
    if (!std::isfinite(box.Y0) || !std::isfinite(box.Y1)) {
      recordsUnplaced_.push_back(r);
      continue;
    }
    recordsByBottom_.push_back(r);
    tallestBox_ = std::max(tallestBox_, box.Y1 - box.Y0);
  }
  std::sort(recordsByBottom_.begin(), recordsByBottom_.end(), [this](std::size_t a, std::size_t b) {
    return recordBoxes_[a].Y0 < recordBoxes_[b].Y0;
  });
}

std::vector<std::size_t> TPageLayout::RecordsNearBand(double low, double high) const {
  std::vector<std::size_t> near = recordsUnplaced_;
  if (!std::isfinite(low) || !std::isfinite(high)) {
    near.insert(near.end(), recordsByBottom_.begin(), recordsByBottom_.end());
    return near;
  }
  // A box that reaches into the band has its bottom at most the tallest box's height below the
  // band; a point more of room keeps rounding in that subtraction from losing one.
  const double lowestBottom = low - tallestBox_ - 1.0;
  auto from = std::lower_bound(
      recordsByBottom_.begin(), recordsByBottom_.end(), lowestBottom,
      [this](std::size_t r, double bottom) { return recordBoxes_[r].Y0 < bottom; });
  for (; from != recordsByBottom_.end() && recordBoxes_[*from].Y0 <= high; ++from) {
    near.push_back(*from);
  }
  return near;
}

// Lines join into blocks nearest first, when they lie close one above the other and share a
// stretch of the baseline. Two groups join only when every line of one shares a stretch with
// every line of the other, so the lines of two columns never meet in one block, even through a
// heading that spans both.
void TPageLayout::BuildBlocks() {
  const std::size_t count = lines_.size();
  std::vector<int32_t> parent(count);
  std::iota(parent.begin(), parent.end(), 0);
  // Per group: the latest start and the earliest end of its lines.
  std::vector<double> latestStart(count), earliestEnd(count);
  for (std::size_t i = 0; i < count; ++i) {
    latestStart[i] = lines_[i].StartU;
    earliestEnd[i] = lines_[i].EndU;
  }
  const auto root = [&parent](int32_t i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
      parent[static_cast<std::size_t>(i)] =
          parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
      i = parent[static_cast<std::size_t>(i)];
    }
    return i;
  };

  // Candidate pairs, found in order across the baseline so only near lines are compared.
  order_.resize(count);
  std::iota(order_.begin(), order_.end(), 0);
  std::sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
    if (lines_[a].Angle != lines_[b].Angle) return lines_[a].Angle < lines_[b].Angle;
    return lines_[a].BaselineV < lines_[b].BaselineV;
  });
  placeInOrder_.resize(count);
  for (std::size_t x = 0; x < count; ++x) placeInOrder_[order_[x]] = x;
  const std::vector<std::size_t>& order = order_;
  struct TPair {
    double Gap;
    std::size_t A, B;
  };
  std::vector<TPair> pairs;
  double largestEm = 0.0;
  for (const TTextLine& line : lines_) largestEm = std::max(largestEm, line.Em);
  for (std::size_t x = 0; x < count; ++x) {
    const TTextLine& a = lines_[order[x]];
    for (std::size_t y = x + 1; y < count && y <= x + kMaxNeighbours; ++y) {
      const TTextLine& b = lines_[order[y]];
      const double gap = b.BaselineV - a.BaselineV;
      if (b.Angle != a.Angle || gap > kBlockLeadingInEm * largestEm) break;
      if (gap <= kBlockLeadingInEm * std::max(a.Em, b.Em) && OverlapAlongBaseline(a, b)) {
        pairs.push_back(TPair{gap, order[x], order[y]});
      }
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const TPair& p, const TPair& q) { return p.Gap < q.Gap; });
  for (const TPair& pair : pairs) {
    const int32_t a = root(static_cast<int32_t>(pair.A));
    const int32_t b = root(static_cast<int32_t>(pair.B));
    if (a == b) continue;
    const auto ua = static_cast<std::size_t>(a);
    const auto ub = static_cast<std::size_t>(b);
    if (!(latestStart[ua] < earliestEnd[ub] && latestStart[ub] < earliestEnd[ua])) continue;
    parent[ub] = a;
    latestStart[ua] = std::max(latestStart[ua], latestStart[ub]);
    earliestEnd[ua] = std::min(earliestEnd[ua], earliestEnd[ub]);
  }

  blockOfLine_.assign(count, 0);
  blockSize_.assign(count, 0);
  blockRightEdge_.assign(count, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    const auto block = static_cast<std::size_t>(root(static_cast<int32_t>(i)));
    blockOfLine_[i] = static_cast<int32_t>(block);
    blockRightEdge_[block] =
        blockSize_[block] == 0 ? lines_[i].EndU : std::max(blockRightEdge_[block], lines_[i].EndU);
    ++blockSize_[block];
  }
  // Members of each block, in line order, for a walk over one block that doesn't visit all lines.
  blockFirstMember_.assign(count + 1, 0);
  for (std::size_t b = 0; b < count; ++b) {
    blockFirstMember_[b + 1] = blockFirstMember_[b] + static_cast<std::size_t>(blockSize_[b]);
  }
  blockMembers_.assign(count, 0);
  std::vector<std::size_t> filled(blockFirstMember_.begin(), blockFirstMember_.end() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    blockMembers_[filled[static_cast<std::size_t>(blockOfLine_[i])]++] = i;
  }
  blockEdgeBeside_.assign(count, std::numeric_limits<double>::quiet_NaN());
  besideScratch_.assign(count, 0);
}

double TPageLayout::RightEdgeOf(std::size_t line) const {
  const int32_t block = blockOfLine_[line];
  // A line never ran past a margin before anything was replaced in it.
  if (blockSize_[static_cast<std::size_t>(block)] > 1) {
    return std::max(lines_[line].EndU, BlockEdgeBesideColumns(block));
  }
  const TTextLine& alone = lines_[line];
  double edge = alone.EndU;
  for (std::size_t other = 0; other < lines_.size(); ++other) {
    if (other != line && lines_[other].Angle == alone.Angle &&
        OverlapAlongBaseline(lines_[other], alone)) {
      edge = std::max(edge, lines_[other].EndU);
    }
  }
  return edge;
}

// A line of the block that also spans a column beside it (a heading over two columns that
// joined the left one) doesn't set the left column's margin.
double TPageLayout::BlockEdgeBesideColumns(int32_t block) const {
  const auto b = static_cast<std::size_t>(block);
  if (!std::isnan(blockEdgeBeside_[b])) return blockEdgeBeside_[b];
  const auto first = blockMembers_.begin() + static_cast<std::ptrdiff_t>(blockFirstMember_[b]);
  const auto last = blockMembers_.begin() + static_cast<std::ptrdiff_t>(blockFirstMember_[b + 1]);
  // Lines of other blocks that stand beside a line of this one, on its baseline.
  std::vector<std::size_t> marked;
  for (auto j = first; j != last; ++j) {
    const TTextLine& own = lines_[*j];
    ForEachNeighbour(*j, kBesideInEm * own.Em, [&](std::size_t m) {
      if (blockOfLine_[m] != block && !OverlapAlongBaseline(own, lines_[m]) &&
          besideScratch_[m] == 0) {
        besideScratch_[m] = 1;
        marked.push_back(m);
      }
    });
  }
  double edge = blockRightEdge_[b];
  bool found = false;
  for (auto k = first; k != last; ++k) {
    bool spans = false;
    ForEachNeighbour(*k, kBlockLeadingInEm * lines_[*k].Em, [&](std::size_t m) {
      spans = spans || (besideScratch_[m] != 0 && OverlapAlongBaseline(lines_[*k], lines_[m]));
    });
    if (spans) continue;
    edge = found ? std::max(edge, lines_[*k].EndU) : lines_[*k].EndU;
    found = true;
  }
  for (const std::size_t m : marked) besideScratch_[m] = 0;
  blockEdgeBeside_[b] = edge;
  return edge;
}

template <typename Visit>
void TPageLayout::ForEachNeighbour(std::size_t line, double within, Visit visit) const {
  const std::size_t place = placeInOrder_[line];
  const TTextLine& own = lines_[line];
  const auto near = [&](std::size_t other) {
    return lines_[other].Angle == own.Angle &&
           std::fabs(lines_[other].BaselineV - own.BaselineV) <= within;
  };
  for (std::size_t step = 1; step <= kMaxNeighbours && place + step < order_.size(); ++step) {
    if (!near(order_[place + step])) break;
    visit(order_[place + step]);
  }
  for (std::size_t step = 1; step <= kMaxNeighbours && step <= place; ++step) {
    if (!near(order_[place - step])) break;
    visit(order_[place - step]);
  }
}

int32_t TPageLayout::LineOfRecord(int32_t record) const {
  const auto after = std::upper_bound(
      lines_.begin(), lines_.end(), record,
      [](int32_t value, const TTextLine& line) { return value < line.FirstRecord; });
  if (after == lines_.begin()) return -1;
  const auto found = std::prev(after);
  if (record > found->LastRecord) return -1;
  return static_cast<int32_t>(found - lines_.begin());
}

int32_t TPageLayout::LineStartingAt(TPoint start, int32_t angle) const {
  // Lines of one direction lie in order across it; the search starts at the baseline of `start`
  // measured in that direction and walks out as far as a start can be off.
  const auto first = std::find_if(order_.begin(), order_.end(),
                                  [&](std::size_t i) { return lines_[i].Angle == angle; });
  if (first == order_.end()) return -1;
  const TPoint direction = lines_[*first].Direction;
  const double v = AcrossOf(direction, start);
  double largestEm = 0.0;
  for (const TTextLine& line : lines_) largestEm = std::max(largestEm, line.Em);
  const double reach = std::max(kSameStartMinimum, kSameStartInEm * largestEm);
  auto at = std::lower_bound(first, order_.end(), v - reach, [&](std::size_t i, double value) {
    return lines_[i].Angle == angle && lines_[i].BaselineV < value;
  });
  int32_t best = -1;
  double bestDistance = 0.0;
  for (; at != order_.end() && lines_[*at].Angle == angle && lines_[*at].BaselineV <= v + reach;
       ++at) {
    const TTextLine& line = lines_[*at];
    const double du =
        std::fabs(AlongOf(line.Direction, start) - AlongOf(line.Direction, line.Start));
    const double dv = std::fabs(AcrossOf(line.Direction, start) - line.BaselineV);
    const double within = std::max(kSameStartMinimum, kSameStartInEm * line.Em);
    if (du > within || dv > within) continue;
    if (best < 0 || du + dv < bestDistance) {
      best = static_cast<int32_t>(*at);
      bestDistance = du + dv;
    }
  }
  return best;
}

TFrameBox TPageLayout::RecordBox(std::size_t record, TPoint direction) const {
  TFrameBox box;
  bool first = true;
  for (const TPoint& corner : GlyphCorners(records_[record])) {
    const double u = AlongOf(direction, corner);
    const double v = AcrossOf(direction, corner);
    if (first) {
      box = TFrameBox{u, u, v, v};
      first = false;
      continue;
    }
    box.U0 = std::min(box.U0, u);
    box.U1 = std::max(box.U1, u);
    box.V0 = std::min(box.V0, v);
    box.V1 = std::max(box.V1, v);
  }
  return box;
}

void TPageLayout::ForgetRecords() {
  records_.clear();
  records_.shrink_to_fit();
  recordBoxes_.clear();
  recordBoxes_.shrink_to_fit();
  recordsByBottom_ = {};
  recordsUnplaced_ = {};
}

TOverlapKind OverlapAlong(const TPageLayout& layout, std::size_t line, double fromU, double toU) {
  const TTextLine& own = layout.Lines()[line];
  if (!(toU - fromU > kOverlapSlack)) return TOverlapKind::None;
  // The band the line's glyphs take across the baseline.
  const double bandLow = own.BaselineV - kDescentInEm * own.Em;
  const double bandHigh = own.BaselineV + kAscentInEm * own.Em;
  // The stretch on the page, for a quick look at each record's box first.
  TPageBox stretch;
  bool empty = true;
  const TPoint along = own.Direction;
  const TPoint across{-own.Direction.Y, own.Direction.X};
  for (const double u : {fromU, toU}) {
    for (const double v : {bandLow, bandHigh}) {
      Include(stretch, TPoint{u * along.X + v * across.X, u * along.Y + v * across.Y}, empty);
    }
  }
  // Whether a record of the next column or any other text is met doesn't depend on the order
  // the records are looked at.
  TOverlapKind found = TOverlapKind::None;
  for (const std::size_t r : layout.RecordsNearBand(stretch.Y0, stretch.Y1)) {
    const auto index = static_cast<int32_t>(r);
    if (index >= own.FirstRecord && index <= own.LastRecord) continue;
    if (!(layout.Records()[r].TextWidth > 0.0)) continue;
    const TPageBox& quick = layout.RecordPageBox(r);
    if (quick.X0 > stretch.X1 || quick.X1 < stretch.X0 || quick.Y0 > stretch.Y1 ||
        quick.Y1 < stretch.Y0) {
      continue;
    }
    const TFrameBox box = layout.RecordBox(r, own.Direction);
    const double inset = kBoxInsetShare * (box.V1 - box.V0);
    const bool alongStretch = box.U0 < toU - kOverlapSlack && box.U1 > fromU + kOverlapSlack;
    const bool acrossBand = box.V0 + inset < bandHigh && box.V1 - inset > bandLow;
    if (!alongStretch || !acrossBand) continue;
    const TPoint origin = Transform(layout.Records()[r].TextRendering, 0.0, 0.0);
    if (std::fabs(AcrossOf(own.Direction, origin) - own.BaselineV) <= 0.5 * own.Em) {
      return TOverlapKind::NextColumn;
    }
    found = TOverlapKind::OtherText;
  }
  return found;
}
