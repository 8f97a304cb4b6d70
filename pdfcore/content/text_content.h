// One content open for editing: its bytes, the pass of the interpreter over them, the text
// removals waiting to be stored and the operators to add after it.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/color_table.h"
#include "base/errors.h"
#include "base/text_state.h"
#include "content/colors.h"
#include "content/content_cache.h"
#include "content/interpreter.h"
#include "content/originals.h"
#include "content/state.h"
#include "fonts/font_cache.h"

namespace pdfcore::content {

class TextContent;

// One piece of a text record: the characters between two TJ adjustments.
struct TextPiece {
  double advance = 0;        // shift before the piece, in text space; text moves by -advance
  std::u16string_view text;  // UTF-16 code units of the piece
  double width = 0;          // advance of the piece's characters in text space
};

// What one text-showing operator shows, as the content delivers it. Its pieces and their text
// stay valid until the content delivers the next record or restarts.
struct TextRecord {
  Matrix ctm;  // current transformation matrix
  Matrix tm;   // text matrix, text rise folded in; font size not included
  double fontSize = 0;
  int32_t drawMode = 0;                  // text render mode, 0..7
  int32_t fillColorSpace = kDeviceGray;  // colour tokens of the document's ColorTable
  uint32_t fillColor = 0;
  int32_t strokeColorSpace = kDeviceGray;
  uint32_t strokeColor = 0;
  bool hasText = false;
  std::span<const TextPiece> pieces;
  double textWidth = 0;  // advance of the whole record in text space
  PdfFont* font = nullptr;
  double spaceWidth = 0;          // width of a space of the font in text space
  TextContent* source = nullptr;  // the content that delivered it
  // What a viewer shows of the page it stands on (llx, lly, urx, ury); none for a form's text.
  std::optional<std::array<double, 4>> visibleBox;
};

// One content open for editing (a page or a form XObject): delivers its text records in content
// order, removes text from them, places text written for them and stores the edited content.
class TextContent {
 public:
  // owner: a page dictionary or a form XObject stream of `pdf`. `cache`, when given, is the
  // document's, shared by every content of it: passes over content read before are replayed
  // from it, so reopening unchanged content costs no new reading.
  TextContent(QPDF& pdf, QPDFObjectHandle owner, FontSource& fonts, ColorTable& colors,
              ErrorSink& errors, ContentCache* cache = nullptr);
  // The same with the fonts of the document's font cache (see CachedFonts).
  TextContent(QPDF& pdf, QPDFObjectHandle owner, FontCache& fonts, ColorTable& colors,
              ErrorSink& errors, ContentCache* cache = nullptr);
  TextContent(const TextContent&) = delete;
  TextContent& operator=(const TextContent&) = delete;

  // pdfInitStack: parsing restarts before the first text record; the record is reset
  // (identity matrices, no text). False on failure (reported to the error sink).
  bool Restart(TextRecord& record);

  // pdfGetPageText: fills `record` with the next text-showing operator. False: no more.
  bool Next(TextRecord& record);

  // pdfReplacePageTextA with an empty text: removes the text of `record`, the record this
  // content delivered last, from piece `fromPiece` on when that is above 0, else whole,
  // leaving every later glyph where it was.
  bool RemoveText(const TextRecord& record, int32_t fromPiece = 0);

  // The text state of the record delivered last by Next().
  const TextStateSnapshot& LastTextState() const { return lastState_; }

  // Text added to this content (by the text output); written after the original content,
  // which is wrapped in q/Q so the additions start from the initial graphics state.
  void AppendOperators(const std::string& operators);

  // Text written in the place of the record delivered last (which the engine has just removed
  // or cut): it goes into the content right after that record's operator, so a later pass meets
  // it where it shows. Consecutive strings of one style along one baseline become one TJ.
  // Text that can't go there (no record, a singular transformation) is appended instead.
  void PlaceText(const PlacedText& text);

  // pdfFlushPageContent: stores the edited content; unchanged content is not rewritten.
  bool Flush();

  // Why a stream of the content could not be decoded (damaged data, not mere size); empty when
  // every stream decoded.
  const std::string& Undecodable() const { return undecodable_; }

  // The form XObjects this content draws with Do, in order of first use, each once.
  std::vector<QPDFObjectHandle> UsedTemplates();

  // The page dictionary or form XObject; new resources (fonts, colour spaces) go into its
  // /Resources.
  QPDFObjectHandle Owner() const { return owner_; }

  // The font dictionaries of this content's resources found for fonts so far, by font: text
  // written in a record's font looks its dictionary up for every string. Resources only gain
  // entries while the content is open, so an entry found stays right.
  std::map<const PdfFont*, QPDFObjectHandle>& FoundFontDictionaries() { return fontDictionaries_; }

  // The content as it would be stored now (edits applied, additions not). A record rewritten for
  // the first time keeps its original around what is written in its place; where an edit wrote
  // back exactly what a kept original showed, the original comes back instead.
  std::string EditedContent();

 private:
  struct Edit {
    size_t begin;
    size_t end;
    std::string replacement;
    // The same without the shift that keeps later glyphs in place: used when text is written
    // in the record's place, which puts the pen back where the record left it.
    std::string bareReplacement;
    size_t operatorEnd;
    size_t recordBegin;    // the record's first operand
    std::string original;  // the record's operator as it stood
  };

  // Strings of one style written one after the other along one baseline: one TJ.
  struct PlacedRun {
    PlacedText style;  // of its first string; `matrix` is where the run starts
    Matrix end;        // where the glyph after the run would go, in the record's space
    std::string array;
  };

  // Text written in the place of one record, right after its operator. It is wrapped so that
  // the content after it finds the graphics state and text position it found before.
  struct Insertion {
    size_t at = 0;  // the end of the record's operator
    bool inTextObject = false;
    Matrix lineMatrix;
    double lineOffset = 0;
    GraphicsState state;  // the record's: what the written text starts from
    std::vector<PlacedRun> runs;
  };

  // Counts what is reported on behalf of this content: a content that reported anything is
  // never replayed, so every opening reports its problems as the first one did.
  class CountingSink final : public ErrorSink {
   public:
    explicit CountingSink(ErrorSink& target) : target_(target) {}
    void Report(int32_t code, const std::string& message, int32_t type) override {
      ++count_;
      target_.Report(code, message, type);
    }
    size_t Count() const { return count_; }

   private:
    ErrorSink& target_;
    size_t count_ = 0;
  };

  TextContent(QPDF& pdf, QPDFObjectHandle owner, std::unique_ptr<FontSource> ownFonts,
              FontSource* fonts, ColorTable& colors, ErrorSink& errors, ContentCache* cache);

  bool LoadContent();
  // Appends the decoded data of one stream of the content; false (with the reason) when it is
  // damaged or past the size limit.
  bool ReadStream(QPDFObjectHandle stream, std::string& error);
  // The next record of the pass under way (replayed or interpreted); null at its end.
  const TextShow* NextShow();
  const TextShow* Interpret();
  // A pass read all of `data_`: what it learnt is kept for this content and, when it was clean,
  // for the document.
  void PassCompleted();
  void EndPass();
  bool Reusable() const;
  ContentCache::Key CacheKey() const;
  void ResetRecord(TextRecord& record);
  void FillRecord(const TextShow& show, TextRecord& record);
  std::string Removal(const TextShow& show, size_t fromPiece, bool keepPlace, size_t& begin,
                      size_t& end) const;
  // Adds `text` to the insertion of the record delivered last; false when it can't go there.
  bool PlaceAfterRecord(const PlacedText& text);
  void CoverInFormBox(const PlacedText& text);
  void WidenFormBox();
  static std::string InsertionOperators(const Insertion& insertion);
  // `edited` with every run of kept originals whose text is shown again as it was, where it was,
  // put back as it was.
  std::string RestoreOriginals(const std::string& edited);
  // What the text operators within each of `places` of `data` show; with `textBefore`, which
  // places have text shown between them and the place before.
  std::vector<ShownText> ShownIn(const std::string& data,
                                 const std::vector<std::pair<size_t, size_t>>& places,
                                 std::vector<bool>* textBefore);
  std::string WrapWithAdditions(const std::string& edited);
  // WrapWithAdditions() when a clean pass over the content is known: removals change neither
  // its q/Q nor its BT/ET, so what it leaves open is known without reading it again.
  std::string WrapKnown(const std::string& edited) const;
  bool Store(const std::string& data);
  std::unique_ptr<Interpreter> NewInterpreter(std::string_view data, Interpreter::Hooks hooks);

  QPDF& pdf_;
  QPDFObjectHandle owner_;
  QPDFObjectHandle resources_;
  std::unique_ptr<FontSource> ownFonts_;  // the fonts, when this content made their source
  FontSource& fonts_;
  CountingSink errors_;
  Reporter reporter_;
  ContentCache* cache_;
  std::string fingerprint_;  // of resources_ when the pass under way began
  ColorResolver colors_;
  bool loaded_ = false;
  bool isForm_ = false;
  std::optional<std::array<double, 4>> visibleBox_;  // of the page
  bool damaged_ = false;  // a stream could not be decoded: never overwrite it
  std::string undecodable_;
  std::map<const PdfFont*, QPDFObjectHandle> fontDictionaries_;

  std::string data_;                                // the content the pass runs over
  std::unique_ptr<Interpreter> interpreter_;        // the pass under way, when interpreted
  std::optional<std::vector<TextShow>> recording_;  // its records so far, kept when complete
  std::vector<QPDFObjectHandle> passForms_;         // the forms it drew so far, each once
  std::set<QPDFObjGen> passFormIds_;
  size_t recordingBytes_ = 0;
  std::shared_ptr<const ReadPass> replay_;  // the pass under way, when replayed
  std::shared_ptr<const ReadPass> known_;   // a complete, clean pass over data_, if any
  size_t replayAt_ = 0;
  TextShow interpreted_;     // the record read last when it is not being recorded
  std::vector<Edit> edits_;  // removals, in content order
  std::vector<Insertion> insertions_;
  // Where text written into a form reaches, in the form's space: its /BBox is widened to hold
  // it, or a longer value would be clipped.
  std::optional<std::array<double, 4>> writtenBox_;
  long lastInsertion_ = -1;  // index in insertions_ of the one for the record delivered last
  std::string appended_;
  std::optional<std::vector<QPDFObjectHandle>> usedTemplates_;  // until the content is stored
  bool changed_ = false;  // edits were folded into data_ but not stored

  // The record delivered last, and the pieces the record points to.
  const TextShow* last_ = nullptr;  // in interpreted_, recording_ or replay_; null: none
  long lastEdit_ = -1;              // index in edits_ of the removal made on the last record
  size_t lastEditFrom_ = 0;
  std::vector<TextPiece> pieces_;
  TextStateSnapshot lastState_;
};

}  // namespace pdfcore::content
