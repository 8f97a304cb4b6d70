/*
 * Checks whether each line rewritten by a run still fits on the page. Attach hooks two engine
 * sinks: one collects the geometry of every record a search reads, per content, and the other
 * collects the ends of lines the replacement laid out again. For each page, BeginSearch,
 * NoteMatches and EndPage must be called in that order. NoteMatches turns a content's records into
 * a layout the first time one of its matches is seen, and queues each match with its line's start
 * and angle. EndPage measures the queued matches against those layouts and keeps the results
 * across pages.
 */
#include "fit_check.h"

#include <algorithm>

void TFitCheck::Attach(CPDFEditText& engine) {
  // Records are stored per content handle, in the order the engine reads them.
  engine.SetRecordSink([this](int32_t handle, int32_t index, const TPDFStack& record) {
    std::vector<TRecordGeometry>& records = searched_[handle];
    // A search reads each content from its first record; a second reading starts afresh.
    if (index == 0) records.clear();
    records.push_back(RecordGeometryOf(record));
  });
  engine.SetLineEndSink([this](int32_t handle, int32_t firstRecord, TPoint end) {
    lineEnds_.push_back(TLineEnd{handle, firstRecord, end});
  });
}

void TFitCheck::BeginSearch(int32_t page) {
  page_ = page;
  searched_.clear();
  layouts_.clear();
  pending_.clear();
  lineEnds_.clear();
}

void TFitCheck::NoteMatches(const CRecordList& matches,
                            const std::vector<std::size_t>& recordOfText) {
  for (int32_t i = 0; i < matches.Count(); ++i) {
    const TTextMatch& match = matches.Get(i);
    auto laid = layouts_.find(match.Handle);
    if (laid == layouts_.end()) {
      auto records = searched_.find(match.Handle);
      if (records == searched_.end() || records->second.size() > kMaxMeasuredRecords) continue;
      // The records are moved into the layout and dropped from searched_, so a content is laid out
      // at most once per page and only if it has a match. A content with more than
      // kMaxMeasuredRecords records gets no layout, so its matches are never measured.
      laid = layouts_.emplace(match.Handle, TPageLayout(std::move(records->second))).first;
      searched_.erase(records);
    }
    const int32_t line = laid->second.LineOfRecord(match.FirstRecord);
    const auto text = static_cast<std::size_t>(match.Pattern);
    if (line < 0 || text >= recordOfText.size()) continue;
    const TTextLine& found = laid->second.Lines()[static_cast<std::size_t>(line)];
    // The line is kept by its start point and angle, because MeasureOne finds it again with
    // LineStartingAt.
    pending_.push_back(TPending{recordOfText[text], match.Handle, found.Start, found.Angle});
  }
}

void TFitCheck::EndPage() {
  // The farthest each rewritten line now reaches, by content and line: one look-up per end.
  lineReach_.clear();
  for (const TLineEnd& end : lineEnds_) {
    const auto layout = layouts_.find(end.Handle);
    if (layout == layouts_.end()) continue;
    const int32_t line = layout->second.LineOfRecord(end.FirstRecord);
    if (line < 0) continue;
    const TTextLine& old = layout->second.Lines()[static_cast<std::size_t>(line)];
    const double along = AlongOf(old.Direction, end.End);
    // Several ends on one line keep the farthest: ends at 180 and 210 leave 210.
    const auto [at, added] = lineReach_.try_emplace(std::make_pair(end.Handle, line), along);
    if (!added) at->second = std::max(at->second, along);
  }
  for (const TPending& pending : pending_) {
    const auto layout = layouts_.find(pending.Handle);
    // A pending match whose content has no layout yields no result.
    if (layout != layouts_.end()) results_.push_back(MeasureOne(pending, layout->second));
  }
  lineReach_.clear();
  layouts_.clear();
  pending_.clear();
  lineEnds_.clear();
  searched_.clear();
}

namespace {

// `box` grown by `length` along `direction`: the line's glyphs moved on by what it grew.
TPageBox Lengthened(TPageBox box, TPoint direction, double length) {
  // A zero, negative or NaN length leaves the box as it was.
  if (!(length > 0.0)) return box;
  const double dx = direction.X * length;
  const double dy = direction.Y * length;
  // The min and max let a negative direction grow the box towards lower coordinates. For example,
  // X0 100, X1 200, direction (1,0) and length 15 give X1 215.
  return TPageBox{std::min(box.X0, box.X0 + dx), std::min(box.Y0, box.Y0 + dy),
                  std::max(box.X1, box.X1 + dx), std::max(box.Y1, box.Y1 + dy)};
}

}  // namespace

TOccurrenceFit TFitCheck::MeasureOne(const TPending& pending, const TPageLayout& original) const {
  TOccurrenceFit fit;
  fit.Record = pending.Record;
  fit.Page = page_;
  fit.Handle = pending.Handle;
  const int32_t line = original.LineStartingAt(pending.LineStart, pending.Angle);
  // The line is gone, so the result stays unmeasured with Overflow 0 and no overlap.
  if (line < 0) return fit;
  const auto index = static_cast<std::size_t>(line);
  const TTextLine& old = original.Lines()[index];
  // Where the line now ends: the farthest its rewritten text reaches, or its old end, where
  // what follows its rewritten part stands as it stood.
  double newEnd = old.EndU;
  if (const auto reach = lineReach_.find(std::make_pair(pending.Handle, line));
      reach != lineReach_.end()) {
    newEnd = std::max(newEnd, reach->second);
  }
  fit.Measured = true;
  fit.OriginalLine = old.Box;
  fit.NewLine = Lengthened(old.Box, old.Direction, newEnd - old.EndU);
  // With a right edge of 300 and a new end of 300.6, past is 0.6, which is under kOverflowSlack,
  // so no overflow is recorded.
  const double past = newEnd - original.RightEdgeOf(index);
  if (past >= kOverflowSlack) fit.Overflow = past;
  if (newEnd > old.EndU) fit.Overlap = OverlapAlong(original, index, old.EndU, newEnd);
  return fit;
}
