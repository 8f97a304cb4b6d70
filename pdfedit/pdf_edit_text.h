// CPDFEditText: finds a text in the page open for editing and in the
// templates it uses, and replaces every occurrence, writing the new text in
// the style and place of the old one and laying the rest of its line out again.
//
// The engine works through a TPDF it does not own; the caller keeps the
// binding alive for the engine's whole life. Failures are raised as
// std::runtime_error: "The search text cannot be an empty string!",
// "Out of memory!", or "-1" for any failed library operation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "TPDF.h"
#include "dynapdf_abi.h"
#include "line_fit.h"
#include "lists.h"
#include "text_geometry.h"

class CPDFEditText {
 public:
  explicit CPDFEditText(TPDF& pdf);
  virtual ~CPDFEditText() = default;
  CPDFEditText(const CPDFEditText&) = delete;
  CPDFEditText& operator=(const CPDFEditText&) = delete;

  // Finds every occurrence of searchText on the open page and in the templates
  // not searched before by this engine; returns the number found.
  int32_t FindAll(const std::u16string& searchText);

  // Replaces the occurrences of the last FindAll with newText (may be empty).
  // Must run on the same open page before anything else changes its content.
  void ReplaceAll(const std::u16string& newText);

  // Finds the occurrences of several texts in one reading of the page and its templates, so
  // that a line holding several of them is rewritten once, whatever the order of the texts.
  // Where occurrences of two texts overlap, the one that ends first is taken (of two that end
  // together, the longer). A text given twice is searched once. Returns the number found.
  int32_t FindAllOf(const std::vector<std::u16string>& searchTexts);

  // Replaces each occurrence found by the last FindAllOf with the new text given at the place
  // of its search text (for a text given twice, the first). A text whose new text is itself
  // is left exactly as it stands.
  void ReplaceAllOf(const std::vector<std::u16string>& newTexts);

  // Family name of a PDF font name: drops a subset prefix ("ABCDEF+") and a
  // style suffix after a comma ("Bold", "Italic", "BoldItalic"), which adds
  // to flags (1 italic, 2 bold); at most 64 characters.
  static std::string ParseFontName(std::string_view name, int32_t& flags);

  // Sees every text record a search reads, in content order: the content (-1 for the page,
  // else the template handle), the record's index in it (as in TTextMatch), and the record.
  // Lets a caller measure the content without reading it a second time.
  using TRecordSink = std::function<void(int32_t handle, int32_t index, const TPDFStack& record)>;
  void SetRecordSink(TRecordSink sink) { RecordSink = std::move(sink); }

  // Sees where each line a replacement laid out again now ends: the content, the record in which
  // the line's first replaced occurrence begins, and the farthest point along the line that the
  // text written for it reaches.
  using TLineEndSink = std::function<void(int32_t handle, int32_t firstRecord, TPoint end)>;
  void SetLineEndSink(TLineEndSink sink) { LineEndSink = std::move(sink); }

  const CRecordList& GetMatches() const { return Matches; }
  const CIntList& GetTemplates() const { return Templates; }
  int32_t GetSearchCapacity() const { return SearchCapacity; }

 private:
  // Where one rewriting of a line goes on: the next entry index and, when the
  // next occurrence lies on the same line, that occurrence.
  struct TLineStep {
    int32_t Next = 0;
    std::optional<TTextMatch> Continue;
  };

  // One text of a search, with the occurrence of it being matched now.
  struct TPattern {
    std::u16string Text;
    size_t Cursor = 0;  // next character to match
    int32_t StartRecord = -1;
    int32_t StartKerning = -1;  // -1: none, or the occurrence began at the gap before the record
    int32_t StartChar = -1;     // -1: none, or the occurrence began at a gap
    // Spacing between the characters of the occurrence being matched (page units).
    double InnerShift = 0.0;
    int32_t Found = 0;   // occurrences found by this search
    bool InScan = true;  // looked for in the content being read
    char16_t Char() const { return Text[Cursor]; }
    bool AtStart() const { return Cursor == 0; }
  };

  // A record of the line being searched, copied with its pieces: a line is matched once it is
  // whole, so that its letter spacing can be told from its word spaces.
  struct TLineRecord {
    TPDFStack Fields{};  // Kerning points into LinePieces once the line is matched
    size_t FirstPiece = 0;
    int32_t Index = 0;
    TLineRelation Relation = TLineRelation::NewLine;  // to the record before it
    double Dx = 0.0;                                  // gap from the record before it, on the page
  };

  // Search.
  void StorePatterns(const std::vector<std::u16string>& searchTexts);
  void ParseText();
  void BufferRecord(int32_t index, TLineRelation relation, double dx);
  void MatchLine();
  // Marks the records of the line just matched that hold a run of spaces wider than a word space.
  void NoteSpaceRuns();
  // Finds the gaps of the buffered line that are letter spacing and keeps them for the content.
  void MarkLetterSpacing();
  bool LineMayBeLetterSpaced() const;
  static uint64_t LetterGapKey(int32_t record, int32_t piece);
  // Whether the gap before piece `piece` of record `record` of the content being read (-1: the
  // gap before the record) is letter spacing rather than a word space.
  bool IsLetterGap(int32_t record, int32_t piece) const;
  // Whether the advance of piece k of the current record is a word space.
  bool IsWordGap(int32_t record, int32_t k) const;
  void ParseTemplates();
  void MatchText();
  void AddCompletedMatch();
  void ConsumeSearchChar(TPattern& p, int32_t kerning, int32_t charIndex);
  void ConsumeWordSpace(int32_t kerning);
  void Abandon(TPattern& p);
  void AbandonAll();
  // Hands record `index` of the content being searched, now in Stack, to the record sink.
  void PassToSink(int32_t index) const;

  // Replacement.
  void Replace();
  // Rewrites every line with occurrences to replace; a dry run only measures them.
  void RewriteLines();
  // Whether a line may grow towards text standing further along it, so that the dry run is needed.
  bool MayNeedNarrowing() const;
  // How each line the dry run measured is narrowed.
  void PlanNarrowing();
  // Notes where record `index` of the content being searched stands.
  void NoteExtent(int32_t index);
  // Notes how the record just noted stands to the line before it, and any column gap inside it.
  void NoteLineStructure(int32_t index, TLineRelation relation);
  // The occurrences to rewrite, in content order: those whose text changes.
  void PlanReplacements();
  // Makes o's search text and new text the ones being consumed and written.
  void StartOccurrence(const TTextMatch& o);
  int32_t WorkCount() const { return static_cast<int32_t>(Work.size()); }
  const TTextMatch& WorkAt(int32_t i) const { return Work[static_cast<size_t>(i)]; }
  void CutTopLevel(const TTextMatch& m);
  // Steps the content to its next record; StackRecord follows.
  bool FetchRecord();
  // rise: the record's height above the end of the text before it, on the page.
  void CutAlongLine(double rise);
  int32_t RewriteRecord(int32_t i, TTextMatch m, bool alongLine);
  int32_t RewritePass(int32_t i, const TTextMatch& m, bool alongLine, TTextMatch& last);
  TLineStep FinishMatch(int32_t j, const TTextMatch& m);
  void WriteReplacement(const TTextMatch& o, TPDFMatrix& M, const TPDFKerning& piece, int32_t& q);
  int32_t SkipMatched(const TPDFKerning& piece, int32_t from);
  void ApplyAdvance(TPDFMatrix& M, int32_t k);
  void ApplyGap(TPDFMatrix& M, double dx, double tol);
  // True while the characters of an occurrence are being dropped (its rest lies ahead).
  bool InsideOccurrence() const;
  // Page distance of one text space unit of the record now in Stack.
  double PageUnitsPerTextUnit() const;
  // Writes the record now in Stack again from M, piece by piece, without the characters of an
  // occurrence being consumed.
  void ReEmitRecord(TPDFMatrix& M);
  // A gap wider than this, in the current record's text space, is no word space: it ends a line.
  double LineEndingGap() const;
  // Applies piece k's advance to M, or, where the advance ends the line, puts M back where the
  // piece stood (`stood`, its first glyph's place before the rewriting).
  void ApplyAdvanceOrEndLine(TPDFMatrix& M, int32_t k, const TPDFMatrix& stood);
  // Writes characters [from, to) of a piece whose first glyph stood at `stood`, from M.
  void WriteStandingText(TPDFMatrix& M, const TPDFMatrix& stood, const TPDFKerning& piece,
                         int32_t from, int32_t to);
  // Width of the characters in the current record's font and size.
  double MeasureText(const PDF_WCHAR* chars, int32_t count);
  // The new text of an occurrence, with the occurrence's own spacing between its characters.
  void WriteNewText(const TTextMatch& o, TPDFMatrix& M);
  void WriteValue(const TTextMatch& o, TPDFMatrix& M);
  void RemoveWholeRecord();
  // Gives the pen the direction and scale of the record now in Stack, at the pen's place.
  void RebasePen(double rise = 0.0);

  // Output.
  void WriteText(TPDFMatrix& M, const PDF_WCHAR* chars, int32_t count);
  // Starts following how far the line of the record now in Stack is written.
  void BeginLine();
  void NoteLineReach(TPoint point);
  // In the dry run, how far the line's moving text now reaches, `end` being where the text just
  // written ends.
  void NoteSpanReach(const TPDFMatrix& end, const PDF_WCHAR* chars, int32_t count);
  // In the dry run, where the text standing after the last gap starts, once it is written.
  void NoteStandingText(const TPDFMatrix& start, const PDF_WCHAR* chars, int32_t count);
  // The line's text from here on stays where it stood; it starts at `stood`.
  void EndMovingText(const TPDFMatrix& stood);
  // Where the text written from M stands: M itself, or narrowed with its line.
  TPDFMatrix Placed(const TPDFMatrix& M) const;
  void SelectFont();

  // Geometry of the record now in Stack.
  TPDFMatrix TextRenderingMatrix() const;
  TPoint GetTextPos(TPDFMatrix& M);
  TPoint EndPoint(const TPDFMatrix& textRendering) const;
  TLineDelta LineDeltaTo(const TPDFMatrix& R, const TPDFMatrix& M, TPoint origin) const;
  double GapDistance(TPoint origin) const;
  int32_t PieceCount() const;
  // The record's font size in device units.
  double EmOf(const TPDFMatrix& textRendering) const;
  const TPDFKerning& Piece(int32_t k) const;

  // During a replacement: the character of the occurrence's search text under the cursor;
  // 0 once it is consumed.
  char16_t CursorChar() const { return Cursor < CurrentText.size() ? CurrentText[Cursor] : 0; }
  void CursorToEnd() { Cursor = CurrentText.size(); }

  void CheckLibrary(int32_t result) const;

  int32_t Angle = 0;
  int32_t TemplHandle = 0;
  bool HaveMore = false;
  // Font made current by the last font selection; empty when none.
  std::optional<void*> LastFont;
  double LastX = 0.0;
  double LastY = 0.0;
  TPDFMatrix LineMatrix{};
  // False while LineMatrix holds a matrix that could not be inverted.
  bool LineInvertible = true;
  TPDFMatrix TextMatrix{};
  TPDFMatrix PenMatrix{};
  bool NewLine = true;
  TPDF& PDF;
  int32_t RecordIndex = 0;
  CRecordList Matches;
  // The texts of the last search, each once, and the new text of each for the replacement.
  std::vector<TPattern> Patterns;
  std::vector<std::u16string> PatternValues;
  // Pattern of each search text as given (a text given twice shares one).
  std::vector<int32_t> PatternOfText;
  // Page characters (UTF-16 units) that may begin a search text, and how many texts are part
  // way through an occurrence: while none is, a character that begins none changes nothing.
  std::vector<bool> MayBeginText;
  int32_t TextsUnderWay = 0;
  // Length of the longest search text so far.
  int32_t SearchCapacity = 0;
  // The replacement under way: its occurrences, and the search text and new text of the one
  // being consumed and written, with the cursor in that search text.
  std::vector<TTextMatch> Work;
  std::u16string_view CurrentText;
  std::u16string_view CurrentValue;
  size_t Cursor = 0;
  TPDFStack Stack{};
  // The record the geometry and piece helpers look at: the one in Stack, or during a search the
  // copy of the buffered line's record being matched.
  const TPDFStack* Cur = &Stack;
  std::vector<TLineRecord> Line;
  std::vector<TPDFKerning> LinePieces;
  std::vector<size_t> LinePieceText;  // where each piece's characters start in LineText
  std::vector<char16_t> LineText;
  // Letter spacing found by the last search, per content: the gaps that are not word spaces.
  std::map<int32_t, std::unordered_set<uint64_t>> LetterGaps;
  // Index of the record in Stack during a replacement.
  int32_t StackRecord = -1;
  CIntList Templates;
  // Each template is searched once per search text: a shared header holding several tags is
  // searched again for each of them, and once only for each.
  std::set<std::pair<int32_t, std::u16string>> SearchedTemplates;
  TRecordSink RecordSink;
  TLineEndSink LineEndSink;
  // The line being laid out again: its direction and the farthest its written text reaches.
  TPoint LineDirection{1.0, 0.0};
  double FarthestAlong = 0.0;
  TPoint FarthestPoint{};
  bool LineWritten = false;
  // A dry run of the replacement measures how far each line would reach, without changing the
  // content, so that a line whose values would push it off the page or over the next column is
  // narrowed when it is written.
  bool DryRun = false;
  TContentExtents Extents;  // of the last search
  // The list of the content being searched: set at its first record, while that content is read.
  std::vector<TRecordExtent>* NotedExtents = nullptr;
  TLineSpan Span;                         // of the line being rewritten
  std::vector<TLineSpan> LineSpans;       // per line, in rewriting order, from the dry run
  std::vector<TNarrowing> LineNarrowing;  // worked out from them
  size_t LineNumber = 0;
  TNarrowing Narrowing;          // of the line being written
  double TailGlyphsSoFar = 0.0;  // width of the glyphs written since the line's last value
  // The spans (in LineSpans) that ended at a gap since text was last inked after one.
  std::vector<size_t> SpansBeforeStandingText;
  bool WritingValue = false;
};
