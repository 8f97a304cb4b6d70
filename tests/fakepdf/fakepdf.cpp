// The scriptable stand-in for the PDF core library. Behaviour and log format: fakepdf.h.

#include "fakepdf.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "CodePage.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Scripted data.

using WideText = std::vector<PDF_WCHAR>;

// Owned copy of one kerning entry taken by fake_add_record_ex; Deliver rebuilds a TPDFKerning from
// it whose Text points into Instance::texts.
struct Piece {
  float advance = 0;
  WideText text;
  float width = 0;
};

// One record that pdfGetPageText hands out; records for a content handle are delivered in the
// order fake_add_record_ex appended them.
struct ScriptedRecord {
  TPDFStack fields{};  // Kerning and Internal left empty; the pieces live below
  std::vector<Piece> pieces;
  // Returned by pdfGetPageText for this record unless fake_set_result forces another value;
  // fake_add_record stores 1.
  int32_t result = 1;
};

// Snapshot taken by pdfWriteTextMatrixExW of the written text plus the instance's font, colour and
// draw-mode settings at that moment, so later setter calls don't change what a test reads back.
struct WriteEntry {
  // Handle of the innermost open content at write time; -1 means the page.
  int32_t content = 0;
  TPDFMatrix matrix{};
  // The text converted from UTF-16 by Utf8FromUtf16; length keeps the caller's count of 16-bit
  // units.
  std::string text;
  int32_t length = 0;
  std::string family;
  int32_t style = 0;
  double fontSize = 0;
  int32_t fillColorSpace = 0;
  uint32_t fillColor = 0;
  int32_t strokeColorSpace = 0;
  uint32_t strokeColor = 0;
  int32_t drawMode = 0;
};

// Recorded by pdfReplacePageTextA: the content, the index of the record last delivered there, and
// the caller's DeleteKerningAt value.
struct RemovalEntry {
  int32_t content = 0;
  int32_t recordIndex = 0;
  int32_t deleteKerningAt = 0;
};

// ---------------------------------------------------------------------------------------------
// Library instances.

struct OpenContent {
  // -1 for the page pushed by pdfEditPage, otherwise a template handle.
  int32_t handle = -1;
  bool started = false;  // pdfInitStack ran on this content since it was opened
  size_t next = 0;       // index of the next record to deliver
  // Index of the record pdfGetPageText returned last, or -1 when none has been delivered since
  // pdfInitStack; pdfReplacePageTextA refuses while it is -1.
  int32_t lastDelivered = -1;
};

// Per-handle state created by pdfNewPDF. The open stack nests the page and its templates; the
// font, colour and draw-mode fields are the current settings copied into each WriteEntry.
struct Instance {
  std::vector<OpenContent> open;  // open[0] is the page
  // Set by pdfCreateNewPDFA, cleared by pdfCloseFile, reported by pdfHaveOpenDoc.
  bool docOpen = false;
  // family, style and fontSize change only when SetFontCommon succeeds; pdfChangeFontSize changes
  // fontSize alone.
  std::string family;
  int32_t style = 0;
  double fontSize = 0;
  int32_t fillColorSpace = 0;
  uint32_t fillColor = 0;
  int32_t strokeColorSpace = 0;
  uint32_t strokeColor = 0;
  int32_t drawMode = 0;
  // Stored by pdfSetOnErrorProc and passed back to errorProc by fake_trigger_error.
  const void* errorData = nullptr;
  TErrorProc errorProc = nullptr;
  // Memory of the record delivered last, which the caller's record points into.
  std::vector<TPDFKerning> pieces;
  // Owned copies of the piece texts; each pieces[i].Text points at texts[i].data(), so Deliver
  // replaces both together and ResetRecord clears both.
  std::vector<WideText> texts;
};

// The number of calls still allowed to succeed before every further call of that export fails.
struct FailRule {
  int32_t successesLeft = 0;
};

// Everything scripted or recorded, in one process-wide object. The maps keyed by export name
// (failures, forcedResults, delaysMs, callCounts) apply to every instance alike.
struct State {
  // Scripted records per content handle; key -1 is the page.
  std::map<int32_t, std::vector<ScriptedRecord>> records;
  // Template handles used by each content, in the order pdfEditTemplate indexes them.
  std::map<int32_t, std::vector<int32_t>> uses;
  // Keyed by the font pointer's value only; fntGetFont never dereferences it.
  std::map<const void*, TPDFFontInfo> fonts;
  // A deque, because appending never moves the strings already stored, whose c_str pointers sit in
  // fonts.
  std::deque<std::string> fontNames;  // every name handed out stays valid until reset
  std::vector<std::string> refusedFamilies;
  // Default width per character for pdfGetTextWidthExW; charWidths overrides it for single
  // characters.
  double charWidth = 10.0;
  std::map<PDF_WCHAR, double> charWidths;
  std::map<std::string, FailRule> failures;
  std::map<std::string, int32_t> forcedResults;
  std::map<std::string, int32_t> delaysMs;
  std::map<std::string, int32_t> callCounts;
  std::string log;
  // Copy returned by fake_log, so the pointer it hands out is not moved when later calls append to
  // log.
  std::string logCopy;
  // A deque, so appending leaves earlier entries in place; fake_get_write hands out pointers into
  // their strings.
  std::deque<WriteEntry> writes;
  std::vector<RemovalEntry> removals;
  std::vector<int32_t> flushes;
  // Counts calls made with a handle that FindInstance does not recognise.
  int32_t badInstanceCalls = 0;
  // Instances survive fake_reset: a binding may still hold them.
  std::map<uintptr_t, std::unique_ptr<Instance>> instances;
  // Never decreases, even across fake_reset, so no handle is reused for a new instance.
  uintptr_t nextInstanceId = 1;
};

// Function-local static, built on first use.
State& S() {
  static State state;
  return state;
}

// Replaces every scripted and recorded value with its default but moves the live instances and the
// id counter across. Handles that a binding still holds keep working, and new handles don't
// collide with them. Each instance also keeps its own open stack and its font and colour settings.
void ResetScripts() {
  State& s = S();
  auto instances = std::move(s.instances);
  uintptr_t nextId = s.nextInstanceId;
  s = State();
  s.instances = std::move(instances);
  s.nextInstanceId = nextId;
}

// Instance handles are tokens, not addresses: a stale or foreign handle is recognised without
// touching memory, and tokens are never reused within one loaded copy.
constexpr uintptr_t kHandleBase = 0x7e570000;
// Handles are kHandleBase + id * 16; for id 3 that is kHandleBase + 48, and FindInstance maps it
// back by subtracting the base and dividing by 16.
constexpr uintptr_t kHandleStep = 16;

// Only pdfNewPDF calls this, and FAKEPDF_WITHOUT_NEW removes that export, hence the attribute.
[[maybe_unused]] PPDF HandleOf(uintptr_t id) {
  return reinterpret_cast<PPDF>(kHandleBase + id * kHandleStep);
}

// Returns null for a null pointer, for values below the base or off the 16-step grid, and for ids
// already deleted, all without reading through the pointer.
Instance* FindInstance(PPDF pdf) {
  auto value = reinterpret_cast<uintptr_t>(pdf);
  if (value < kHandleBase || (value - kHandleBase) % kHandleStep != 0) {
    return nullptr;
  }
  auto found = S().instances.find((value - kHandleBase) / kHandleStep);
  return found == S().instances.end() ? nullptr : found->second.get();
}

// Ids only grow and the map is ordered, so the last entry is the most recently created instance
// still alive.
Instance* NewestInstance() {
  auto& instances = S().instances;
  return instances.empty() ? nullptr : instances.rbegin()->second.get();
}

// ---------------------------------------------------------------------------------------------
// Text conversions for the log and the recorded writes.

std::string Utf8FromUtf16(const PDF_WCHAR* text, int32_t length) {
  // length counts 16-bit units, and no terminator is read.
  return UTF16ToSystem(std::u16string_view(reinterpret_cast<const char16_t*>(text),
                                           static_cast<std::size_t>(length)));
}

// Wraps text in double quotes for the log. Quote and backslash get a leading backslash, bytes
// below 0x20 become \xHH (a newline prints as \x0A), and all other bytes, UTF-8 sequences
// included, pass unchanged.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string FormatDouble(double value) {
  char text[64];
  // %g keeps at most six significant digits: 12 prints as 12, 0.5 as 0.5, 1234567 as 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// ---------------------------------------------------------------------------------------------
// One export call: builds its log line, counts it, and applies scripted failures and results.

class Call {
 public:
  // Counts the call and sleeps for any scripted delay before the export does any work, so a
  // failing or invalid call is still counted and delayed.
  explicit Call(const char* name) : name_(name), line_(name) {
    ++S().callCounts[name_];
    const auto delay = S().delaysMs.find(name_);
    if (delay != S().delaysMs.end()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay->second));
    }
  }
  // The line is logged when the export returns, on every path, with whatever arguments were added
  // by then.
  ~Call() { S().log += line_ + '\n'; }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Arguments are appended space-separated in the order they are chained, e.g. pdfEditPage 1.
  Call& Int(int32_t value) { return Add(std::to_string(value)); }
  Call& Unsigned(uint32_t value) { return Add(std::to_string(value)); }
  Call& Float(double value) { return Add(FormatDouble(value)); }
  // Pointers are logged only as null or nonnull, so logs don't depend on addresses.
  Call& Pointer(const void* value) { return Add(value != nullptr ? "nonnull" : "null"); }
  Call& Text(const char* value) { return Add(value != nullptr ? Quote(value) : "null"); }
  Call& Wide(const PDF_WCHAR* text, int32_t length) {
    if (text == nullptr) {
      return Add("null");
    }
    // A negative length logs nonnull and reads nothing from the text.
    return Add(length < 0 ? "nonnull" : Quote(Utf8FromUtf16(text, length)));
  }
  Call& Matrix(const TPDFMatrix* m) {
    if (m == nullptr) {
      return Add("null");
    }
    // Logs the six values in order; the identity prints as [1 0 0 1 0 0].
    return Add("[" + FormatDouble(m->a) + " " + FormatDouble(m->b) + " " + FormatDouble(m->c) +
               " " + FormatDouble(m->d) + " " + FormatDouble(m->e) + " " + FormatDouble(m->f) +
               "]");
  }

  // True when a script makes this call fail; consumes one of its allowed successes otherwise.
  bool Fails() {
    auto rule = S().failures.find(name_);
    if (rule == S().failures.end()) {
      return false;
    }
    // After fake_fail_after(name, 2), the first two calls succeed and the third and all later ones
    // fail until fake_reset; fake_fail gives 0 successes.
    if (rule->second.successesLeft > 0) {
      --rule->second.successesLeft;
      return false;
    }
    return true;
  }

  // Replaces only the success value; failure paths return their own values before this is
  // consulted.
  int32_t Result(int32_t normal) const {
    auto forced = S().forcedResults.find(name_);
    return forced == S().forcedResults.end() ? normal : forced->second;
  }

 private:
  Call& Add(const std::string& argument) {
    line_ += ' ';
    line_ += argument;
    return *this;
  }

  std::string name_;
  std::string line_;
};

// Every unrecognised handle is counted here, a null one too; the caller then returns its failure
// value.
Instance* Checked(PPDF pdf) {
  Instance* instance = FindInstance(pdf);
  if (instance == nullptr) {
    ++S().badInstanceCalls;
  }
  return instance;
}

// A handle is known if it has its own scripted records or template uses, or if it appears in any
// content's list of uses. Negative handles never are, so the page (-1) can't be opened as a
// template.
bool IsKnownTemplate(int32_t handle) {
  const State& s = S();
  if (handle < 0) {
    return false;
  }
  if (s.records.count(handle) != 0 || s.uses.count(handle) != 0) {
    return true;
  }
  for (const auto& [content, used] : s.uses) {
    for (int32_t h : used) {
      if (h == handle) {
        return true;
      }
    }
  }
  return false;
}

const std::vector<ScriptedRecord>* RecordsOf(int32_t content) {
  auto found = S().records.find(content);
  return found == S().records.end() ? nullptr : &found->second;
}

// 0 when no uses are scripted for the content.
int32_t UseCountOf(int32_t content) {
  auto found = S().uses.find(content);
  return found == S().uses.end() ? 0 : static_cast<int32_t>(found->second.size());
}

// Zeroes the caller's stack with identity ctm and tm, keeping only Internal, and drops the memory
// of the last delivered record.
void ResetRecord(Instance& instance, TPDFStack& stack) {
  instance.pieces.clear();
  instance.texts.clear();
  void* internal = stack.Internal;
  stack = TPDFStack{};
  stack.ctm = TPDFMatrix{1, 0, 0, 1, 0, 0};
  stack.tm = TPDFMatrix{1, 0, 0, 1, 0, 0};
  stack.Internal = internal;
}

// Copies the record's fields into the caller's stack, keeping the caller's Internal, then rebuilds
// the kerning array in instance memory. That memory stays valid until the next Deliver or
// ResetRecord on this instance, or until the instance is deleted.
void Deliver(Instance& instance, const ScriptedRecord& record, TPDFStack& stack) {
  void* internal = stack.Internal;
  stack = record.fields;
  stack.Internal = internal;
  instance.texts.clear();
  instance.pieces.clear();
  instance.texts.reserve(record.pieces.size());
  // All texts are stored before any pointer is taken, so no later push_back can move a buffer that
  // a piece already points at.
  for (const Piece& piece : record.pieces) {
    instance.texts.push_back(piece.text);
  }
  for (size_t i = 0; i < record.pieces.size(); ++i) {
    const Piece& piece = record.pieces[i];
    instance.pieces.push_back(TPDFKerning{piece.advance, instance.texts[i].data(),
                                          static_cast<int32_t>(piece.text.size()), piece.width});
  }
  // A record without pieces yields a null Kerning and a KerningCount of 0.
  stack.Kerning = instance.pieces.empty() ? nullptr : instance.pieces.data();
  stack.KerningCount = static_cast<int32_t>(instance.pieces.size());
}

// Exact, case-sensitive match against the families named by fake_refuse_font.
bool IsRefused(const char* family) {
  for (const std::string& refused : S().refusedFamilies) {
    if (refused == family) {
      return true;
    }
  }
  return false;
}

// The mask keeps the low 30 bits, so the value is at most 0x3FFFFFFF and never negative as an
// int32_t.
int32_t FontIndexOf(const std::string& family) {
  // A stable, non-negative number per family, as a font handle would be.
  return static_cast<int32_t>(std::hash<std::string>{}(family)&0x3FFFFFFF);
}

// Shared by pdfSetFontA and pdfSetFontExA, whose logs differ only by name. A refused, null or
// failing call returns -1 and leaves the instance's font unchanged. Otherwise the call returns the
// family's FontIndexOf value unless a result is forced. embed and codePage are only logged.
int32_t SetFontCommon(const char* exportName, PPDF pdf, const char* name, int32_t style,
                      double size, int32_t embed, int32_t codePage) {
  Call call(exportName);
  call.Text(name).Int(style).Float(size).Int(embed).Int(codePage);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || name == nullptr || IsRefused(name)) {
    return -1;
  }
  instance->family = name;
  instance->style = style;
  instance->fontSize = size;
  return call.Result(FontIndexOf(instance->family));
}

// A simple operation that only logs: 1, or 0 when failing.
int32_t Simple(Call& call, PPDF pdf, int32_t failure = 0) {
  // failure is -1 for exports whose error value is negative.
  if (Checked(pdf) == nullptr || call.Fails()) {
    return failure;
  }
  return call.Result(1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The exports.

extern "C" {

#ifndef FAKEPDF_WITHOUT_NEW
// Fail rules are applied before allocation, so a failing call creates no instance; no handle is
// checked, since none exists yet.
PDF_EXPORT PPDF PDF_CALL pdfNewPDF(void) {
  Call call("pdfNewPDF");
  if (call.Fails()) {
    return nullptr;
  }
  State& s = S();
  // Post-increment, so the first instance gets id 1.
  uintptr_t id = s.nextInstanceId++;
  s.instances[id] = std::make_unique<Instance>();
  return HandleOf(id);
}
#endif

#ifndef FAKEPDF_WITHOUT_DELETE
// After erasing, FindInstance no longer recognises the handle, and any record memory a caller's
// stack points into is freed with the instance.
PDF_EXPORT int32_t PDF_CALL pdfDeletePDF(PPDF pdf) {
  Call call("pdfDeletePDF");
  if (Checked(pdf) == nullptr || call.Fails()) {
    return 0;
  }
  // Checked already proved the value lies on the handle grid, so this division yields the live id.
  auto value = reinterpret_cast<uintptr_t>(pdf);
  S().instances.erase((value - kHandleBase) / kHandleStep);
  return call.Result(1);
}
#endif

// Changes only the size; family and style stay as the last successful font call set them.
PDF_EXPORT int32_t PDF_CALL pdfChangeFontSize(PPDF pdf, double size) {
  Call call("pdfChangeFontSize");
  call.Float(size);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails()) {
    return 0;
  }
  instance->fontSize = size;
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfChangeLinkAnnot(PPDF pdf, int32_t handle, const char* target) {
  Call call("pdfChangeLinkAnnot");
  call.Int(handle).Text(target);
  // A null target returns -1 before fail rules or forced results are consulted, though the handle
  // is still checked so a bad one is counted.
  if (target == nullptr) {
    Checked(pdf);
    return -1;
  }
  return Simple(call, pdf, -1);
}

PDF_EXPORT int32_t PDF_CALL pdfCloseFile(PPDF pdf) {
  Call call("pdfCloseFile");
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails()) {
    return 0;
  }
  instance->docOpen = false;
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfCloseImportFile(PPDF pdf) {
  Call call("pdfCloseImportFile");
  return Simple(call, pdf);
}

PDF_EXPORT int32_t PDF_CALL pdfCreateNewPDFA(PPDF pdf, const char* outputFileName) {
  Call call("pdfCreateNewPDFA");
  call.Text(outputFileName);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || outputFileName == nullptr) {
    return -1;
  }
  instance->docOpen = true;
  return call.Result(1);
}

// Opens only page numbers from 1 upward, and only when nothing is open; the page then sits at
// open[0] with handle -1.
PDF_EXPORT int32_t PDF_CALL pdfEditPage(PPDF pdf, int32_t page) {
  Call call("pdfEditPage");
  call.Int(page);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || page < 1 || !instance->open.empty()) {
    return 0;
  }
  instance->open.push_back(OpenContent{-1});
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfEditTemplate(PPDF pdf, int32_t index) {
  Call call("pdfEditTemplate");
  call.Int(index);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || instance->open.empty()) {
    return 0;
  }
  // Example: with uses[-1] = {7, 9} and the page innermost, index 1 opens template 9 and index 2
  // returns 0.
  int32_t content = instance->open.back().handle;
  if (index < 0 || index >= UseCountOf(content)) {
    return 0;
  }
  // operator[] can't create an entry here, because the index check already required uses to hold
  // content.
  instance->open.push_back(OpenContent{S().uses[content][static_cast<size_t>(index)]});
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfEditTemplate2(PPDF pdf, int32_t handle) {
  Call call("pdfEditTemplate2");
  call.Int(handle);
  Instance* instance = Checked(pdf);
  // Unlike pdfEditTemplate, any known handle may be opened, whether or not the current content
  // uses it.
  if (instance == nullptr || call.Fails() || instance->open.empty() || !IsKnownTemplate(handle)) {
    return 0;
  }
  instance->open.push_back(OpenContent{handle});
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfEndPage(PPDF pdf) {
  Call call("pdfEndPage");
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || instance->open.empty()) {
    return 0;
  }
  // Closes the page and every template opened on it at once.
  instance->open.clear();
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfEndTemplate(PPDF pdf) {
  Call call("pdfEndTemplate");
  Instance* instance = Checked(pdf);
  // Needs at least two entries, so the page itself is never popped.
  if (instance == nullptr || call.Fails() || instance->open.size() < 2) {
    return 0;
  }
  instance->open.pop_back();
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfFlushPageContent(PPDF pdf, TPDFStack* stack) {
  Call call("pdfFlushPageContent");
  call.Pointer(stack);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || instance->open.empty() || stack == nullptr) {
    return 0;
  }
  // Only the handle of the innermost content is recorded; the stack's contents are not read.
  S().flushes.push_back(instance->open.back().handle);
  return call.Result(1);
}

#ifndef FAKEPDF_WITHOUT_FONT
// Needs no instance handle; returns a copy of what fake_set_font_info stored, whose FontName
// points into State::fontNames.
PDF_EXPORT int32_t PDF_CALL fntGetFont(void* font, TPDFFontInfo* info) {
  Call call("fntGetFont");
  call.Pointer(font).Pointer(info);
  if (call.Fails() || info == nullptr) {
    return 0;
  }
  auto found = S().fonts.find(font);
  if (found == S().fonts.end()) {
    return 0;
  }
  *info = found->second;
  return call.Result(1);
}
#endif

// Delivers the next scripted record of the innermost content into the caller's stack. Returns 0
// until pdfInitStack has run on that content, and again once every record has been delivered.
PDF_EXPORT int32_t PDF_CALL pdfGetPageText(PPDF pdf, TPDFStack* stack) {
  Call call("pdfGetPageText");
  call.Pointer(stack);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || instance->open.empty() || stack == nullptr) {
    return 0;
  }
  OpenContent& content = instance->open.back();
  const std::vector<ScriptedRecord>* records = RecordsOf(content.handle);
  // started belongs to each open entry, so a template reopened by pdfEditTemplate needs its own
  // pdfInitStack.
  if (!content.started || records == nullptr || content.next >= records->size()) {
    return 0;
  }
  const ScriptedRecord& record = (*records)[content.next];
  Deliver(*instance, record, *stack);
  content.lastDelivered = static_cast<int32_t>(content.next);
  ++content.next;
  return call.Result(record.result);
}

PDF_EXPORT int32_t PDF_CALL pdfGetTemplCount(PPDF pdf) {
  Call call("pdfGetTemplCount");
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || instance->open.empty()) {
    return -1;
  }
  // -1 on failure, 0 when no uses are scripted for the innermost content.
  return call.Result(UseCountOf(instance->open.back().handle));
}

PDF_EXPORT int32_t PDF_CALL pdfGetTemplHandle(PPDF pdf) {
  Call call("pdfGetTemplHandle");
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || instance->open.size() < 2) {
    return -1;
  }
  // Works only inside a template; with the page alone open it returns -1.
  return call.Result(instance->open.back().handle);
}

// Sums a width per 16-bit unit: with a default of 10 and 'b' set to 4, "ab" gives 14. Font size
// plays no part, and fake_set_result has no effect here.
PDF_EXPORT double PDF_CALL pdfGetTextWidthExW(PPDF pdf, const PDF_WCHAR* text, int32_t length) {
  Call call("pdfGetTextWidthExW");
  call.Wide(text, length).Int(length);
  if (Checked(pdf) == nullptr || call.Fails() || text == nullptr || length < 0) {
    return 0.0;
  }
  const State& s = S();
  double width = 0;
  for (int32_t i = 0; i < length; ++i) {
    auto special = s.charWidths.find(text[i]);
    width += special == s.charWidths.end() ? s.charWidth : special->second;
  }
  return width;
}

PDF_EXPORT int32_t PDF_CALL pdfHaveOpenDoc(PPDF pdf) {
  Call call("pdfHaveOpenDoc");
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails()) {
    return 0;
  }
  return call.Result(instance->docOpen ? 1 : 0);
}

PDF_EXPORT int32_t PDF_CALL pdfImportPDFFile(PPDF pdf, int32_t destPage, double scaleX,
                                             double scaleY) {
  // Only logs and checks the handle; nothing is imported.
  Call call("pdfImportPDFFile");
  call.Int(destPage).Float(scaleX).Float(scaleY);
  return Simple(call, pdf, -1);
}

// Rewinds the innermost content: the next pdfGetPageText delivers its first record again, and
// pdfReplacePageTextA sees no delivered record.
PDF_EXPORT int32_t PDF_CALL pdfInitStack(PPDF pdf, TPDFStack* stack) {
  Call call("pdfInitStack");
  call.Pointer(stack);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || instance->open.empty() || stack == nullptr) {
    return 0;
  }
  OpenContent& content = instance->open.back();
  content.started = true;
  content.next = 0;
  content.lastDelivered = -1;
  ResetRecord(*instance, *stack);
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfOpenImportFileA(PPDF pdf, const char* fileName, int32_t mode,
                                               const char* password) {
  Call call("pdfOpenImportFileA");
  call.Text(fileName).Int(mode).Text(password);
  // A null file name or password returns -1 before fail rules are consulted; the handle is still
  // checked.
  if (fileName == nullptr || password == nullptr) {
    Checked(pdf);
    return -1;
  }
  return Simple(call, pdf, -1);
}

PDF_EXPORT int32_t PDF_CALL pdfOpenOutputFileA(PPDF pdf, const char* fileName) {
  Call call("pdfOpenOutputFileA");
  call.Text(fileName);
  // A null file name returns 0 before fail rules are consulted; the handle is still checked.
  if (fileName == nullptr) {
    Checked(pdf);
    return 0;
  }
  return Simple(call, pdf);
}

// Records which delivered record the replacement targets; newText is only logged, and nothing is
// added to writes.
PDF_EXPORT int32_t PDF_CALL pdfReplacePageTextA(PPDF pdf, const char* newText, TPDFStack* stack) {
  Call call("pdfReplacePageTextA");
  call.Text(newText).Pointer(stack);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || instance->open.empty() || stack == nullptr ||
      newText == nullptr) {
    return 0;
  }
  const OpenContent& content = instance->open.back();
  // Refuses until pdfGetPageText has delivered a record on this content since its last
  // pdfInitStack.
  if (content.lastDelivered < 0) {
    return 0;
  }
  S().removals.push_back(
      RemovalEntry{content.handle, content.lastDelivered, stack->DeleteKerningAt});
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfSetFillColor(PPDF pdf, uint32_t color) {
  Call call("pdfSetFillColor");
  call.Unsigned(color);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails()) {
    return 0;
  }
  instance->fillColor = color;
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfSetFillColorSpace(PPDF pdf, int32_t colorSpace) {
  Call call("pdfSetFillColorSpace");
  call.Int(colorSpace);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails()) {
    return 0;
  }
  instance->fillColorSpace = colorSpace;
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfSetFontA(PPDF pdf, const char* name, int32_t style, double size,
                                        int32_t embed, int32_t codePage) {
  return SetFontCommon("pdfSetFontA", pdf, name, style, size, embed, codePage);
}

#ifndef FAKEPDF_WITHOUT_FONT
PDF_EXPORT int32_t PDF_CALL pdfSetFontExA(PPDF pdf, const char* name, int32_t style, double size,
                                          int32_t embed, int32_t codePage) {
  return SetFontCommon("pdfSetFontExA", pdf, name, style, size, embed, codePage);
}
#endif

PDF_EXPORT int32_t PDF_CALL pdfSetImportFlags(PPDF pdf, uint32_t flags) {
  Call call("pdfSetImportFlags");
  call.Unsigned(flags);
  return Simple(call, pdf);
}

// Both pointers are stored as given; fake_trigger_error later calls proc with data.
PDF_EXPORT int32_t PDF_CALL pdfSetOnErrorProc(PPDF pdf, const void* data, TErrorProc proc) {
  Call call("pdfSetOnErrorProc");
  call.Pointer(data).Pointer(reinterpret_cast<const void*>(proc));
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails()) {
    return 0;
  }
  instance->errorData = data;
  instance->errorProc = proc;
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfSetStrokeColor(PPDF pdf, uint32_t color) {
  Call call("pdfSetStrokeColor");
  call.Unsigned(color);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails()) {
    return 0;
  }
  instance->strokeColor = color;
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfSetStrokeColorSpace(PPDF pdf, int32_t colorSpace) {
  Call call("pdfSetStrokeColorSpace");
  call.Int(colorSpace);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails()) {
    return 0;
  }
  instance->strokeColorSpace = colorSpace;
  return call.Result(1);
}

PDF_EXPORT int32_t PDF_CALL pdfSetTextDrawMode(PPDF pdf, int32_t mode) {
  Call call("pdfSetTextDrawMode");
  call.Int(mode);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails()) {
    return 0;
  }
  instance->drawMode = mode;
  return call.Result(1);
}

// Stores a WriteEntry for the innermost content; the font and colours in it come from the
// instance's current settings, not from this call.
PDF_EXPORT int32_t PDF_CALL pdfWriteTextMatrixExW(PPDF pdf, const TPDFMatrix* matrix,
                                                  const PDF_WCHAR* text, int32_t length) {
  Call call("pdfWriteTextMatrixExW");
  call.Matrix(matrix).Wide(text, length).Int(length);
  Instance* instance = Checked(pdf);
  if (instance == nullptr || call.Fails() || instance->open.empty() || matrix == nullptr ||
      text == nullptr || length < 0) {
    return 0;
  }
  WriteEntry entry;
  entry.content = instance->open.back().handle;
  entry.matrix = *matrix;
  entry.text = Utf8FromUtf16(text, length);
  entry.length = length;
  entry.family = instance->family;
  entry.style = instance->style;
  entry.fontSize = instance->fontSize;
  entry.fillColorSpace = instance->fillColorSpace;
  entry.fillColor = instance->fillColor;
  entry.strokeColorSpace = instance->strokeColorSpace;
  entry.strokeColor = instance->strokeColor;
  entry.drawMode = instance->drawMode;
  S().writes.push_back(std::move(entry));
  return call.Result(1);
}

// ---------------------------------------------------------------------------------------------
// The control API.

FAKEPDF_API void fake_reset(void) { ResetScripts(); }

// Deep-copies the record and its piece texts, so the caller's buffers may be freed afterwards. Any
// invalid piece returns 0 with nothing added; otherwise the record is appended to the content's
// list and 1 is returned.
FAKEPDF_API int32_t fake_add_record_ex(int32_t content, const TPDFStack* record,
                                       int32_t getPageTextResult) {
  if (record == nullptr || record->KerningCount < 0 ||
      (record->KerningCount > 0 && record->Kerning == nullptr)) {
    return 0;
  }
  ScriptedRecord scripted;
  for (int32_t i = 0; i < record->KerningCount; ++i) {
    const TPDFKerning& piece = record->Kerning[i];
    if (piece.Length < 0 || (piece.Length > 0 && piece.Text == nullptr)) {
      return 0;
    }
    scripted.pieces.push_back(
        Piece{piece.Advance,
              piece.Length > 0 ? WideText(piece.Text, piece.Text + piece.Length) : WideText(),
              piece.Width});
  }
  // The copied pointer fields are cleared because pieces now owns the text and Deliver restores
  // the caller's own Internal.
  scripted.fields = *record;
  scripted.fields.Kerning = nullptr;
  scripted.fields.KerningCount = 0;
  scripted.fields.Internal = nullptr;
  scripted.result = getPageTextResult;
  S().records[content].push_back(std::move(scripted));
  return 1;
}

FAKEPDF_API int32_t fake_add_record(int32_t content, const TPDFStack* record) {
  return fake_add_record_ex(content, record, 1);
}

// content -1 scripts uses for the page; duplicates are appended, so the same template may sit at
// several indices.
FAKEPDF_API int32_t fake_add_template_use(int32_t content, int32_t templateHandle) {
  if (templateHandle < 0 || content < -1) {
    return 0;
  }
  S().uses[content].push_back(templateHandle);
  return 1;
}

FAKEPDF_API void fake_set_char_width(double width) { S().charWidth = width; }

FAKEPDF_API void fake_set_char_width_for(PDF_WCHAR character, double width) {
  S().charWidths[character] = width;
}

FAKEPDF_API void fake_refuse_font(const char* family) {
  if (family != nullptr) {
    S().refusedFamilies.emplace_back(family);
  }
}

// A null info removes the entry. Otherwise the struct is copied and FontName alone is re-pointed
// to a copy owned by fontNames, so the caller's string may be freed.
FAKEPDF_API void fake_set_font_info(void* font, const TPDFFontInfo* info) {
  State& s = S();
  if (info == nullptr) {
    s.fonts.erase(font);
    return;
  }
  TPDFFontInfo copy = *info;
  if (info->FontName != nullptr) {
    s.fontNames.emplace_back(info->FontName);
    copy.FontName = s.fontNames.back().c_str();
  }
  s.fonts[font] = copy;
}

FAKEPDF_API void fake_fail(const char* exportName) { fake_fail_after(exportName, 0); }

// A negative count is treated as 0, so the export fails from its next call on; a later call for
// the same name replaces the rule.
FAKEPDF_API void fake_fail_after(const char* exportName, int32_t successes) {
  if (exportName != nullptr) {
    S().failures[exportName] = FailRule{successes < 0 ? 0 : successes};
  }
}

// The delay is applied in Call's constructor, before any argument or handle checks.
FAKEPDF_API void fake_set_delay(const char* exportName, int32_t milliseconds) {
  if (exportName != nullptr) S().delaysMs[exportName] = milliseconds;
}

// Stays in force until fake_reset, and applies only on success paths.
FAKEPDF_API void fake_set_result(const char* exportName, int32_t result) {
  if (exportName != nullptr) {
    S().forcedResults[exportName] = result;
  }
}

// Calls each registered procedure in instance-id order, including instances created before a
// fake_reset, passing a null message as an empty string. Returns how many were called.
FAKEPDF_API int32_t fake_trigger_error(int32_t code, const char* message, int32_t type) {
  int32_t called = 0;
  for (auto& [id, instance] : S().instances) {
    if (instance->errorProc != nullptr) {
      instance->errorProc(instance->errorData, code, message != nullptr ? message : "", type);
      ++called;
    }
  }
  return called;
}

// The returned pointer stays valid until the next fake_log or fake_reset.
FAKEPDF_API const char* fake_log(void) {
  S().logCopy = S().log;
  return S().logCopy.c_str();
}

// Clears only the text log; call counts, writes, removals and flushes remain.
FAKEPDF_API void fake_clear_log(void) { S().log.clear(); }

FAKEPDF_API int32_t fake_call_count(const char* exportName) {
  if (exportName == nullptr) {
    return 0;
  }
  auto found = S().callCounts.find(exportName);
  return found == S().callCounts.end() ? 0 : found->second;
}

FAKEPDF_API int32_t fake_write_count(void) { return static_cast<int32_t>(S().writes.size()); }

// The strings placed in out point into the stored entry and stay valid until fake_reset.
FAKEPDF_API int32_t fake_get_write(int32_t index, FakeWrite* out) {
  const State& s = S();
  if (out == nullptr || index < 0 || index >= static_cast<int32_t>(s.writes.size())) {
    return 0;
  }
  const WriteEntry& entry = s.writes[static_cast<size_t>(index)];
  out->Content = entry.content;
  out->Matrix = entry.matrix;
  out->Text = entry.text.c_str();
  out->Length = entry.length;
  out->Family = entry.family.c_str();
  out->Style = entry.style;
  out->FontSize = entry.fontSize;
  out->FillColorSpace = entry.fillColorSpace;
  out->FillColor = entry.fillColor;
  out->StrokeColorSpace = entry.strokeColorSpace;
  out->StrokeColor = entry.strokeColor;
  out->DrawMode = entry.drawMode;
  return 1;
}

FAKEPDF_API int32_t fake_removal_count(void) { return static_cast<int32_t>(S().removals.size()); }

// A null output pointer is skipped, so a caller can ask for just one field.
FAKEPDF_API int32_t fake_get_removal(int32_t index, int32_t* content, int32_t* recordIndex,
                                     int32_t* deleteKerningAt) {
  const State& s = S();
  if (index < 0 || index >= static_cast<int32_t>(s.removals.size())) {
    return 0;
  }
  const RemovalEntry& entry = s.removals[static_cast<size_t>(index)];
  if (content != nullptr) *content = entry.content;
  if (recordIndex != nullptr) *recordIndex = entry.recordIndex;
  if (deleteKerningAt != nullptr) *deleteKerningAt = entry.deleteKerningAt;
  return 1;
}

FAKEPDF_API int32_t fake_flush_count(void) { return static_cast<int32_t>(S().flushes.size()); }

FAKEPDF_API int32_t fake_get_flush(int32_t index, int32_t* content) {
  const State& s = S();
  if (index < 0 || index >= static_cast<int32_t>(s.flushes.size())) {
    return 0;
  }
  if (content != nullptr) *content = s.flushes[static_cast<size_t>(index)];
  return 1;
}

// Counts every fntGetFont call, failed ones included.
FAKEPDF_API int32_t fake_get_font_count(void) { return fake_call_count("fntGetFont"); }

FAKEPDF_API int32_t fake_live_instances(void) { return static_cast<int32_t>(S().instances.size()); }

FAKEPDF_API int32_t fake_bad_instance_calls(void) { return S().badInstanceCalls; }

// Returns INT32_MIN when nothing is open, which is distinct from -1, the page; only the newest
// live instance is read.
FAKEPDF_API int32_t fake_open_content(void) {
  Instance* instance = NewestInstance();
  if (instance == nullptr || instance->open.empty()) {
    return INT32_MIN;
  }
  return instance->open.back().handle;
}

// 0 when nothing is open, 1 for the page alone, and one more per nested template.
FAKEPDF_API int32_t fake_open_depth(void) {
  Instance* instance = NewestInstance();
  return instance == nullptr ? 0 : static_cast<int32_t>(instance->open.size());
}

}  // extern "C"

// Each export must have exactly the signature the binding casts it to.
#ifndef FAKEPDF_WITHOUT_NEW
static_assert(std::is_same_v<decltype(&pdfNewPDF), pfn_pdfNewPDF>);
#endif
#ifndef FAKEPDF_WITHOUT_DELETE
static_assert(std::is_same_v<decltype(&pdfDeletePDF), pfn_pdfDeletePDF>);
#endif
#ifndef FAKEPDF_WITHOUT_FONT
static_assert(std::is_same_v<decltype(&fntGetFont), pfn_fntGetFont>);
static_assert(std::is_same_v<decltype(&pdfSetFontExA), pfn_pdfSetFontExA>);
#endif
static_assert(std::is_same_v<decltype(&pdfChangeFontSize), pfn_pdfChangeFontSize>);
static_assert(std::is_same_v<decltype(&pdfChangeLinkAnnot), pfn_pdfChangeLinkAnnot>);
static_assert(std::is_same_v<decltype(&pdfCloseFile), pfn_pdfCloseFile>);
static_assert(std::is_same_v<decltype(&pdfCloseImportFile), pfn_pdfCloseImportFile>);
static_assert(std::is_same_v<decltype(&pdfCreateNewPDFA), pfn_pdfCreateNewPDFA>);
static_assert(std::is_same_v<decltype(&pdfEditPage), pfn_pdfEditPage>);
static_assert(std::is_same_v<decltype(&pdfEditTemplate), pfn_pdfEditTemplate>);
static_assert(std::is_same_v<decltype(&pdfEditTemplate2), pfn_pdfEditTemplate2>);
static_assert(std::is_same_v<decltype(&pdfEndPage), pfn_pdfEndPage>);
static_assert(std::is_same_v<decltype(&pdfEndTemplate), pfn_pdfEndTemplate>);
static_assert(std::is_same_v<decltype(&pdfFlushPageContent), pfn_pdfFlushPageContent>);
static_assert(std::is_same_v<decltype(&pdfGetPageText), pfn_pdfGetPageText>);
static_assert(std::is_same_v<decltype(&pdfGetTemplCount), pfn_pdfGetTemplCount>);
static_assert(std::is_same_v<decltype(&pdfGetTemplHandle), pfn_pdfGetTemplHandle>);
static_assert(std::is_same_v<decltype(&pdfGetTextWidthExW), pfn_pdfGetTextWidthExW>);
static_assert(std::is_same_v<decltype(&pdfHaveOpenDoc), pfn_pdfHaveOpenDoc>);
static_assert(std::is_same_v<decltype(&pdfImportPDFFile), pfn_pdfImportPDFFile>);
static_assert(std::is_same_v<decltype(&pdfInitStack), pfn_pdfInitStack>);
static_assert(std::is_same_v<decltype(&pdfOpenImportFileA), pfn_pdfOpenImportFileA>);
static_assert(std::is_same_v<decltype(&pdfOpenOutputFileA), pfn_pdfOpenOutputFileA>);
static_assert(std::is_same_v<decltype(&pdfReplacePageTextA), pfn_pdfReplacePageTextA>);
static_assert(std::is_same_v<decltype(&pdfSetFillColor), pfn_pdfSetFillColor>);
static_assert(std::is_same_v<decltype(&pdfSetFillColorSpace), pfn_pdfSetFillColorSpace>);
static_assert(std::is_same_v<decltype(&pdfSetFontA), pfn_pdfSetFontA>);
static_assert(std::is_same_v<decltype(&pdfSetImportFlags), pfn_pdfSetImportFlags>);
static_assert(std::is_same_v<decltype(&pdfSetOnErrorProc), pfn_pdfSetOnErrorProc>);
static_assert(std::is_same_v<decltype(&pdfSetStrokeColor), pfn_pdfSetStrokeColor>);
static_assert(std::is_same_v<decltype(&pdfSetStrokeColorSpace), pfn_pdfSetStrokeColorSpace>);
static_assert(std::is_same_v<decltype(&pdfSetTextDrawMode), pfn_pdfSetTextDrawMode>);
static_assert(std::is_same_v<decltype(&pdfWriteTextMatrixExW), pfn_pdfWriteTextMatrixExW>);
