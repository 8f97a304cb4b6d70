// The layout of the text of one content (a page or a template) as its text records give it:
// records grouped into lines by the engine's line test, lines into blocks (a paragraph, a
// column, a centred title), each block with its right edge, the rightmost end of its lines.
//
// Everything is measured along a line's own direction: u runs along the baseline, v across it,
// both in device units (the page's space), so rotated and flipped text is measured as it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dynapdf_abi.h"
#include "text_geometry.h"

// What the layout needs of one text record.
struct TRecordGeometry {
  TPDFMatrix TextRendering{};  // text matrix followed by the CTM; the font size is not in it
  double TextWidth = 0.0;      // text space
  double SpaceWidth = 0.0;     // text space
  double FontSize = 0.0;
  bool StartsInWord = false;  // the text begins with a character of a word (no space, no gap)
  bool EndsInWord = false;
};

TRecordGeometry RecordGeometryOf(const TPDFStack& record);

// A box in a line's frame: u along the baseline, v across it.
struct TFrameBox {
  double U0 = 0.0, U1 = 0.0, V0 = 0.0, V1 = 0.0;
};

// A box on the page, in device space.
struct TPageBox {
  double X0 = 0.0, Y0 = 0.0, X1 = 0.0, Y1 = 0.0;
};

struct TTextLine {
  int32_t FirstRecord = 0;  // indices into the content's records
  int32_t LastRecord = 0;
  int32_t Angle = 0;           // CalcAngle of the first record
  TPoint Direction{1.0, 0.0};  // unit vector along the baseline
  TPoint Start{};              // origin of the first record, on the page
  double StartU = 0.0;         // leftmost start along the baseline
  double EndU = 0.0;           // rightmost end along the baseline
  double BaselineV = 0.0;      // the first record's baseline across the direction
  double Em = 0.0;             // largest font size of the line, in device units
  TPageBox Box{};              // on the page, around the glyphs of all its records
};

// u (along) and v (across) of a page point in the frame of `direction`.
double AlongOf(TPoint direction, TPoint p);
double AcrossOf(TPoint direction, TPoint p);

// The records in content order grouped into lines with the engine's line test, its step back
// inside a word and its raised or lowered text included, so a line here is the stretch the
// replacement lays out again.
std::vector<TTextLine> BuildLines(const std::vector<TRecordGeometry>& records);

class TPageLayout {
 public:
  TPageLayout() = default;
  explicit TPageLayout(std::vector<TRecordGeometry> records);

  const std::vector<TRecordGeometry>& Records() const { return records_; }
  const std::vector<TTextLine>& Lines() const { return lines_; }
  int32_t BlockOf(std::size_t line) const { return blockOfLine_[line]; }

  // The right margin line `line` is measured against: the rightmost line end of its block. A
  // line alone in its block (a heading, a footer, a lone short paragraph) has no margin of its
  // own and takes the one of the text it stands above or below.
  double RightEdgeOf(std::size_t line) const;

  // The line that holds record `record`, or -1.
  int32_t LineOfRecord(int32_t record) const;
  // The line that begins at `start` in direction `angle` (within a small part of an em), or -1.
  int32_t LineStartingAt(TPoint start, int32_t angle) const;

  // The box of record `record` in the frame of `direction`, from a little below the baseline
  // (descenders) to a little below the font size (capitals).
  TFrameBox RecordBox(std::size_t record, TPoint direction) const;
  // The box of record `record` on the page.
  const TPageBox& RecordPageBox(std::size_t record) const { return recordBoxes_[record]; }

  // Every record whose page box may reach into the band from `low` to `high` up the page (and
  // every record whose box isn't finite), in no particular order: a superset of those that do,
  // found without a look at each record of the content.
  std::vector<std::size_t> RecordsNearBand(double low, double high) const;

  // Drops the records, keeping lines and blocks: what a layout kept for later comparison needs.
  void ForgetRecords();

 private:
  void BuildBlocks();
  // Worked out once per block, when a line of it is first measured.
  double BlockEdgeBesideColumns(int32_t block) const;
  // Calls `visit` with the lines of the same direction next to `line` across the baseline, at
  // most `within` away, nearest first on each side, and a bounded number of them.
  template <typename Visit>
  void ForEachNeighbour(std::size_t line, double within, Visit visit) const;

  std::vector<TRecordGeometry> records_;
  std::vector<TTextLine> lines_;
  std::vector<int32_t> blockOfLine_;
  std::vector<int32_t> blockSize_;
  std::vector<double> blockRightEdge_;
  // The lines of each block, in line order: blockMembers_[blockFirstMember_[b]...] up to the
  // next block's first.
  std::vector<std::size_t> blockMembers_;
  std::vector<std::size_t> blockFirstMember_;
  mutable std::vector<double> blockEdgeBeside_;  // NaN until worked out
  mutable std::vector<char> besideScratch_;      // all false between uses
  std::vector<std::size_t> order_;               // lines by direction, then across the baseline
  std::vector<std::size_t> placeInOrder_;
  std::vector<TPageBox> recordBoxes_;
  // The records with a finite page box by the bottom of the box, the height of the tallest of
  // those boxes, and the records whose box isn't finite.
  std::vector<std::size_t> recordsByBottom_;
  double tallestBox_ = 0.0;
  std::vector<std::size_t> recordsUnplaced_;
};

// How a rewritten line stands to the text around it.
enum class TOverlapKind {
  None,
  NextColumn,  // text further along the same baseline: a next column or table cell
  OtherText,   // text of another line (a line above or below, a figure caption)
};

// Text of `layout`, other than line `line`'s own, that lies along `line` between `fromU` and
// `toU` (the stretch the line grew by).
TOverlapKind OverlapAlong(const TPageLayout& layout, std::size_t line, double fromU, double toU);
