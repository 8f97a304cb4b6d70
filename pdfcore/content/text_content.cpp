#include "content/text_content.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>
#include <set>
#include <stdexcept>

#include <qpdf/QPDFObjGen.hh>

#include "base/bounded_stream.h"
#include "base/deflate.h"
#include "base/inherited.h"
#include "base/number_format.h"
#include "content/cached_fonts.h"

namespace pdfcore::content {

namespace {

// Records of one pass kept for reuse, at most: a content with more is read anew at every pass.
constexpr size_t kMaxRecordingBytes = ContentCache::kMaxBytes / 2;

// Positions and sizes of written text: enough digits for any page size and scale.
std::string Num(double value) { return FormatNumber(value, kOperandDecimals); }

bool SameStyle(const PlacedText& a, const PlacedText& b) {
  return a.fontName == b.fontName && a.fontSize == b.fontSize && a.fillColor == b.fillColor &&
         a.strokeColor == b.strokeColor && a.charSpacing == b.charSpacing &&
         a.wordSpacing == b.wordSpacing && a.horizontalScale == b.horizontalScale &&
         a.renderMode == b.renderMode;
}

bool Close(double x, double y) { return std::fabs(x - y) <= 1e-9 * (1 + std::fabs(x)); }

// The TJ number that takes a run from its end to `start`, when `start` lies on the run's
// baseline in the same orientation and scale.
bool StepAlongBaseline(const Matrix& end, const Matrix& start, double scale, double& number) {
  if (!Close(end.a, start.a) || !Close(end.b, start.b) || !Close(end.c, start.c) ||
      !Close(end.d, start.d) || scale == 0) {
    return false;
  }
  const double det = end.a * end.d - end.b * end.c;
  if (det == 0) return false;
  const double de = start.e - end.e;
  const double df = start.f - end.f;
  const double tx = (de * end.d - df * end.c) / det;
  const double ty = (end.a * df - end.b * de) / det;
  if (!std::isfinite(tx) || std::fabs(ty) > 1e-6 * (1 + std::fabs(tx))) return false;
  number = -tx * 1000 / scale;
  return std::isfinite(number) && std::fabs(number) < 1e9;
}

std::string ApplyEdits(const std::string& data, std::vector<std::pair<size_t, size_t>> ranges,
                       const std::vector<std::string>& replacements);

}  // namespace

TextContent::TextContent(QPDF& pdf, QPDFObjectHandle owner, FontSource& fonts, ColorTable& colors,
                         ErrorSink& errors, ContentCache* cache)
    : TextContent(pdf, owner, nullptr, &fonts, colors, errors, cache) {}

TextContent::TextContent(QPDF& pdf, QPDFObjectHandle owner, FontCache& fonts, ColorTable& colors,
                         ErrorSink& errors, ContentCache* cache)
    : TextContent(pdf, owner, std::make_unique<CachedFonts>(fonts, errors), nullptr, colors, errors,
                  cache) {}

TextContent::TextContent(QPDF& pdf, QPDFObjectHandle owner, std::unique_ptr<FontSource> ownFonts,
                         FontSource* fonts, ColorTable& colors, ErrorSink& errors,
                         ContentCache* cache)
    : pdf_(pdf),
      owner_(owner),
      ownFonts_(std::move(ownFonts)),
      fonts_(ownFonts_ ? *ownFonts_ : *fonts),
      errors_(errors),
      reporter_(errors_),
      cache_(cache),
      colors_(colors, reporter_) {
  loaded_ = LoadContent();
}

bool TextContent::ReadStream(QPDFObjectHandle stream, std::string& error) {
  if (cache_ != nullptr && cache_->IsOversized(stream.getObjGen())) {
    error = TooLargeMessage();
    return false;
  }
  size_t read = data_.size();
  const StreamRead result = DecodeBounded(stream, read, &data_, error);
  if (result == StreamRead::kTooLarge && cache_ != nullptr) {
    cache_->KeepOversized(stream.getObjGen());
  }
  if (result == StreamRead::kDamaged && undecodable_.empty()) undecodable_ = error;
  return result == StreamRead::kComplete;
}

bool TextContent::LoadContent() {
  try {
    if (owner_.isStream()) {
      isForm_ = true;
      resources_ = owner_.getDict().getKey("/Resources");
      std::string error;
      if (!ReadStream(owner_, error)) {
        reporter_.Sink().Report(0, "Form content unreadable: " + error,
                                kReportWarning | kReportFile);
        damaged_ = true;
      }
      return true;
    }
    if (!owner_.isDictionary()) {
      reporter_.Sink().Report(0, "Content owner is neither a page nor a form",
                              kReportFatal | kReportValue);
      return false;
    }
    resources_ = InheritedDictionary(owner_, "/Resources");
    visibleBox_ = VisiblePageBox(owner_);
    QPDFObjectHandle contents = owner_.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream()) {
      streams.push_back(contents);
    } else if (contents.isArray()) {
      streams = contents.getArrayAsVector();
    }
    for (QPDFObjectHandle& stream : streams) {
      if (!stream.isStream()) continue;
      // Streams of one page are one content; white space keeps tokens apart at the joins.
      if (!data_.empty()) data_ += '\n';
      std::string error;
      if (!ReadStream(stream, error)) {
        reporter_.Sink().Report(0, "Page content stream unreadable: " + error,
                                kReportWarning | kReportFile);
        damaged_ = true;
      }
    }
    return true;
  } catch (const std::exception& e) {
    reporter_.Sink().Report(0, std::string("Content unreadable: ") + e.what(),
                            kReportFatal | kReportFile);
    return false;
  }
}

std::unique_ptr<Interpreter> TextContent::NewInterpreter(std::string_view data,
                                                         Interpreter::Hooks hooks) {
  return std::make_unique<Interpreter>(data, resources_, fonts_, colors_, reporter_,
                                       std::move(hooks));
}

void TextContent::ResetRecord(TextRecord& record) {
  record = TextRecord{};
  record.fillColor = colors_.ColorToken(ColorValue{});  // black
  record.strokeColor = record.fillColor;
  record.source = this;
  record.visibleBox = visibleBox_;
}

bool TextContent::Reusable() const {
  // A direct owner has no identity of its own to be remembered by.
  return cache_ != nullptr && owner_.isIndirect() && errors_.Count() == 0 &&
         !fonts_.Substituted() && !damaged_;
}

ContentCache::Key TextContent::CacheKey() const {
  return ContentCache::Key{owner_.getObjGen(), data_, fingerprint_};
}

bool TextContent::Restart(TextRecord& record) {
  pieces_.clear();
  last_ = nullptr;
  lastEdit_ = -1;
  lastInsertion_ = -1;
  EndPass();
  ResetRecord(record);
  if (!loaded_) return false;
  if (!edits_.empty() || !insertions_.empty()) {
    // Removals and text written so far become part of the content the new pass reads; they
    // are still waiting to be stored.
    data_ = EditedContent();
    edits_.clear();
    insertions_.clear();
    changed_ = true;
    known_.reset();
  }
  fingerprint_ = ResourceFingerprint(resources_);
  if (Reusable()) {
    replay_ = cache_->Pass(CacheKey());
    replayAt_ = 0;
    if (replay_) {
      known_ = replay_;
      return true;
    }
    recording_.emplace();
    recordingBytes_ = 0;
  }
  Interpreter::Hooks hooks;
  // A complete pass sees every Do as well: the template walk after it needs no scan of its own.
  hooks.formDrawn = [this](QPDFObjectHandle form) {
    if (passFormIds_.insert(form.getObjGen()).second) passForms_.push_back(form);
  };
  interpreter_ = NewInterpreter(data_, std::move(hooks));
  return true;
}

void TextContent::EndPass() {
  interpreter_.reset();
  recording_.reset();
  replay_.reset();
  passForms_.clear();
  passFormIds_.clear();
}

const TextShow* TextContent::NextShow() {
  if (replay_) {
    if (replayAt_ < replay_->records.size()) return &replay_->records[replayAt_++];
    replay_.reset();
    return nullptr;
  }
  return Interpret();
}

const TextShow* TextContent::Interpret() {
  if (!interpreter_) return nullptr;
  // While recording, the record is read straight into the recording: no copy of it.
  TextShow& show = recording_ ? recording_->emplace_back() : interpreted_;
  if (!interpreter_->NextText(show)) {
    if (recording_) recording_->pop_back();
    PassCompleted();
    EndPass();
    return nullptr;
  }
  if (!recording_) return &show;
  recordingBytes_ += RecordBytes(show);
  if (recordingBytes_ <= kMaxRecordingBytes) return &show;
  // Too much to keep: this content is read anew at every pass.
  interpreted_ = std::move(show);
  recording_.reset();
  return &interpreted_;
}

void TextContent::PassCompleted() {
  if (!usedTemplates_) usedTemplates_ = passForms_;
  // Checked again at the end: the pass itself may have reported a problem, or text written
  // meanwhile may have changed the resources it read.
  if (!Reusable() || ResourceFingerprint(resources_) != fingerprint_) return;
  cache_->KeepUsedTemplates(CacheKey(), std::move(passForms_));
  if (!recording_) return;
  auto pass = std::make_shared<ReadPass>();
  pass->records = std::move(*recording_);
  pass->openSaves = interpreter_->OpenSaves();
  pass->endsInTextObject = interpreter_->InTextObject();
  pass->endsComplete = interpreter_->CompleteEnd() >= data_.size();
  known_ = pass;
  cache_->KeepPass(CacheKey(), std::move(pass));
}

bool TextContent::Next(TextRecord& record) {
  pieces_.clear();
  last_ = nullptr;
  lastEdit_ = -1;
  lastInsertion_ = -1;
  if (const TextShow* show = NextShow()) {
    last_ = show;
    FillRecord(*show, record);
    return true;
  }
  record.hasText = false;
  record.pieces = {};
  return false;
}

void TextContent::FillRecord(const TextShow& show, TextRecord& record) {
  const GraphicsState& s = show.state;
  record.ctm = s.ctm;
  record.tm = show.textMatrix;
  record.fontSize = s.fontSize;
  record.drawMode = s.renderMode;
  record.fillColorSpace = s.fill.space;
  record.fillColor = colors_.ColorToken(s.fill);
  record.strokeColorSpace = s.stroke.space;
  record.strokeColor = colors_.ColorToken(s.stroke);
  record.hasText = true;
  pieces_.reserve(show.pieces.size());
  for (const ShownPiece& piece : show.pieces) {
    pieces_.push_back(TextPiece{piece.advance, piece.text, piece.width});
  }
  record.pieces = pieces_;
  record.textWidth = show.textWidth;
  record.font = s.font;
  record.spaceWidth = show.spaceWidth;
  record.source = this;
  record.visibleBox = visibleBox_;

  lastState_ = static_cast<const TextStateSnapshot&>(s);
}

std::string TextContent::Removal(const TextShow& show, size_t fromPiece, bool keepPlace,
                                 size_t& begin, size_t& end) const {
  double displacement = 0;
  for (size_t i = fromPiece; i < show.pieces.size(); ++i) {
    displacement += show.pieces[i].width - show.pieces[i].advance;
  }
  const double scale = show.state.fontSize * show.state.horizontalScale;
  // The removed text becomes a TJ number that moves the pen by the same amount.
  std::string shift;
  if (keepPlace && displacement != 0 && scale != 0) {
    shift = FormatNumber(-displacement * 1000 / scale, 4);
  }

  if (show.kind == ShowKind::kShowArray) {
    begin = show.pieces[fromPiece].removeFrom;
    end = show.arrayClose;
    return shift.empty() ? std::string(" ") : " " + shift + " ";
  }
  begin = show.operandsBegin;
  end = show.operatorEnd;
  std::string shown = shift.empty() ? std::string() : " [" + shift + "] TJ";
  switch (show.kind) {
    case ShowKind::kNextLineShow:
      return " T*" + shown + " ";
    case ShowKind::kSpacingNextLineShow:
      // " also sets the word and character spacing for what follows.
      return " " + show.wordSpacingText + " Tw " + show.charSpacingText + " Tc T*" + shown + " ";
    default:
      return shown + " ";
  }
}

bool TextContent::RemoveText(const TextRecord& record, int32_t fromPiece) {
  if (record.source != this || last_ == nullptr) {
    reporter_.Sink().Report(0, "No text record to remove", kReportWarning | kReportValue);
    return false;
  }
  const size_t from = fromPiece > 0 ? static_cast<size_t>(fromPiece) : 0;
  if (from >= last_->pieces.size()) return true;  // nothing from there on
  const double scale = last_->state.fontSize * last_->state.horizontalScale;
  if (scale == 0) {
    // Text of size 0 (or squeezed to no width) shows nothing; its spacing can't be written
    // as a TJ number, so it stays as it is.
    reporter_.Once("remove-size-0", 0, "Text of size 0 left in place", kReportNotice);
    return true;
  }
  Edit edit;
  edit.replacement = Removal(*last_, from, true, edit.begin, edit.end);
  edit.bareReplacement = Removal(*last_, from, false, edit.begin, edit.end);
  edit.operatorEnd = last_->operatorEnd;
  edit.recordBegin = last_->operandsBegin;
  if (edit.recordBegin <= edit.operatorEnd && edit.operatorEnd <= data_.size()) {
    edit.original = data_.substr(edit.recordBegin, edit.operatorEnd - edit.recordBegin);
  }
  if (lastEdit_ >= 0) {
    // Removing again from the same record: the larger cut holds.
    if (from < lastEditFrom_) {
      edits_[static_cast<size_t>(lastEdit_)] = std::move(edit);
      lastEditFrom_ = from;
    }
    return true;
  }
  lastEditFrom_ = from;
  lastEdit_ = static_cast<long>(edits_.size());
  edits_.push_back(std::move(edit));
  return true;
}

void TextContent::AppendOperators(const std::string& operators) {
  appended_ += operators;
  if (!appended_.empty() && appended_.back() != '\n') appended_ += '\n';
}

namespace {

std::string ApplyEdits(const std::string& data, std::vector<std::pair<size_t, size_t>> ranges,
                       const std::vector<std::string>& replacements) {
  std::vector<size_t> order(ranges.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return ranges[x].first < ranges[y].first; });
  std::string out;
  out.reserve(data.size());
  size_t copied = 0;
  for (size_t index : order) {
    auto [begin, end] = ranges[index];
    if (begin < copied || end < begin || end > data.size()) continue;  // overlapping: skip
    out.append(data, copied, begin - copied);
    out += replacements[index];
    copied = end;
  }
  out.append(data, copied, std::string::npos);
  return out;
}

}  // namespace

namespace {

// Whether `at` lies inside one of `marked` (in content order, not nested).
bool InsideMarked(const std::vector<MarkedOriginal>& marked, size_t at) {
  auto after = std::upper_bound(marked.begin(), marked.end(), at,
                                [](size_t x, const MarkedOriginal& m) { return x < m.begin; });
  return after != marked.begin() && at < std::prev(after)->end;
}

void AppendShown(ShownText& to, const ShownText& more) {
  if (!more.any) return;
  if (!to.any) to.start = more.start;
  to.any = true;
  to.text += more.text;
}

bool OneBeginsTheOther(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  return a.compare(0, n, b, 0, n) == 0;
}

// The runs [first, last) of neighbouring kept originals that show, as a whole, what their
// originals showed. A line cut into several records (at kerning pairs, at a change of font) may
// have had a value written into one record's place for text that was spread over several, so
// originals are put back a group at a time.
std::vector<std::pair<size_t, size_t>> GroupsShownAsOriginal(const std::vector<ShownText>& now,
                                                             const std::vector<ShownText>& before,
                                                             const std::vector<bool>& textBefore) {
  constexpr size_t kMaxGroup = 256;
  std::vector<std::pair<size_t, size_t>> groups;
  // Text written again after a value may not have been moved back exactly where it was (the line
  // was narrowed, or the value written back came out a little wider than the producer set it):
  // right after originals put back, an original showing its own text is put back wherever it
  // stands now.
  bool afterPutBack = false;
  for (size_t i = 0; i < now.size();) {
    if (textBefore[i]) afterPutBack = false;
    ShownText shownNow, shownBefore;
    size_t groupEnd = 0;
    for (size_t j = i; j < now.size() && j < i + kMaxGroup; ++j) {
      if (j > i && textBefore[j]) break;
      AppendShown(shownNow, now[j]);
      AppendShown(shownBefore, before[j]);
      if (ShowsAsOriginal(shownNow, shownBefore, afterPutBack)) {
        groupEnd = j + 1;
        break;
      }
      if (!OneBeginsTheOther(shownNow.text, shownBefore.text)) break;
    }
    afterPutBack = groupEnd != 0;
    if (groupEnd == 0) {
      ++i;
      continue;
    }
    groups.emplace_back(i, groupEnd);
    i = groupEnd;
  }
  return groups;
}

}  // namespace

std::string TextContent::EditedContent() {
  // Records rewritten before keep the original they were given then: text rewritten again stays
  // inside it and gets none of its own.
  const std::vector<MarkedOriginal> kept = FindOriginals(data_);
  bool editsInKept = false;
  std::vector<std::pair<size_t, size_t>> ranges;
  std::vector<std::string> replacements;
  std::set<size_t> inserted;
  for (const Insertion& insertion : insertions_) inserted.insert(insertion.at);
  std::vector<const Edit*> marking;
  for (const Edit& edit : edits_) {
    if (InsideMarked(kept, edit.recordBegin)) {
      editsInKept = true;
    } else if (!edit.original.empty() && !damaged_) {
      marking.push_back(&edit);
    }
  }
  // At one offset, ranges keep the order they are given in: the opening goes before the record's
  // own removal, the closing after what is written in its place.
  for (const Edit* edit : marking) {
    ranges.emplace_back(edit->recordBegin, edit->recordBegin);
    replacements.push_back(OriginalOpening(edit->original));
  }
  for (const Edit& edit : edits_) {
    ranges.emplace_back(edit.begin, edit.end);
    replacements.push_back(inserted.count(edit.operatorEnd) != 0 ? edit.bareReplacement
                                                                 : edit.replacement);
  }
  for (const Insertion& insertion : insertions_) {
    if (InsideMarked(kept, insertion.at)) editsInKept = true;
    ranges.emplace_back(insertion.at, insertion.at);
    replacements.push_back(InsertionOperators(insertion));
  }
  for (const Edit* edit : marking) {
    ranges.emplace_back(edit->operatorEnd, edit->operatorEnd);
    replacements.push_back(OriginalClosing());
  }
  std::string edited = ApplyEdits(data_, std::move(ranges), replacements);
  return editsInKept ? RestoreOriginals(edited) : edited;
}

std::vector<ShownText> TextContent::ShownIn(const std::string& data,
                                            const std::vector<std::pair<size_t, size_t>>& places,
                                            std::vector<bool>* textBefore) {
  std::vector<ShownText> shown(places.size());
  NullErrorSink quiet;
  Reporter reporter(quiet);
  Interpreter scan(data, resources_, fonts_, colors_, reporter);
  TextShow show;
  size_t k = 0;
  while (k < places.size() && scan.NextText(show)) {
    while (k < places.size() && places[k].second <= show.operandsBegin) ++k;
    if (k == places.size()) break;
    if (places[k].first <= show.operandsBegin && show.operatorEnd <= places[k].second) {
      AddShown(show, shown[k]);
    } else if (textBefore) {
      (*textBefore)[k] = true;
    }
  }
  return shown;
}

std::string TextContent::RestoreOriginals(const std::string& edited) {
  const std::vector<MarkedOriginal> marked = FindOriginals(edited);
  if (marked.empty()) return edited;
  // The content with every original put back, and where each now stands in it: read there, an
  // original shows what it showed, where it showed it.
  std::string restored;
  restored.reserve(edited.size());
  std::vector<std::pair<size_t, size_t>> placeInRestored;
  size_t copied = 0;
  for (const MarkedOriginal& m : marked) {
    restored.append(edited, copied, m.begin - copied);
    placeInRestored.emplace_back(restored.size(), restored.size() + m.original.size());
    restored += m.original;
    copied = m.end;
  }
  restored.append(edited, copied, std::string::npos);

  std::vector<std::pair<size_t, size_t>> places;
  for (const MarkedOriginal& m : marked) places.emplace_back(m.begin, m.end);
  std::vector<bool> textBefore(marked.size(), false);
  const std::vector<ShownText> now = ShownIn(edited, places, &textBefore);
  const std::vector<ShownText> before = ShownIn(restored, placeInRestored, nullptr);

  std::vector<std::pair<size_t, size_t>> ranges;
  std::vector<std::string> replacements;
  for (const auto& [first, last] : GroupsShownAsOriginal(now, before, textBefore)) {
    for (size_t i = first; i < last; ++i) {
      size_t end = marked[i].end;
      if (end < edited.size() && edited[end] == '\n') ++end;  // the closing's own line break
      ranges.emplace_back(marked[i].begin, end);
      replacements.push_back(marked[i].original);
    }
  }
  return ranges.empty() ? edited : ApplyEdits(edited, std::move(ranges), replacements);
}

void TextContent::PlaceText(const PlacedText& text) {
  if (isForm_) CoverInFormBox(text);
  if (!PlaceAfterRecord(text)) AppendOperators(StandaloneOperators(text));
}

void TextContent::CoverInFormBox(const PlacedText& text) {
  // Glyphs reach about a size above the baseline and a third of it below.
  const double size = std::fabs(text.fontSize);
  const Matrix m = text.matrix;
  for (double x : {0.0, text.width}) {
    for (double y : {-0.35 * size, 1.1 * size}) {
      const double px = x * m.a + y * m.c + m.e;
      const double py = x * m.b + y * m.d + m.f;
      if (!std::isfinite(px) || !std::isfinite(py)) return;
      if (!writtenBox_) writtenBox_ = std::array<double, 4>{px, py, px, py};
      auto& box = *writtenBox_;
      box = {std::min(box[0], px), std::min(box[1], py), std::max(box[2], px),
             std::max(box[3], py)};
    }
  }
}

void TextContent::WidenFormBox() {
  if (!isForm_ || !writtenBox_) return;
  QPDFObjectHandle dict = owner_.getDict();
  QPDFObjectHandle bbox = dict.getKey("/BBox");
  std::array<double, 4> box = *writtenBox_;
  writtenBox_.reset();
  if (!bbox.isArray() || bbox.getArrayNItems() != 4) return;
  std::array<double, 4> current{};
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle item = bbox.getArrayItem(i);
    if (!item.isNumber()) return;
    current[static_cast<size_t>(i)] = item.getNumericValue();
  }
  const double llx = std::min(current[0], current[2]), lly = std::min(current[1], current[3]);
  const double urx = std::max(current[0], current[2]), ury = std::max(current[1], current[3]);
  if (box[0] >= llx && box[1] >= lly && box[2] <= urx && box[3] <= ury) return;
  dict.replaceKey(
      "/BBox", QPDFObjectHandle::newArray({QPDFObjectHandle::newReal(std::min(llx, box[0]), 3),
                                           QPDFObjectHandle::newReal(std::min(lly, box[1]), 3),
                                           QPDFObjectHandle::newReal(std::max(urx, box[2]), 3),
                                           QPDFObjectHandle::newReal(std::max(ury, box[3]), 3)}));
}

bool TextContent::PlaceAfterRecord(const PlacedText& text) {
  if (last_ == nullptr || damaged_) return false;
  Matrix toRecordSpace;
  if (!Inverted(last_->state.ctm, toRecordSpace)) return false;
  const Matrix start = Concat(text.matrix, toRecordSpace);
  if (lastInsertion_ < 0) {
    Insertion insertion;
    insertion.at = last_->operatorEnd;
    insertion.inTextObject = last_->inTextObject;
    insertion.lineMatrix = last_->lineMatrixAfter;
    insertion.lineOffset = last_->lineOffsetAfter;
    insertion.state = last_->state;
    lastInsertion_ = static_cast<long>(insertions_.size());
    insertions_.push_back(std::move(insertion));
  }
  Insertion& insertion = insertions_[static_cast<size_t>(lastInsertion_)];
  const std::string shown = HexString(text.bytes);
  double number = 0;
  if (!insertion.runs.empty()) {
    PlacedRun& run = insertion.runs.back();
    if (SameStyle(run.style, text) &&
        StepAlongBaseline(run.end, start, text.fontSize * text.horizontalScale, number)) {
      if (std::fabs(number) >= 0.0005) run.array += " " + Num(number) + " ";
      run.array += shown;
      run.end = Translated(start, text.width, 0);
      return true;
    }
  }
  PlacedRun run;
  run.style = text;
  run.style.matrix = start;
  run.style.bytes.clear();
  run.end = Translated(start, text.width, 0);
  run.array = shown;
  insertion.runs.push_back(std::move(run));
  return true;
}

std::string TextContent::InsertionOperators(const Insertion& insertion) {
  // The written text starts from the record's graphics state (its clip, transparency and line
  // width stay); q/Q undo what it changes. Tm and Tlm are not part of the graphics state: the
  // text object is ended around it and started again at the record's Tlm, moved on to its Tm.
  const GraphicsState& state = insertion.state;
  std::string out = "\n";
  if (insertion.inTextObject) out += "ET\n";
  out += "q\nBT\n";
  double charSpacing = state.charSpacing;
  double wordSpacing = state.wordSpacing;
  double horizontalScale = state.horizontalScale;
  int32_t renderMode = state.renderMode;
  bool riseCleared = state.rise == 0;
  const PlacedText* previous = nullptr;
  for (const PlacedRun& run : insertion.runs) {
    const PlacedText& style = run.style;
    if (!previous || previous->fillColor != style.fillColor) out += style.fillColor;
    if (!previous || previous->strokeColor != style.strokeColor) out += style.strokeColor;
    out += TextStateOperators(charSpacing, wordSpacing, horizontalScale, renderMode, style);
    // The matrix already holds the rise of the text it stands for.
    if (!riseCleared) out += "0 Ts\n";
    riseCleared = true;
    out += MatrixOperands(style.matrix) + " Tm\n";
    out += style.fontName + " " + Num(style.fontSize) + " Tf\n";
    out += "[" + run.array + "] TJ\n";
    previous = &style;
  }
  out += "ET\nQ\n";
  if (!insertion.inTextObject) return out;
  out += "BT\n" + MatrixOperands(insertion.lineMatrix) + " Tm\n";
  if (insertion.lineOffset != 0) {
    const double scale = state.fontSize * state.horizontalScale;
    if (scale != 0 && state.font != nullptr) {
      out += "[" + Num(-insertion.lineOffset * 1000 / scale) + "] TJ\n";
    } else {
      // No way to move Tm alone: Tlm goes with it.
      out += MatrixOperands(Translated(insertion.lineMatrix, insertion.lineOffset, 0)) + " Tm\n";
    }
  }
  return out;
}

std::string TextContent::WrapWithAdditions(const std::string& edited) {
  // The additions must start from the content's initial graphics state. A Q without its q
  // would pop the wrapping q early, so such Q (which viewers ignore) are left out; q left
  // open and a text object left open are closed before the wrapping Q.
  std::string out = "q\n";
  out.reserve(edited.size() + appended_.size() + 64);
  size_t copied = 0;
  Interpreter::Hooks hooks;
  hooks.unmatchedRestore = [&](size_t begin, size_t end) {
    out.append(edited, copied, begin - copied);
    copied = end;
  };
  auto scan = NewInterpreter(edited, std::move(hooks));
  scan->RunToEnd();
  size_t completeEnd = std::max(copied, std::min(scan->CompleteEnd(), edited.size()));
  out.append(edited, copied, completeEnd - copied);
  out += '\n';
  if (scan->InTextObject()) out += "ET\n";
  for (size_t i = 0; i < scan->OpenSaves(); ++i) out += "Q\n";
  out += "Q\n";
  out += appended_;
  return out;
}

std::string TextContent::WrapKnown(const std::string& edited) const {
  // A clean pass met no Q without its q, and this one read every token to the end, so this is
  // what WrapWithAdditions() writes for it.
  std::string out = "q\n";
  out.reserve(edited.size() + appended_.size() + 64);
  out += edited;
  out += '\n';
  if (known_->endsInTextObject) out += "ET\n";
  for (size_t i = 0; i < known_->openSaves; ++i) out += "Q\n";
  out += "Q\n";
  out += appended_;
  return out;
}

namespace {

// Stored compressed as the writer would compress it: a rewritten page then costs its compressed
// size, not its decoded size, until the document is written, and the writer copies it as it is.
void ReplaceCompressed(QPDFObjectHandle stream, const std::string& data) {
  stream.replaceStreamData(Deflate(data), QPDFObjectHandle::newName("/FlateDecode"),
                           QPDFObjectHandle::newNull());
}

}  // namespace

bool TextContent::Store(const std::string& data) {
  try {
    if (cache_ != nullptr) cache_->Forget(owner_.getObjGen());
    if (isForm_) {
      ReplaceCompressed(owner_, data);
      if (cache_ != nullptr) cache_->DataReplaced(owner_.getObjGen());
      return true;
    }
    QPDFObjectHandle current = owner_.getKey("/Contents");
    if (cache_ != nullptr && current.isStream() && cache_->IsOwnStream(current.getObjGen())) {
      // A stream written here before belongs to this page alone: a new one each time would
      // keep every earlier version in memory until the document is closed.
      ReplaceCompressed(current, data);
      return true;
    }
    QPDFObjectHandle stream = pdf_.newStream();
    ReplaceCompressed(stream, data);
    owner_.replaceKey("/Contents", stream);
    if (cache_ != nullptr) cache_->AddOwnStream(stream.getObjGen());
    return true;
  } catch (const std::exception& e) {
    reporter_.Sink().Report(0, std::string("Content could not be stored: ") + e.what(),
                            kReportFatal | kReportValue);
    return false;
  }
}

bool TextContent::Flush() {
  if (!loaded_) return false;
  if (edits_.empty() && insertions_.empty() && appended_.empty() && !changed_) return true;
  if (damaged_) {
    // Storing would replace data that could not be read by what could: content would be lost.
    reporter_.Sink().Report(0, "Content not stored: part of it could not be read",
                            kReportFatal | kReportFile);
    return false;
  }
  std::string edited = EditedContent();
  std::string stored = appended_.empty()                              ? std::move(edited)
                       : known_ && known_->endsComplete && Reusable() ? WrapKnown(edited)
                                                                      : WrapWithAdditions(edited);
  if (!Store(stored)) return false;
  WidenFormBox();
  // The pass under way read the old bytes; it ends here, and the next Restart reads these.
  EndPass();
  known_.reset();
  data_ = std::move(stored);
  usedTemplates_.reset();
  edits_.clear();
  insertions_.clear();
  appended_.clear();
  changed_ = false;
  last_ = nullptr;
  lastEdit_ = -1;
  lastInsertion_ = -1;
  return true;
}

std::vector<QPDFObjectHandle> TextContent::UsedTemplates() {
  // Asked for on every template walk; the forms drawn change only when the content is stored.
  if (usedTemplates_) return *usedTemplates_;
  std::vector<QPDFObjectHandle> forms;
  if (!loaded_) return forms;
  const std::string fingerprint = ResourceFingerprint(resources_);
  const ContentCache::Key key{owner_.getObjGen(), data_, fingerprint};
  if (Reusable()) {
    if (auto kept = cache_->UsedTemplates(key)) {
      usedTemplates_ = std::move(kept);
      return *usedTemplates_;
    }
  }
  std::set<QPDFObjGen> seen;
  Interpreter::Hooks hooks;
  hooks.formDrawn = [&](QPDFObjectHandle form) {
    if (seen.insert(form.getObjGen()).second) forms.push_back(form);
  };
  auto scan = NewInterpreter(data_, std::move(hooks));
  scan->RunToEnd();
  usedTemplates_ = forms;
  if (Reusable()) cache_->KeepUsedTemplates(key, forms);
  return forms;
}

}  // namespace pdfcore::content
