#include "pdf_edit_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "TemplateWalk.h"
#include "Utf16.h"

namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kNoBreakSpace = u'\u00A0';
constexpr char16_t kTab = u'\t';
constexpr char16_t kHyphen = u'-';
constexpr char16_t kSoftHyphen = u'\u00AD';

constexpr int32_t kStyleItalic = 1;
constexpr int32_t kStyleBold = 2;
constexpr int32_t kStyleBoldItalic = 3;
constexpr size_t kMaxFamilyLength = 64;
constexpr size_t kSubsetPrefixLength = 7;
constexpr double kFontOpenSize = 10.0;
constexpr int32_t kFontCodePage = 39;

const std::string kEmptyText;

// Occurrences one search may find in a page and its templates. A real page holds a tag a few
// times; a content made to hold millions would make the replacement grow without bound.
constexpr int32_t kMaxMatches = 10000;
// Records of one content whose place is kept for narrowing lines: a page of a book holds a few
// thousand even with a glyph per record.
constexpr size_t kMaxNotedExtents = 200000;

[[noreturn]] void RaiseLibraryFailure() { throw std::runtime_error("-1"); }
[[noreturn]] void RaiseOutOfMemory() { throw std::runtime_error("Out of memory!"); }

// A page character stands for a search character when it is the same code
// unit; a no-break space or a tab (the text some producers give their space
// glyph) also stands for a space and a soft hyphen for a hyphen (one way only).
bool CharMatches(char16_t pageChar, char16_t searchChar) {
  if (pageChar == searchChar) return true;
  if ((pageChar == kNoBreakSpace || pageChar == kTab) && searchChar == kSpace) return true;
  if (pageChar == kSoftHyphen && searchChar == kHyphen) return true;
  return false;
}

}  // namespace

CPDFEditText::CPDFEditText(TPDF& pdf) : PDF(pdf) {}

// ---------------------------------------------------------------------------
// Geometry of the record now in Stack

TPDFMatrix CPDFEditText::TextRenderingMatrix() const { return MulMatrix(Cur->ctm, Cur->tm); }

TPoint CPDFEditText::GetTextPos(TPDFMatrix& M) {
  M = TextRenderingMatrix();
  Angle = CalcAngle(M);
  return Transform(M, 0.0, 0.0);
}

TPoint CPDFEditText::EndPoint(const TPDFMatrix& textRendering) const {
  return Transform(textRendering, static_cast<double>(Cur->TextWidth), 0.0);
}

TLineDelta CPDFEditText::LineDeltaTo(const TPDFMatrix& R, const TPDFMatrix& M,
                                     TPoint origin) const {
  return LineDelta(R, M, origin.X, origin.Y, LastX, LastY, Angle);
}

double CPDFEditText::GapDistance(TPoint origin) const {
  if (Angle == 0) return origin.X - LastX;
  return Distance(LastX, LastY, origin.X, origin.Y);
}

int32_t CPDFEditText::PieceCount() const { return PieceCountOf(*Cur); }

const TPDFKerning& CPDFEditText::Piece(int32_t k) const { return Cur->Kerning[k]; }

double CPDFEditText::EmOf(const TPDFMatrix& textRendering) const {
  return CalcScale(textRendering) * std::fabs(Cur->FontSize);
}

void CPDFEditText::CheckLibrary(int32_t result) const {
  if (result == 0) RaiseLibraryFailure();
}

// ---------------------------------------------------------------------------
// Search

int32_t CPDFEditText::FindAll(const std::u16string& searchText) { return FindAllOf({searchText}); }

int32_t CPDFEditText::FindAllOf(const std::vector<std::u16string>& searchTexts) {
  for (const std::u16string& text : searchTexts) {
    if (text.empty()) throw std::runtime_error("The search text cannot be an empty string!");
  }
  StorePatterns(searchTexts);
  LastFont.reset();
  Matches.Clear();
  LetterGaps.clear();
  Extents.clear();
  if (Patterns.empty()) return 0;
  CheckLibrary(PDF.InitStack(&Stack));
  TemplHandle = -1;
  ParseText();
  ParseTemplates();
  return Matches.Count();
}

void CPDFEditText::StorePatterns(const std::vector<std::u16string>& searchTexts) {
  Patterns.clear();
  PatternOfText.clear();
  for (const std::u16string& text : searchTexts) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1)) {
      RaiseOutOfMemory();
    }
    SearchCapacity = std::max(SearchCapacity, static_cast<int32_t>(text.size()));
    // A text given twice is searched once; its first value replaces it.
    const auto same = std::find_if(Patterns.begin(), Patterns.end(),
                                   [&](const TPattern& p) { return p.Text == text; });
    if (same != Patterns.end()) {
      PatternOfText.push_back(static_cast<int32_t>(same - Patterns.begin()));
      continue;
    }
    PatternOfText.push_back(static_cast<int32_t>(Patterns.size()));
    Patterns.push_back(TPattern{text});
  }
  TextsUnderWay = 0;
  MayBeginText.assign(std::size_t{1} << 16, false);
  for (const TPattern& p : Patterns) {
    // As CharMatches compares: the character itself and what stands for it on a page.
    const char16_t first = p.Text[0];
    MayBeginText[first] = true;
    if (first == kSpace) MayBeginText[kNoBreakSpace] = MayBeginText[kTab] = true;
    if (first == kHyphen) MayBeginText[kSoftHyphen] = true;
  }
}

void CPDFEditText::ParseText() {
  LastX = 0.0;
  LastY = 0.0;
  NewLine = true;
  AbandonAll();
  Line.clear();

  HaveMore = PDF.GetPageText(&Stack) != 0;
  if (Stack.TextIndicator == 0) return;
  int32_t index = 0;
  PassToSink(index);
  NoteExtent(index);

  // The first record opens the first line. Records are matched a line at a time, once the
  // whole line is known, so that its letter spacing can be told from its word spaces.
  GetTextPos(LineMatrix);
  BufferRecord(index, TLineRelation::NewLine, 0.0);
  NoteLineStructure(index, TLineRelation::NewLine);
  double tol = HalfSpaceTolerance(LineMatrix, Stack.SpaceWidth);
  bool prevInWord = EndsInWord(*Cur);
  double prevEm = EmOf(LineMatrix);
  TPoint end = EndPoint(LineMatrix);
  LastX = end.X;
  LastY = end.Y;
  LineInvertible = Invert(LineMatrix);
  ++index;

  while (HaveMore && PDF.GetPageText(&Stack) != 0) {
    PassToSink(index);
    NoteExtent(index);
    const int32_t prevAngle = Angle;
    const TPoint origin = GetTextPos(TextMatrix);
    // A record that cannot be measured against its line starts a new one.
    const bool measurable = LineInvertible && !IsSingular(TextMatrix);
    const TLineDelta delta = LineDeltaTo(LineMatrix, TextMatrix, origin);
    const TLineRelation relation = measurable
                                       ? RelationToLine(Angle == prevAngle, Angle, delta, tol,
                                                        prevInWord, prevEm, StartsInWord(*Cur))
                                       : TLineRelation::NewLine;
    if (relation == TLineRelation::NewLine) {
      MatchLine();
      LineMatrix = TextMatrix;
      LineInvertible = Invert(LineMatrix);
    }
    BufferRecord(index, relation, delta.dx);
    NoteLineStructure(index, relation);
    tol = HalfSpaceTolerance(TextMatrix, Stack.SpaceWidth);
    prevInWord = EndsInWord(*Cur);
    prevEm = EmOf(TextMatrix);
    end = EndPoint(TextMatrix);
    LastX = end.X;
    LastY = end.Y;
    ++index;
  }
  MatchLine();
  RecordIndex = index;
}

void CPDFEditText::BufferRecord(int32_t index, TLineRelation relation, double dx) {
  // The line's records, pieces and characters each go to one buffer kept from line to line:
  // copying a line costs no allocation once the buffers have grown to a line's size.
  TLineRecord& r = Line.emplace_back();
  r.Fields = Stack;
  r.FirstPiece = LinePieces.size();
  r.Index = index;
  r.Relation = relation;
  r.Dx = dx;
  const int32_t count = PieceCount();
  r.Fields.KerningCount = count;
  for (int32_t k = 0; k < count; ++k) {
    const TPDFKerning& piece = Stack.Kerning[k];
    LinePieces.push_back(piece);
    LinePieceText.push_back(LineText.size());
    LineText.insert(LineText.end(), piece.Text, piece.Text + PieceLengthOf(piece));
  }
}

void CPDFEditText::PassToSink(int32_t index) const {
  if (RecordSink) RecordSink(TemplHandle, index, Stack);
}

void CPDFEditText::NoteExtent(int32_t index) {
  // A search reads each content from its first record: the content's list is looked up then.
  if (index == 0) {
    NotedExtents = &Extents[TemplHandle];
    NotedExtents->clear();
  }
  std::vector<TRecordExtent>& records = *NotedExtents;
  // Past this, the content's later lines are not narrowed: what it costs stays bounded.
  if (records.size() >= kMaxNotedExtents) return;
  const TPDFMatrix trm = TextRenderingMatrix();
  records.push_back(RecordExtentOf(trm, EndPoint(trm), EmOf(trm), Cur->VisibleBox));
}

namespace {

// A run of spaces wider than `bound` (a plain-text table's tab stop, groff's three-part title):
// what follows it stands where it stood when the line is written again.
bool HasWideSpaceRun(const TPDFKerning& piece, double spaceWidth, double bound) {
  if (!(spaceWidth > 0)) return false;
  const double spaces = std::floor(bound / spaceWidth) + 1;  // the shortest run wider than bound
  if (!std::isfinite(spaces)) return false;
  const int32_t wide = spaces < 2           ? 2
                       : spaces > INT32_MAX ? INT32_MAX
                                            : static_cast<int32_t>(spaces);
  const int32_t length = PieceLengthOf(piece);
  int32_t run = 0;
  for (int32_t i = 0; i < length; ++i) {
    run = IsSpaceCharacter(piece.Text[i]) ? run + 1 : 0;
    if (run >= wide) return true;
  }
  return false;
}

}  // namespace

void CPDFEditText::NoteLineStructure(int32_t index, TLineRelation relation) {
  std::vector<TRecordExtent>& records = *NotedExtents;
  if (records.size() != static_cast<size_t>(index) + 1) return;
  TRecordExtent& extent = records.back();
  extent.StartsLine = relation == TLineRelation::NewLine;
  if (PieceCount() < 2) return;
  const double bound = LineEndingGap();
  for (int32_t k = 1; k < PieceCount() && !extent.HasColumnGap; ++k) {
    extent.HasColumnGap = -static_cast<double>(Piece(k).Advance) > bound;
  }
}

void CPDFEditText::NoteSpaceRuns() {
  // Only the records of lines that hold a tag are looked through: only they are written again.
  if (NotedExtents == nullptr) return;
  for (const TLineRecord& r : Line) {
    const auto index = static_cast<size_t>(r.Index);
    if (index >= NotedExtents->size() || (*NotedExtents)[index].HasColumnGap) continue;
    Cur = &r.Fields;
    const double bound = LineEndingGap();
    bool wide = false;
    for (int32_t k = 0; k < PieceCount() && !wide; ++k) {
      wide = HasWideSpaceRun(Piece(k), static_cast<double>(r.Fields.SpaceWidth), bound);
    }
    (*NotedExtents)[index].HasColumnGap = wide;
  }
  Cur = &Stack;
}

void CPDFEditText::MatchLine() {
  if (Line.empty()) return;
  // The copies' pieces point into the line's buffers, now that they have stopped growing.
  for (size_t k = 0; k < LinePieces.size(); ++k) {
    LinePieces[k].Text = reinterpret_cast<const PDF_WCHAR*>(LineText.data() + LinePieceText[k]);
  }
  for (TLineRecord& r : Line) r.Fields.Kerning = LinePieces.data() + r.FirstPiece;
  MarkLetterSpacing();
  const int32_t matchesBefore = Matches.Count();
  for (const TLineRecord& r : Line) {
    Cur = &r.Fields;
    RecordIndex = r.Index;
    if (r.Relation == TLineRelation::NewLine) {
      AbandonAll();
      NewLine = true;
    } else if (r.Relation == TLineRelation::WordSpace && !IsLetterGap(r.Index, -1)) {
      ConsumeWordSpace(-1);
    } else {
      for (TPattern& p : Patterns) {
        if (p.InScan && !p.AtStart()) p.InnerShift += r.Dx;
      }
    }
    MatchText();
  }
  Cur = &Stack;
  if (Matches.Count() > matchesBefore) NoteSpaceRuns();
  Line.clear();
  LinePieces.clear();
  LinePieceText.clear();
  LineText.clear();
}

bool CPDFEditText::LineMayBeLetterSpaced() const {
  // Letter spacing needs three gaps in a row between glyphs, so four glyphs in a row each a
  // piece of its own: the glyphs of one piece touch.
  constexpr int32_t kGlyphsInARow = 4;
  int32_t single = 0;
  for (const TPDFKerning& piece : LinePieces) {
    const int32_t length = PieceLengthOf(piece);
    if (length == 0) continue;
    single = length == 1 ? single + 1 : 1;
    if (single >= kGlyphsInARow) return true;
  }
  return false;
}

void CPDFEditText::MarkLetterSpacing() {
  if (!LineMayBeLetterSpaced()) return;
  // The gaps in front of the line's glyphs, in page units, and the places that make each: the
  // advance of a piece and, before a record's first piece, the gap between the records.
  struct TGap {
    double Width;
    double Tol;
    size_t FirstPlace;  // into `places`
    size_t PlaceCount;
  };
  std::vector<TGap> gaps;
  std::vector<std::pair<int32_t, int32_t>> places;
  TGap pending{0.0, 0.0, 0, 0};
  bool firstGlyph = true;
  for (const TLineRecord& r : Line) {
    const TPDFMatrix trm = MulMatrix(r.Fields.ctm, r.Fields.tm);
    const double unit = std::hypot(trm.a, trm.b);
    const double scale = unit > 0 && std::isfinite(unit) ? unit : 1.0;
    const double tol = HalfSpaceTolerance(trm, r.Fields.SpaceWidth);
    for (int32_t k = 0; k < r.Fields.KerningCount; ++k) {
      const TPDFKerning& piece = r.Fields.Kerning[k];
      pending.Width -= static_cast<double>(piece.Advance) * scale;
      places.emplace_back(r.Index, k);
      if (k == 0 && r.Relation != TLineRelation::NewLine) {
        pending.Width += r.Dx;
        places.emplace_back(r.Index, -1);
      }
      pending.PlaceCount = places.size() - pending.FirstPlace;
      const int32_t length = PieceLengthOf(piece);
      if (length == 0) continue;
      pending.Tol = tol;
      if (!firstGlyph) gaps.push_back(pending);
      firstGlyph = false;
      pending = TGap{0.0, 0.0, places.size(), 0};
      // The glyphs of one piece touch.
      for (int32_t i = 1; i < length; ++i) gaps.push_back(TGap{0.0, tol, places.size(), 0});
    }
  }
  // Letter spacing: at least three gaps in a row each wider than half a space and each within
  // 30 % of the one before it. A word space stands alone between glyphs that touch.
  constexpr size_t kMinLetterGaps = 3;
  constexpr double kSameSpacing = 0.3;
  auto wide = [](const TGap& g) { return std::isfinite(g.Width) && g.Width > g.Tol; };
  auto similar = [&](const TGap& a, const TGap& b) {
    return std::fabs(a.Width - b.Width) <= kSameSpacing * std::max(a.Width, b.Width);
  };
  for (size_t from = 0; from < gaps.size();) {
    if (!wide(gaps[from])) {
      ++from;
      continue;
    }
    size_t to = from + 1;
    while (to < gaps.size() && wide(gaps[to]) && similar(gaps[to - 1], gaps[to])) ++to;
    if (to - from >= kMinLetterGaps) {
      for (size_t g = from; g < to; ++g) {
        for (size_t p = 0; p < gaps[g].PlaceCount; ++p) {
          const auto& [record, piece] = places[gaps[g].FirstPlace + p];
          LetterGaps[TemplHandle].insert(LetterGapKey(record, piece));
        }
      }
    }
    from = to;
  }
}

uint64_t CPDFEditText::LetterGapKey(int32_t record, int32_t piece) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(record)) << 32) |
         static_cast<uint32_t>(piece + 1);
}

bool CPDFEditText::IsLetterGap(int32_t record, int32_t piece) const {
  const auto content = LetterGaps.find(TemplHandle);
  return content != LetterGaps.end() && content->second.count(LetterGapKey(record, piece)) != 0;
}

bool CPDFEditText::IsWordGap(int32_t record, int32_t k) const {
  return IsKerningGap(Piece(k).Advance, Cur->SpaceWidth) && !IsLetterGap(record, k);
}

void CPDFEditText::ParseTemplates() {
  const bool walked = WalkTemplates(PDF, [&](const TemplateStep& step) {
    TemplHandle = step.handle;
    // Only the texts not yet looked for in this template are looked for now.
    bool any = false;
    for (TPattern& p : Patterns) {
      p.InScan = SearchedTemplates.emplace(TemplHandle, p.Text).second;
      any = any || p.InScan;
    }
    if (!any) return TemplateVisit::kSkip;
    if (!Templates.Contains(TemplHandle)) Templates.Add(TemplHandle);
    CheckLibrary(PDF.InitStack(&Stack));
    ParseText();
    return TemplateVisit::kEnter;
  });
  for (TPattern& p : Patterns) p.InScan = true;
  if (!walked) RaiseLibraryFailure();
}

void CPDFEditText::MatchText() {
  const int32_t count = PieceCount();
  for (int32_t k = 0; k < count; ++k) {
    const TPDFKerning& piece = Piece(k);
    if (IsWordGap(RecordIndex, k)) {
      ConsumeWordSpace(k);
    } else {
      const double shift = static_cast<double>(piece.Advance) * PageUnitsPerTextUnit();
      for (TPattern& p : Patterns) {
        if (p.InScan && !p.AtStart()) p.InnerShift -= shift;
      }
    }
    const int32_t length = PieceLengthOf(piece);
    for (int32_t i = 0; i < length; ++i) {
      if (TextsUnderWay == 0 && !MayBeginText[piece.Text[i]]) continue;
      bool completed = false;
      for (TPattern& p : Patterns) {
        if (!p.InScan) continue;
        if (CharMatches(piece.Text[i], p.Char())) {
          ConsumeSearchChar(p, k, i);
          completed = completed || p.Cursor == p.Text.size();
        } else if (!p.AtStart()) {
          // The failed character is not tried again as a new start.
          Abandon(p);
        }
      }
      if (completed) AddCompletedMatch();
    }
  }
}

void CPDFEditText::ConsumeWordSpace(int32_t kerning) {
  for (TPattern& p : Patterns) {
    if (!p.InScan) continue;
    if (p.Char() == kSpace) {
      ConsumeSearchChar(p, kerning, -1);
      continue;
    }
    Abandon(p);
    if (p.Text[0] == kSpace) ConsumeSearchChar(p, kerning, -1);
  }
  AddCompletedMatch();
}

void CPDFEditText::ConsumeSearchChar(TPattern& p, int32_t kerning, int32_t charIndex) {
  if (p.AtStart()) {
    ++TextsUnderWay;
    p.StartRecord = RecordIndex;
    p.StartKerning = kerning;
    p.StartChar = charIndex;
    p.InnerShift = 0.0;
  }
  ++p.Cursor;
}

void CPDFEditText::Abandon(TPattern& p) {
  if (!p.AtStart()) --TextsUnderWay;
  p.Cursor = 0;
  p.InnerShift = 0.0;
  p.StartKerning = -1;
  p.StartChar = -1;
}

void CPDFEditText::AbandonAll() {
  for (TPattern& p : Patterns) Abandon(p);
}

void CPDFEditText::AddCompletedMatch() {
  // Of the texts completed by one character, the one that began first (the longest) is the
  // occurrence; the others, and every text under way, overlap it and start again.
  TPattern* found = nullptr;
  for (TPattern& p : Patterns) {
    if (!p.InScan || p.Cursor < p.Text.size()) continue;
    if (found == nullptr ||
        std::tie(p.StartRecord, p.StartKerning, p.StartChar) <
            std::tie(found->StartRecord, found->StartKerning, found->StartChar)) {
      found = &p;
    }
  }
  if (found == nullptr) return;
  if (found->Found >= kMaxMatches) {
    throw std::runtime_error("The search text occurs more than " + std::to_string(kMaxMatches) +
                             " times on one page");
  }
  Matches.Add(TemplHandle, found->StartRecord, RecordIndex, found->StartKerning, found->StartChar,
              NewLine);
  TTextMatch& added = Matches.Get(Matches.Count() - 1);
  added.InnerShift = found->InnerShift;
  added.Pattern = static_cast<int32_t>(found - Patterns.data());
  ++found->Found;
  NewLine = false;
  AbandonAll();
}

// ---------------------------------------------------------------------------
// Replacement

void CPDFEditText::ReplaceAll(const std::u16string& newText) {
  if (newText.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    RaiseOutOfMemory();
  }
  PatternValues.assign(Patterns.size(), newText);
  Replace();
}

void CPDFEditText::ReplaceAllOf(const std::vector<std::u16string>& newTexts) {
  if (newTexts.size() != PatternOfText.size()) {
    throw std::invalid_argument("ReplaceAllOf needs one new text for each search text");
  }
  PatternValues.assign(Patterns.size(), std::u16string());
  std::vector<bool> given(Patterns.size(), false);
  for (size_t t = 0; t < newTexts.size(); ++t) {
    if (newTexts[t].size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      RaiseOutOfMemory();
    }
    const auto p = static_cast<size_t>(PatternOfText[t]);
    if (given[p]) continue;
    PatternValues[p] = newTexts[t];
    given[p] = true;
  }
  Replace();
}

void CPDFEditText::PlanReplacements() {
  // A text replaced by itself stays exactly as it is, kerning included: its occurrences are left
  // out, and the rest of a line they share with others is laid out again around them. The first
  // occurrence kept after a line's first one that was left out opens the line.
  Work.clear();
  bool opensLine = false;
  for (int32_t i = 0; i < Matches.Count(); ++i) {
    TTextMatch m = Matches.Get(i);
    const auto p = static_cast<size_t>(m.Pattern);
    if (Patterns[p].Text == PatternValues[p]) {
      opensLine = opensLine || m.NewLine;
      continue;
    }
    if (opensLine) m.NewLine = true;
    opensLine = false;
    Work.push_back(m);
  }
}

void CPDFEditText::StartOccurrence(const TTextMatch& o) {
  const auto p = static_cast<size_t>(o.Pattern);
  CurrentText = Patterns[p].Text;
  CurrentValue = PatternValues[p];
}

bool CPDFEditText::MayNeedNarrowing() const {
  // A character of a value takes at most about an em: what a line's values add to it is bounded
  // by their growth in characters.
  constexpr double kMostEmsPerCharacter = 1.0;
  std::map<int32_t, std::vector<TLineRoom>> rooms;
  std::map<std::pair<int32_t, size_t>, double> growthOfLine;
  for (const TTextMatch& o : Work) {
    const auto p = static_cast<size_t>(o.Pattern);
    if (PatternValues[p].size() < Patterns[p].Text.size()) continue;
    const auto content = Extents.find(o.Handle);
    if (content == Extents.end()) continue;
    auto [at, added] = rooms.try_emplace(o.Handle);
    if (added) at->second = RoomOfLines(content->second);
    const auto record = static_cast<size_t>(o.FirstRecord);
    if (record >= at->second.size()) continue;
    const TLineRoom& room = at->second[record];
    if (room.BesideText) return true;
    const double growth = static_cast<double>(PatternValues[p].size() - Patterns[p].Text.size()) *
                          kMostEmsPerCharacter * content->second[record].Em;
    double& ofLine = growthOfLine[{o.Handle, room.Line}];
    ofLine += growth;
    if (ofLine > room.ToPageEdge) return true;
  }
  return false;
}

void CPDFEditText::Replace() {
  PlanReplacements();
  LineSpans.clear();
  LineNarrowing.clear();
  if (MayNeedNarrowing()) {
    DryRun = true;
    try {
      RewriteLines();
    } catch (...) {
      DryRun = false;
      throw;
    }
    DryRun = false;
    PlanNarrowing();
  }
  RewriteLines();
}

void CPDFEditText::PlanNarrowing() {
  std::map<int32_t, TBaselineIndex> indices;
  for (const TLineSpan& span : LineSpans) {
    const auto content = Extents.find(span.Handle);
    if (content == Extents.end()) {
      LineNarrowing.emplace_back();
      continue;
    }
    auto index = indices.find(span.Handle);
    if (index == indices.end()) index = indices.emplace(span.Handle, content->second).first;
    LineNarrowing.push_back(NarrowingOf(span, content->second, index->second));
  }
  LineSpans.clear();
}

void CPDFEditText::RewriteLines() {
  CheckLibrary(PDF.InitStack(&Stack));
  LastFont.reset();
  PenMatrix = IdentityMatrix();
  RecordIndex = 0;
  StackRecord = -1;
  TemplHandle = -1;
  LineNumber = 0;
  int32_t current = -1;

  int32_t i = 0;
  while (i < WorkCount()) {
    const TTextMatch m = Work[static_cast<size_t>(i)];
    if (m.Handle != current) {
      if (!DryRun) CheckLibrary(PDF.FlushPageContent(&Stack));
      if (current != -1) PDF.EndTemplate();
      CheckLibrary(PDF.EditTemplate2(m.Handle));
      CheckLibrary(PDF.InitStack(&Stack));
      RecordIndex = 0;
      StackRecord = -1;
      TemplHandle = m.Handle;
    }
    while (RecordIndex < m.FirstRecord) {
      FetchRecord();
      ++RecordIndex;
    }
    if (m.NewLine) {
      // The pen starts at the end of the record before the occurrence.
      PenMatrix = TextRenderingMatrix();
      Translate(PenMatrix, static_cast<double>(Stack.TextWidth));
    }
    HaveMore = FetchRecord();
    StartOccurrence(m);
    BeginLine();
    Span.Handle = m.Handle;
    Span.FirstRecord = m.FirstRecord;
    CutTopLevel(m);
    i = RewriteRecord(i, m, false);
    if (DryRun) {
      LineSpans.push_back(Span);
    } else if (LineEndSink && LineWritten) {
      LineEndSink(m.Handle, m.FirstRecord, FarthestPoint);
    }
    ++LineNumber;
    current = m.Handle;
  }
  if (!DryRun) CheckLibrary(PDF.FlushPageContent(&Stack));
  if (current != -1) PDF.EndTemplate();
}

void CPDFEditText::RemoveWholeRecord() {
  Span.LastRecord = StackRecord;
  if (DryRun) return;
  Stack.DeleteKerningAt = 0;
  PDF.ReplacePageText(kEmptyText, &Stack);
}

void CPDFEditText::CutTopLevel(const TTextMatch& m) {
  const int32_t s = m.FirstKerning;
  const TPDFMatrix trm = TextRenderingMatrix();
  if (s <= 0) {
    RemoveWholeRecord();
    TextMatrix = trm;
    // A kern before the first glyph (pdfTeX writes a word space so) still moves it: the new
    // text starts where the tag started.
    if (s == 0 && m.FirstChar >= 0 && PieceCount() > 0) {
      Translate(TextMatrix, -static_cast<double>(Piece(0).Advance));
    }
    return;
  }
  // Pieces before s stay where they are; the pass continues after them.
  Span.LastRecord = StackRecord;
  if (!DryRun) {
    Stack.DeleteKerningAt = s;
    PDF.ReplacePageText(kEmptyText, &Stack);
  }
  const int32_t count = PieceCount();
  double tx = 0.0;
  for (int32_t k = 0; k < std::min(s, count); ++k) {
    tx += static_cast<double>(Piece(k).Width) - static_cast<double>(Piece(k).Advance);
  }
  if (m.FirstChar >= 0 && s < count) tx -= static_cast<double>(Piece(s).Advance);
  TextMatrix = trm;
  Translate(TextMatrix, tx);
}

bool CPDFEditText::FetchRecord() {
  const bool more = PDF.GetPageText(&Stack) != 0;
  ++StackRecord;
  return more;
}

void CPDFEditText::CutAlongLine(double rise) {
  RemoveWholeRecord();
  RebasePen(rise);
  TextMatrix = PenMatrix;
}

void CPDFEditText::RebasePen(double rise) {
  // The pen keeps its place on the page; the record written there keeps its own direction and
  // scale, which carry its size when a producer puts the size into the matrix, and its height
  // above or below the text before it.
  TPDFMatrix own = TextRenderingMatrix();
  if (IsSingular(own)) return;
  own.e = PenMatrix.e;
  own.f = PenMatrix.f + (Angle == 0 && std::isfinite(rise) ? rise : 0.0);
  PenMatrix = own;
}

int32_t CPDFEditText::RewriteRecord(int32_t i, TTextMatch m, bool alongLine) {
  // Occurrences that follow each other on one line are rewritten in turn here
  // rather than by recursion, so a long line cannot exhaust the call stack.
  for (;;) {
    TTextMatch last;
    const int32_t j = RewritePass(i, m, alongLine, last);
    TLineStep step = FinishMatch(j, last);
    if (!step.Continue) return step.Next;
    i = step.Next;
    m = *step.Continue;
    alongLine = true;
  }
}

int32_t CPDFEditText::RewritePass(int32_t i, const TTextMatch& m, bool alongLine,
                                  TTextMatch& last) {
  // The occurrences that begin in this record.
  int32_t end = i;
  while (end < WorkCount() && WorkAt(end).FirstRecord == m.FirstRecord &&
         WorkAt(end).Handle == m.Handle) {
    ++end;
  }
  last = WorkAt(end - 1);

  const bool onPen = m.FirstKerning == -1 || alongLine;
  if (onPen && !alongLine) RebasePen();
  TPDFMatrix& M = onPen ? PenMatrix : TextMatrix;
  if (!alongLine) CursorToEnd();
  const int32_t firstPiece = alongLine ? 0 : std::max(m.FirstKerning, 0);

  int32_t next = i;  // next occurrence of this record still to write
  const int32_t count = PieceCount();
  // Where each piece stood before the rewriting, for text that stays where it stood.
  TPDFMatrix stood = TextRenderingMatrix();
  for (int32_t k = 0; k < firstPiece && k < count; ++k) {
    Translate(stood, static_cast<double>(Piece(k).Width) - static_cast<double>(Piece(k).Advance));
  }
  for (int32_t k = firstPiece; k < count; ++k) {
    const TPDFKerning& piece = Piece(k);
    const int32_t length = PieceLengthOf(piece);
    auto beginsHere = [&](const TTextMatch& o) { return std::max(o.FirstKerning, 0) == k; };
    auto charOf = [](const TTextMatch& o) { return o.FirstKerning == -1 ? -1 : o.FirstChar; };
    Translate(stood, -static_cast<double>(piece.Advance));

    // A gap that an occurrence begins with is its leading space: the new
    // text takes its place.
    const bool opensWithGap = next < end && beginsHere(WorkAt(next)) && charOf(WorkAt(next)) == -1;
    // A record joining the pen along the line starts at the pen: its first kern, a word space as
    // pdfTeX writes one, moves its first glyph as it did before.
    if ((k != firstPiece || alongLine) && !opensWithGap) ApplyAdvanceOrEndLine(M, k, stood);

    int32_t q = SkipMatched(piece, 0);
    while (next < end && beginsHere(WorkAt(next))) {
      const TTextMatch& o = WorkAt(next);
      const int32_t firstChar = std::min(charOf(o), length);
      if (firstChar > q) WriteStandingText(M, stood, piece, q, firstChar);
      WriteReplacement(o, M, piece, q);
      ++next;
    }
    if (q < length) WriteStandingText(M, stood, piece, q, length);
    Translate(stood, static_cast<double>(piece.Width));
  }
  if (onPen) TextMatrix = PenMatrix;
  return end;
}

void CPDFEditText::WriteReplacement(const TTextMatch& o, TPDFMatrix& M, const TPDFKerning& piece,
                                    int32_t& q) {
  const int32_t firstChar = o.FirstKerning == -1 ? -1 : o.FirstChar;
  StartOccurrence(o);
  Cursor = 0;
  // A gap at the start stood for the search text's leading space.
  if (firstChar == -1 && !CurrentText.empty()) ++Cursor;
  WriteNewText(o, M);
  const int32_t from = std::clamp(firstChar == -1 ? 0 : firstChar, q, PieceLengthOf(piece));
  q = from + SkipMatched(piece, from);
}

CPDFEditText::TLineStep CPDFEditText::FinishMatch(int32_t j, const TTextMatch& m) {
  if (!HaveMore) {
    ++RecordIndex;
    return TLineStep{j, std::nullopt};
  }
  std::optional<TTextMatch> next;
  if (j < WorkCount() && WorkAt(j).Handle == m.Handle) next = WorkAt(j);
  const int32_t nextStart = next ? next->FirstRecord : std::numeric_limits<int32_t>::max();

  PenMatrix = TextMatrix;

  // Measure from the end of the occurrence's first record.
  TextMatrix = TextRenderingMatrix();
  Translate(TextMatrix, static_cast<double>(Stack.TextWidth));
  TPoint point = Transform(TextMatrix, 0.0, 0.0);
  LastX = point.X;
  LastY = point.Y;
  Angle = CalcAngle(TextMatrix);
  double tol = HalfSpaceTolerance(TextMatrix, Stack.SpaceWidth);
  ++RecordIndex;

  // Records in the middle of the occurrence: written again without its
  // characters; the gap in front of each is part of the occurrence.
  while (m.LastRecord > RecordIndex) {
    HaveMore = FetchRecord();
    if (!HaveMore) return TLineStep{j, std::nullopt};
    ++RecordIndex;
    TextMatrix = TextRenderingMatrix();
    const TPoint origin = Transform(TextMatrix, 0.0, 0.0);
    if (GapDistance(origin) > tol && CursorChar() == kSpace && !IsLetterGap(StackRecord, -1)) {
      ++Cursor;
    }
    RemoveWholeRecord();
    RebasePen();
    ReEmitRecord(PenMatrix);
    tol = HalfSpaceTolerance(TextMatrix, Stack.SpaceWidth);
    point = EndPoint(TextMatrix);
    LastX = point.X;
    LastY = point.Y;
  }

  TPDFMatrix R = TextMatrix;
  const bool referenceInvertible = Invert(R);
  Angle = CalcAngle(TextMatrix);
  int32_t prevAngle = Angle;

  // The rest of the line follows the new text.
  while (HaveMore && RecordIndex < nextStart) {
    const bool prevInWord = EndsInWord(*Cur);
    const double prevEm = EmOf(TextRenderingMatrix());
    HaveMore = FetchRecord();
    if (!HaveMore) return TLineStep{j, std::nullopt};
    ++RecordIndex;
    const TPoint origin = GetTextPos(TextMatrix);
    const TLineDelta delta = LineDeltaTo(R, TextMatrix, origin);
    const bool measurable = referenceInvertible && !IsSingular(TextMatrix);
    if (!measurable || RelationToLine(Angle == prevAngle, Angle, delta, tol, prevInWord, prevEm,
                                      StartsInWord(*Cur)) == TLineRelation::NewLine) {
      next.reset();
      break;
    }
    RemoveWholeRecord();
    ApplyGap(PenMatrix, delta.dx, tol);
    RebasePen(origin.Y - LastY);
    ReEmitRecord(PenMatrix);
    prevAngle = Angle;
    tol = HalfSpaceTolerance(TextMatrix, Stack.SpaceWidth);
    point = EndPoint(TextMatrix);
    LastX = point.X;
    LastY = point.Y;
  }

  if (!next || next->NewLine) return TLineStep{j, std::nullopt};

  // The next occurrence lies on this line: its record joins the pen.
  HaveMore = FetchRecord();
  if (!HaveMore) return TLineStep{j, std::nullopt};
  const TPoint origin = GetTextPos(TextMatrix);
  const double dx = GapDistance(origin);
  if (next->FirstKerning >= 0) ApplyGap(PenMatrix, dx, tol);
  CutAlongLine(origin.Y - LastY);
  return TLineStep{j, next};
}

int32_t CPDFEditText::SkipMatched(const TPDFKerning& piece, int32_t from) {
  const int32_t length = PieceLengthOf(piece);
  int32_t skipped = 0;
  while (from + skipped < length && Cursor < CurrentText.size() &&
         CharMatches(piece.Text[from + skipped], CursorChar())) {
    ++Cursor;
    ++skipped;
  }
  return skipped;
}

void CPDFEditText::ApplyAdvance(TPDFMatrix& M, int32_t k) {
  const TPDFKerning& piece = Piece(k);
  if (IsWordGap(StackRecord, k) && CursorChar() == kSpace) {
    ++Cursor;
    return;
  }
  // Kerning between two characters of the replaced text went with those characters; applied
  // after the new value it would shift the rest of the line.
  if (InsideOccurrence()) return;
  Translate(M, -static_cast<double>(piece.Advance));
}

void CPDFEditText::ApplyGap(TPDFMatrix& M, double dx, double tol) {
  if (dx > tol && CursorChar() == kSpace && !IsLetterGap(StackRecord, -1)) {
    ++Cursor;
    return;
  }
  if (InsideOccurrence()) return;
  // dx is measured on the page; the pen moves in its own text space, which a scaled CTM or a
  // size carried by the text matrix (cairo's 1 Tf) makes larger or smaller than the page's.
  const double unit = std::hypot(M.a, M.b);
  Translate(M, unit > 0 && std::isfinite(unit) ? dx / unit : dx);
}

bool CPDFEditText::InsideOccurrence() const { return CursorChar() != 0; }

double CPDFEditText::PageUnitsPerTextUnit() const {
  const TPDFMatrix M = TextRenderingMatrix();
  const double unit = std::hypot(M.a, M.b);
  return unit > 0 && std::isfinite(unit) ? unit : 1.0;
}

namespace {

bool IsCombiningMark(char16_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

// Length of the character at `at` with the marks that combine with it (a surrogate pair is one).
size_t ClusterLength(std::u16string_view text, size_t at) {
  size_t end = at + (utf16::IsPairAt(text, at) ? 2 : 1);
  while (end < text.size() && IsCombiningMark(text[end])) ++end;
  return end - at;
}

}  // namespace

void CPDFEditText::WriteNewText(const TTextMatch& o, TPDFMatrix& M) {
  const double start = Transform(M, 0.0, 0.0).X;
  Span.Values.emplace_back(start, start);
  TailGlyphsSoFar = 0.0;
  WritingValue = true;
  WriteValue(o, M);
  WritingValue = false;
  Span.Values.back().second = Transform(M, 0.0, 0.0).X;
}

void CPDFEditText::WriteValue(const TTextMatch& o, TPDFMatrix& M) {
  if (CurrentValue.empty()) return;
  // The producer's kerning and letter spacing inside the tag, spread evenly over the gaps
  // between the value's characters: a letter-spaced tag gives a letter-spaced value, and a
  // value written back as its tag takes the tag's width again.
  constexpr double kNegligibleSpacingInEm = 0.002;
  const double em = EmOf(TextRenderingMatrix());
  const size_t searchLength = CurrentText.size();
  const double perGap = searchLength > 1 ? o.InnerShift / static_cast<double>(searchLength - 1) : 0;
  const std::u16string_view text(CurrentValue);
  const bool spaced = std::isfinite(perGap) && em > 0 &&
                      std::fabs(perGap) >= kNegligibleSpacingInEm * em &&
                      ClusterLength(text, 0) < text.size();
  if (!spaced) {
    WriteText(M, reinterpret_cast<const PDF_WCHAR*>(text.data()),
              static_cast<int32_t>(text.size()));
    return;
  }
  const double unit = std::hypot(M.a, M.b);
  const double step = unit > 0 && std::isfinite(unit) ? perGap / unit : perGap;
  // Measured whole first, the value is written in one font, the one its whole text takes, though
  // a character at a time: a word split between the document's subset and a system face reads
  // back as loose letters.
  if (DryRun) {
    // Measured a part at a time, the parts would each take the font they alone take, not the
    // whole value's that the writing gives them: the dry run measures the value whole, with
    // the steps between its characters after it.
    size_t gaps = 0;
    for (size_t at = ClusterLength(text, 0); at < text.size(); at += ClusterLength(text, at)) {
      ++gaps;
    }
    WriteText(M, reinterpret_cast<const PDF_WCHAR*>(text.data()),
              static_cast<int32_t>(text.size()));
    Translate(M, step * static_cast<double>(gaps));
    NoteSpanReach(M, reinterpret_cast<const PDF_WCHAR*>(text.data()),
                  static_cast<int32_t>(text.size()));
    return;
  }
  MeasureText(reinterpret_cast<const PDF_WCHAR*>(text.data()), static_cast<int32_t>(text.size()));
  for (size_t at = 0; at < text.size();) {
    const size_t length = ClusterLength(text, at);
    if (at > 0) Translate(M, step);
    WriteText(M, reinterpret_cast<const PDF_WCHAR*>(text.data() + at),
              static_cast<int32_t>(length));
    at += length;
  }
}

void CPDFEditText::ReEmitRecord(TPDFMatrix& M) {
  TPDFMatrix stood = TextRenderingMatrix();
  for (int32_t k = 0; k < PieceCount(); ++k) {
    const TPDFKerning& piece = Piece(k);
    Translate(stood, -static_cast<double>(piece.Advance));
    ApplyAdvanceOrEndLine(M, k, stood);
    const int32_t skipped = SkipMatched(piece, 0);
    const int32_t length = PieceLengthOf(piece);
    if (skipped < length) WriteStandingText(M, stood, piece, skipped, length);
    Translate(stood, static_cast<double>(piece.Width));
  }
}

double CPDFEditText::LineEndingGap() const {
  // The line test's bound in the record's text space, where half a space is the tolerance.
  return std::max(kMaxWordGapInTolerances / 2 * static_cast<double>(Cur->SpaceWidth),
                  kMaxWordGapInEm * std::fabs(Cur->FontSize));
}

void CPDFEditText::ApplyAdvanceOrEndLine(TPDFMatrix& M, int32_t k, const TPDFMatrix& stood) {
  // A gap wider than a word space inside a record (the columns of a table set in one TJ) ends
  // the line: what follows stays where it stood.
  if (!InsideOccurrence() && -static_cast<double>(Piece(k).Advance) > LineEndingGap()) {
    M = stood;
    EndMovingText(M);
    return;
  }
  ApplyAdvance(M, k);
}

void CPDFEditText::WriteStandingText(TPDFMatrix& M, const TPDFMatrix& stood,
                                     const TPDFKerning& piece, int32_t from, int32_t to) {
  // A run of spaces wider than a word space (groff's three-part titles) ends the line likewise:
  // the characters after it go back to where they stood, which the piece's own font measures.
  const double bound = LineEndingGap();
  int32_t at = from;
  while (at < to) {
    if (!IsSpaceCharacter(piece.Text[at])) {
      ++at;
      continue;
    }
    int32_t runEnd = at;
    while (runEnd < to && IsSpaceCharacter(piece.Text[runEnd])) ++runEnd;
    if (runEnd - at >= 2 && MeasureText(piece.Text + at, runEnd - at) > bound) {
      WriteText(M, piece.Text + from, runEnd - from);
      M = stood;
      Translate(M, MeasureText(piece.Text, runEnd));
      EndMovingText(M);
      from = runEnd;
    }
    at = runEnd;
  }
  if (from < to) WriteText(M, piece.Text + from, to - from);
}

double CPDFEditText::MeasureText(const PDF_WCHAR* chars, int32_t count) {
  SelectFont();
  PDF.ChangeFontSize(Cur->FontSize);
  const double width = PDF.GetTextWidthEx(chars, count);
  return std::isfinite(width) ? width : 0.0;
}

// ---------------------------------------------------------------------------
// Output and fonts

void CPDFEditText::WriteText(TPDFMatrix& M, const PDF_WCHAR* chars, int32_t count) {
  SelectFont();
  if (!DryRun) {
    PDF.SetFillColorSpace(Stack.FillColorSpace);
    PDF.SetFillColor(Stack.FillColor);
    PDF.SetStrokeColorSpace(Stack.StrokeColorSpace);
    PDF.SetStrokeColor(Stack.StrokeColor);
    PDF.SetTextDrawMode(static_cast<int8_t>(Stack.DrawMode));
  }
  PDF.ChangeFontSize(Stack.FontSize);
  if (!DryRun) {
    const TPDFMatrix placed = Placed(M);
    PDF.WriteTextMatrixEx(&placed, chars, count);
  }
  const double measured = PDF.GetTextWidthEx(chars, count);
  // A width that is not a number would poison every later position.
  const double width = std::isfinite(measured) ? measured : 0.0;
  const TPDFMatrix start = M;
  Translate(M, width);
  if (!WritingValue && !Span.Values.empty()) {
    // On the page, along x, as the places of the line's values are.
    const double along = Transform(M, 0.0, 0.0).X - Transform(start, 0.0, 0.0).X;
    if (std::isfinite(along)) TailGlyphsSoFar += along;
  }
  const TPoint end = Transform(Placed(M), 0.0, 0.0);
  NoteLineReach(end);
  if (DryRun) {
    NoteStandingText(start, chars, count);
    NoteSpanReach(M, chars, count);
  }
}

void CPDFEditText::NoteStandingText(const TPDFMatrix& start, const PDF_WCHAR* chars,
                                    int32_t count) {
  if (SpansBeforeStandingText.empty()) return;
  int32_t blank = 0;
  while (blank < count && IsSpaceCharacter(chars[blank])) ++blank;
  if (blank == count) return;
  // The text standing past a gap starts where its first inked character does: spaces after the
  // gap (or before it, kept with the moving part) hide nothing a line may grow over.
  TPDFMatrix inked = start;
  if (blank > 0) {
    const double width = PDF.GetTextWidthEx(chars, blank);
    Translate(inked, std::isfinite(width) ? width : 0.0);
  }
  const double x = Transform(inked, 0.0, 0.0).X;
  if (std::isfinite(x)) {
    for (const size_t span : SpansBeforeStandingText) LineSpans[span].StandingLimit = x;
  }
  SpansBeforeStandingText.clear();
}

void CPDFEditText::NoteSpanReach(const TPDFMatrix& end, const PDF_WCHAR* chars, int32_t count) {
  if (Span.Values.empty() || std::isfinite(Span.StandingLimit)) return;
  // Spaces at the end of the text ink nothing: running over the next column, they hide nothing.
  int32_t inked = count;
  while (inked > 0 && IsSpaceCharacter(chars[inked - 1])) --inked;
  if (inked == 0) return;
  const auto widthOf = [&](int32_t from, int32_t length) {
    const double width = PDF.GetTextWidthEx(chars + from, length);
    return std::isfinite(width) ? width : 0.0;
  };
  TPDFMatrix inkEnd = end;
  if (inked < count) Translate(inkEnd, -widthOf(inked, count - inked));
  const double x = Transform(inkEnd, 0.0, 0.0).X;
  if (!std::isfinite(x) || !(x > Span.Reach)) return;
  Span.Reach = x;
  // The spaces after the reach are not part of it.
  Span.TailGlyphs = WritingValue ? 0.0 : TailGlyphsSoFar - (Transform(end, 0.0, 0.0).X - x);
  // Where its last character starts: past the page's edge, a character is lost.
  const std::u16string_view text(reinterpret_cast<const char16_t*>(chars),
                                 static_cast<size_t>(inked));
  const int32_t last = inked >= 2 && utf16::IsPairAt(text, static_cast<size_t>(inked - 2)) ? 2 : 1;
  Translate(inkEnd, -widthOf(inked - last, last));
  Span.ReachLastStart = Transform(inkEnd, 0.0, 0.0).X;
}

TPDFMatrix CPDFEditText::Placed(const TPDFMatrix& M) const {
  if (Narrowing.FirstValue == 0) return M;
  const double x = Transform(M, 0.0, 0.0).X;
  const TNarrowedPlace place =
      NarrowedPlaceOf(Narrowing, Span.Values, WritingValue, x, TailGlyphsSoFar);
  return NarrowedAt(M, x, place.At, place.Factor);
}

void CPDFEditText::EndMovingText(const TPDFMatrix& stood) {
  const double x = Transform(stood, 0.0, 0.0).X;
  if (std::isfinite(x)) Span.StandingLimit = std::min(Span.StandingLimit, x);
  // What stands from here on (a right-aligned part of a title, the next cell) is narrowed as a
  // line of its own when its values would take it off the page.
  if (DryRun) {
    LineSpans.push_back(Span);
    SpansBeforeStandingText.push_back(LineSpans.size() - 1);
  }
  TLineSpan standing;
  standing.Handle = Span.Handle;
  standing.FirstRecord = standing.LastRecord = StackRecord;
  standing.Level = Span.Level;
  Span = standing;
  TailGlyphsSoFar = 0.0;
  ++LineNumber;
  Narrowing =
      !DryRun && LineNumber < LineNarrowing.size() ? LineNarrowing[LineNumber] : TNarrowing{};
}

void CPDFEditText::BeginLine() {
  const TPDFMatrix trm = TextRenderingMatrix();
  const double length = std::hypot(trm.a, trm.b);
  LineDirection = length > 0 && std::isfinite(length) ? TPoint{trm.a / length, trm.b / length}
                                                      : TPoint{1.0, 0.0};
  LineWritten = false;
  Span = TLineSpan{};
  TailGlyphsSoFar = 0.0;
  SpansBeforeStandingText.clear();
  Span.Level = RecordExtentOf(trm, EndPoint(trm), EmOf(trm), Cur->VisibleBox).Level;
  Narrowing =
      !DryRun && LineNumber < LineNarrowing.size() ? LineNarrowing[LineNumber] : TNarrowing{};
}

void CPDFEditText::NoteLineReach(TPoint point) {
  const double along = point.X * LineDirection.X + point.Y * LineDirection.Y;
  if (!std::isfinite(along)) return;
  if (!LineWritten || along > FarthestAlong) {
    FarthestAlong = along;
    FarthestPoint = point;
  }
  LineWritten = true;
}

void CPDFEditText::SelectFont() {
  if (LastFont && *LastFont == Stack.Font) return;
  TPDFFontInfo info{};
  if (!PDF.GetFont(Stack.Font, &info)) RaiseOutOfMemory();

  int32_t style = 0;
  if (info.ItalicAngle != 0.0f || (info.Flags & PDF_FF_ITALIC) != 0) style |= kStyleItalic;
  if (info.FontType == PDF_FT_TYPE1 && (info.Flags & PDF_FF_FORCE_BOLD) != 0) style |= kStyleBold;

  const std::string_view name = info.FontName != nullptr ? info.FontName : "Arial";
  const std::string family = ParseFontName(name, style);
  if (PDF.SetFontEx(family, style, kFontOpenSize, true, kFontCodePage) < 0) {
    const char* fallback = (info.Flags & PDF_FF_FIXED_PITCH) != 0 ? "Courier New" : "Arial";
    if (PDF.SetFont(fallback, style, kFontOpenSize, true, static_cast<int8_t>(kFontCodePage)) < 0) {
      RaiseLibraryFailure();
    }
  }
  LastFont = Stack.Font;
}

std::string CPDFEditText::ParseFontName(std::string_view name, int32_t& flags) {
  if (name.size() > kSubsetPrefixLength && name[kSubsetPrefixLength - 1] == '+') {
    name.remove_prefix(kSubsetPrefixLength);
  }
  std::string_view family = name;
  const size_t comma = name.find(',');
  if (comma != std::string_view::npos) {
    const std::string_view style = name.substr(comma + 1);
    if (style == "BoldItalic") {
      flags = kStyleBoldItalic;
    } else if (style == "Italic") {
      flags |= kStyleItalic;
    } else if (style == "Bold") {
      flags |= kStyleBold;
    }
    family = name.substr(0, comma);
  }
  return std::string(family.substr(0, kMaxFamilyLength));
}
