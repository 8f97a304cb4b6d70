#include "fit_check.h"

#include <algorithm>

void TFitCheck::Attach(CPDFEditText& engine) {
  engine.SetRecordSink([this](int32_t handle, int32_t index, const TPDFStack& record) {
    std::vector<TRecordGeometry>& records = searched_[handle];
    // A search reads each content from its first record; a second reading starts afresh.
    if (index == 0) records.clear();
    records.push_back(RecordGeometryOf(record));
  });
}

void TFitCheck::BeginSearch(int32_t page) {
  page_ = page;
  searched_.clear();
}

void TFitCheck::NoteMatches(const CRecordList& matches,
                            const std::vector<std::size_t>& recordOfText) {
  // Each content searched is laid out once: wholly the first time it has occurrences (its
  // original), else only its lines, which is all that finding an occurrence's line takes.
  std::map<int32_t, std::vector<TTextLine>> lines;
  for (int32_t i = 0; i < matches.Count(); ++i) {
    const TTextMatch& match = matches.Get(i);
    const auto records = searched_.find(match.Handle);
    if (records == searched_.end() || records->second.size() > kMaxMeasuredRecords) continue;
    auto laid = lines.find(match.Handle);
    if (laid == lines.end()) {
      const TContentKey key = KeyOf(page_, match.Handle);
      if (originals_.contains(key)) {
        laid = lines.emplace(match.Handle, BuildLines(records->second)).first;
      } else {
        TPageLayout original(records->second);
        laid = lines.emplace(match.Handle, original.Lines()).first;
        original.ForgetRecords();
        originals_.emplace(key, std::move(original));
      }
    }
    const std::vector<TTextLine>& found = laid->second;
    const auto after = std::upper_bound(
        found.begin(), found.end(), match.FirstRecord,
        [](int32_t record, const TTextLine& line) { return record < line.FirstRecord; });
    if (after == found.begin()) continue;
    const TTextLine& line = *std::prev(after);
    if (match.FirstRecord > line.LastRecord) continue;
    const auto text = static_cast<std::size_t>(match.Pattern);
    if (text >= recordOfText.size()) continue;
    pending_.push_back(TPending{recordOfText[text], page_, match.Handle, line.Start, line.Angle});
  }
}

TPageLayout TFitCheck::ReadLayout(TPDF& pdf, int32_t page, int32_t handle) {
  std::vector<TRecordGeometry> records;
  if (pdf.EditPage(page) == 0) return TPageLayout();
  const bool inTemplate = handle >= 0;
  if (!inTemplate || pdf.EditTemplate2(handle) != 0) {
    TPDFStack stack{};
    if (pdf.InitStack(&stack) != 0) {
      // Read as the engine's search reads, so record numbers and lines agree with it.
      const bool more = pdf.GetPageText(&stack) != 0;
      if (stack.TextIndicator != 0) {
        records.push_back(RecordGeometryOf(stack));
        while (more && pdf.GetPageText(&stack) != 0) records.push_back(RecordGeometryOf(stack));
      }
    }
    if (inTemplate) pdf.EndTemplate();
  }
  pdf.EndPage();
  return TPageLayout(std::move(records));
}

TOccurrenceFit TFitCheck::MeasureOne(const TPending& pending, const TPageLayout* original,
                                     const TPageLayout& rewritten) {
  TOccurrenceFit fit;
  fit.Record = pending.Record;
  fit.Page = pending.Page;
  fit.Handle = pending.Handle;
  const int32_t before =
      original != nullptr ? original->LineStartingAt(pending.LineStart, pending.Angle) : -1;
  const int32_t after = rewritten.LineStartingAt(pending.LineStart, pending.Angle);
  if (before < 0 || after < 0) return fit;
  const TTextLine& oldLine = original->Lines()[static_cast<std::size_t>(before)];
  const TTextLine& newLine = rewritten.Lines()[static_cast<std::size_t>(after)];
  fit.Measured = true;
  fit.OriginalLine = oldLine.Box;
  fit.NewLine = newLine.Box;
  const double past = newLine.EndU - original->RightEdgeOf(static_cast<std::size_t>(before));
  if (past >= kOverflowSlack) fit.Overflow = past;
  if (newLine.EndU > oldLine.EndU) {
    fit.Overlap =
        OverlapAlong(rewritten, static_cast<std::size_t>(after), oldLine.EndU, newLine.EndU);
  }
  return fit;
}

std::vector<TOccurrenceFit> TFitCheck::Measure(TPDF& pdf) {
  std::map<TContentKey, std::vector<std::size_t>> byContent;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    byContent[KeyOf(pending_[i].Page, pending_[i].Handle)].push_back(i);
  }
  std::vector<TOccurrenceFit> fits(pending_.size());
  for (const auto& [key, indices] : byContent) {
    const TPending& first = pending_[indices.front()];
    const TPageLayout rewritten = ReadLayout(pdf, first.Page, first.Handle);
    const auto original = originals_.find(key);
    const TPageLayout* before = original != originals_.end() ? &original->second : nullptr;
    // Occurrences of one line share its measure: a line is measured once however many values
    // it holds.
    std::map<std::pair<double, double>, TOccurrenceFit> byLine;
    for (const std::size_t i : indices) {
      const TPending& pending = pending_[i];
      const std::pair<double, double> start{pending.LineStart.X, pending.LineStart.Y};
      auto known = byLine.find(start);
      if (known == byLine.end()) {
        known = byLine.emplace(start, MeasureOne(pending, before, rewritten)).first;
      }
      fits[i] = known->second;
      fits[i].Record = pending.Record;
      fits[i].Page = pending.Page;
      fits[i].Handle = pending.Handle;
    }
  }
  return fits;
}
