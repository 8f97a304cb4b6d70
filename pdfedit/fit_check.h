// Whether the values a run put in still fit their lines: after the run, every occurrence whose
// line now ends past the right edge of its text block (the rightmost line end of that block in
// the original), or whose line grew over other text, is told apart from those that fit.
//
// The measure is the core library's own geometry: the records the engine's search read (the
// original content, seen without a second reading) and the ends of the lines the engine's
// replacement laid out again. Nothing is read twice and nothing is rendered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "TPDF.h"
#include "lists.h"
#include "page_layout.h"
#include "pdf_edit_text.h"

struct TOccurrenceFit {
  std::size_t Record = 0;  // the run's record that put the value in
  int32_t Page = 0;
  int32_t Handle = -1;  // -1: the page; else a template, whose boxes are in its own space
  // Its line was found again after the run; false when the line is gone (an empty value that
  // was all of it).
  bool Measured = false;
  TPageBox OriginalLine{};  // the line holding the occurrence, before and after, on the page
  TPageBox NewLine{};
  // How far the line now ends past its block's right edge, in page units (points); 0 when not.
  double Overflow = 0.0;
  TOverlapKind Overlap = TOverlapKind::None;

  bool Fits() const { return Overflow <= 0.0 && Overlap == TOverlapKind::None; }
};

class TFitCheck {
 public:
  // Less than this past the margin is rounding, or a value as long as its tag in another font.
  static constexpr double kOverflowSlack = 1.0;
  // A content with more text records than this is not measured: pages of books hold a few
  // thousand even when every glyph is a record of its own, and laying out a content made of
  // hundreds of thousands would make the check cost more than the run.
  static constexpr std::size_t kMaxMeasuredRecords = 20000;

  // Sees the records of the engine's searches and the ends of the lines its replacements lay out
  // again, from now on; the engine must outlive its use.
  void Attach(CPDFEditText& engine);

  // Before the search of page `page`.
  void BeginSearch(int32_t page);
  // After that search: notes the line of every occurrence found, each for the run's record that
  // put in the value of its search text (`recordOfText`, by the match's text).
  void NoteMatches(const CRecordList& matches, const std::vector<std::size_t>& recordOfText);
  // After the page's replacement: measures its occurrences, each line against the layout its
  // content had when searched and the end the engine laid it out to. Nothing is read again.
  void EndPage();

  // Every occurrence measured, in run order.
  const std::vector<TOccurrenceFit>& Results() const { return results_; }

 private:
  struct TPending {
    std::size_t Record;
    int32_t Handle;
    TPoint LineStart;
    int32_t Angle;
  };
  struct TLineEnd {
    int32_t Handle;
    int32_t FirstRecord;
    TPoint End;
  };

  TOccurrenceFit MeasureOne(const TPending& pending, const TPageLayout& original) const;

  int32_t page_ = 0;
  // The records of each content the search under way read, and the layout of each content with
  // occurrences, until the page is measured.
  std::map<int32_t, std::vector<TRecordGeometry>> searched_;
  std::map<int32_t, TPageLayout> layouts_;
  std::vector<TPending> pending_;
  std::vector<TLineEnd> lineEnds_;
  // While a page is measured: how far each rewritten line (content, line) now reaches along it.
  std::map<std::pair<int32_t, int32_t>, double> lineReach_;
  std::vector<TOccurrenceFit> results_;
};
