#include "RebrandRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "CodePage.h"
#include "OnPDFError.h"
#include "PackageCheck.h"
#include "TPDF.h"
#include "pdf_edit_text.h"

namespace {

constexpr uint32_t kImportFlags = 0x8FFFFFFE;
constexpr const char* kEngineFailure = "-1";

// The library's last error message of the run under way, so a run that ends quietly (the
// import or the output file can't be opened) can still say why. Kept per thread, as is the flag
// below, for the window's previews run on a thread of their own.
std::string& LastLibraryErrorText() {
  static thread_local std::string text;
  return text;
}

// The library ran out of memory during the run under way: what it built may lack what could not
// be made, so the run ends without writing.
bool& LibraryOutOfMemory() {
  static thread_local bool outOfMemory = false;
  return outOfMemory;
}

int32_t PDF_CALL RecordingErrorProc(const void* data, int32_t code, const char* message,
                                    int32_t type) {
  if (code == PDF_ERR_OUT_OF_MEMORY) LibraryOutOfMemory() = true;
  if (message != nullptr && (type & PDF_E_NOTICE) == 0) {
    LastLibraryErrorText() = message;
  }
  return OnPDFError(data, code, message, type);
}

void EndIfOutOfMemory() {
  if (LibraryOutOfMemory()) throw std::bad_alloc();
}

std::string WithLibraryReason(const std::string& what) {
  const std::string& reason = LastLibraryErrorText();
  return reason.empty() ? what : what + ": " + reason;
}

// The engine must go before the binding it uses, on every path out of a run.
struct RunResources {
  std::unique_ptr<TPDF> pdf;
  std::unique_ptr<CPDFEditText> engine;
  TFitCheck check;

  void Destroy() {
    engine.reset();
    pdf.reset();
  }
  ~RunResources() { Destroy(); }
};

std::string LibraryReasonOr(const std::string& fallback) {
  const std::string& reason = LastLibraryErrorText();
  return reason.empty() ? fallback : reason;
}

// A page number or link handle of `record` as an integer; a text that is none fails the run with a
// message that sends the user to the record of the variables file.
int32_t FieldNumber(const TFormat& record, const std::string& text, const char* field) {
  try {
    return StrToInt(text);
  } catch (const std::runtime_error&) {
    std::string where;
    if (record.Record != 0) {
      where = std::string(kVariablesFileName) + ", record " + std::to_string(record.Record) + ": ";
    }
    throw std::runtime_error(where + field + " '" + text + "' is not a number");
  }
}

// The enabled records of one page, as indices into the run's records, in list order.
struct PageRecords {
  int32_t Page = 0;
  std::vector<std::size_t> Records;
};

// The enabled records grouped by page, pages in the order of their first record. Page numbers
// and link handles are read here, so a record whose number is none stops the run before any
// page is changed.
std::vector<PageRecords> RecordsByPage(const TFormats& formats) {
  std::vector<PageRecords> pages;
  std::unordered_map<int32_t, size_t> pageIndex;
  for (size_t i = 0; i < formats.Count(); ++i) {
    const TFormat& record = formats.Objects(i);
    if (!record.Enabled) continue;
    const int32_t page = FieldNumber(record, record.Page, "page");
    if (!IsTextKind(record.Kind)) FieldNumber(record, record.LinkHandle, "link handle");
    const auto [at, added] = pageIndex.emplace(page, pages.size());
    if (added) pages.push_back(PageRecords{page, {}});
    pages[at->second].Records.push_back(i);
  }
  return pages;
}

// Replaces the text variables of one open page in one search and one rewriting, so a line that
// holds several tags is laid out once and comes out the same whatever the order of the records.
// A tag takes the value of its first record on the page, which the fit check names.
void ReplaceTextVariables(CPDFEditText& engine, TFitCheck* check, const TFormats& formats,
                          const PageRecords& page) {
  std::vector<std::u16string> tags;
  std::vector<std::u16string> values;
  std::vector<std::size_t> recordOfTag;
  for (const std::size_t i : page.Records) {
    const TFormat& record = formats.Objects(i);
    if (!IsTextKind(record.Kind)) continue;
    std::u16string tag = UTF8ToUTF16(record.TaggedText);
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) continue;
    tags.push_back(std::move(tag));
    values.push_back(UTF8ToUTF16(record.Value));
    recordOfTag.push_back(i);
  }
  if (tags.empty()) return;
  if (check != nullptr) check->BeginSearch(page.Page);
  if (engine.FindAllOf(tags) > 0) {
    if (check != nullptr) check->NoteMatches(engine.GetMatches(), recordOfTag);
    engine.ReplaceAllOf(values);
    if (check != nullptr) check->EndPage();
  }
}

// Applies the records of one page. A page the document lacks or a link that can't be changed
// leaves those records out, described in `notApplied`; the run goes on with the others.
void ReplaceVariablesOfPage(TPDF& pdf, CPDFEditText& engine, TFitCheck* check,
                            const TFormats& formats, const PageRecords& page,
                            std::vector<NotAppliedRecord>& notApplied) {
  LastLibraryErrorText().clear();
  if (pdf.EditPage(page.Page) == 0) {
    for (const std::size_t i : page.Records) {
      const TFormat& record = formats.Objects(i);
      notApplied.push_back({record.Page, record.VariableName,
                            LibraryReasonOr("page " + record.Page + " can't be opened")});
    }
    return;
  }
  ReplaceTextVariables(engine, check, formats, page);
  for (const std::size_t i : page.Records) {
    const TFormat& record = formats.Objects(i);
    if (IsTextKind(record.Kind)) continue;
    const int32_t handle = StrToInt(record.LinkHandle);
    const std::string target = SubstituteText(record.TaggedText, record.Value, record.VariableName);
    LastLibraryErrorText().clear();
    if (pdf.ChangeLinkAnnot(handle, target) < 0) {
      notApplied.push_back({record.Page, record.VariableName,
                            LibraryReasonOr("link " + record.LinkHandle + " can't be changed")});
    }
  }
  pdf.EndPage();
}

// Opens the rebrandable PDF on a worker thread while the window goes on serving messages: a
// damaged file may keep the library busy up to its open budget. The library is used by one
// thread at a time; this one waits for the worker before it goes on.
int32_t OpenImportFileServingMessages(TPDF& pdf, const std::string& path, RunObserver& observer) {
  // The library's report reaches the thread that made the call; it is handed back here.
  struct Opened {
    int32_t result;
    std::string errorText;
    bool outOfMemory;
  };
  std::future<Opened> opened = std::async(std::launch::async, [&pdf, &path] {
    const int32_t result = pdf.OpenImportFile(path, 0, "");
    return Opened{result, LastLibraryErrorText(), LibraryOutOfMemory()};
  });
  while (opened.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    observer.ServeMessages();
  }
  Opened done = opened.get();
  if (!done.errorText.empty()) LastLibraryErrorText() = std::move(done.errorText);
  if (done.outOfMemory) LibraryOutOfMemory() = true;
  return done.result;
}

// The fit of every value put in, and the warnings for those that don't fit.
void CollectFit(const TFitCheck& check, const TFormats& formats, RunResult& result) {
  result.Occurrences = check.Results();
  for (const TOccurrenceFit& fit : result.Occurrences) {
    if (fit.Fits()) continue;
    const TFormat& record = formats.Objects(fit.Record);
    result.FitWarnings.push_back(FitWarning{fit.Record, record.Page, record.VariableName, fit});
  }
}

void ShowFinished(RunObserver& observer) {
  observer.SetGaugeMax(100);
  observer.SetGaugeValue(100);
}

const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

bool IsSameFile(const struct stat& file, const std::string& other) {
  struct stat info {};
  return ::stat(other.c_str(), &info) == 0 && info.st_dev == file.st_dev &&
         info.st_ino == file.st_ino;
}

}  // namespace

TListRow RowFromRecord(const TFormat& record) {
  TListRow row;
  row.Caption = record.TaggedText;
  row.SubItems[kDefaultValue] = record.Value;
  row.SubItems[kKind] = record.Kind;
  row.SubItems[kPage] = record.Page;
  row.SubItems[kLinkHandle] = record.LinkHandle;
  row.SubItems[kVariableName] = record.VariableName;
  row.Record = record.Record;
  return row;
}

static const std::string& EffectiveValue(const TListRow& row) {
  const std::string& custom = row.SubItems[kCustomValue];
  return custom.empty() ? row.SubItems[kDefaultValue] : custom;
}

void RecordsFromRows(const std::vector<TListRow>& rows, const std::vector<TListRow>* distinctRows,
                     TFormats& formats, RunObserver& observer) {
  const int rowCount = static_cast<int>(rows.size());
  observer.SetGaugeMax(rowCount);
  observer.SetGaugeValue(0);
  observer.SetStatus(kStatusPreparing);
  formats.ClearAll();
  for (int i = 0; i < rowCount; ++i) {
    observer.SetGaugeValue(i + 1);
    observer.ServeMessages();
    const TListRow& row = rows[static_cast<size_t>(i)];
    auto record = std::make_unique<TFormat>();
    record->Enabled = true;
    record->TaggedText = row.Caption;
    record->Value = EffectiveValue(row);
    record->Kind = row.SubItems[kKind];
    record->Page = row.SubItems[kPage];
    record->LinkHandle = row.SubItems[kLinkHandle];
    record->VariableName = row.SubItems[kVariableName];
    record->Record = row.Record;
    std::string text = record->TaggedText;
    formats.AddObject(std::move(text), std::move(record));
  }
  if (distinctRows == nullptr) {
    return;
  }
  // The gauge keeps the length of the full list, as the preparation phase used it.
  observer.SetGaugeMax(rowCount);
  observer.SetGaugeValue(0);
  observer.SetStatus(kStatusRemovingDuplicates);
  for (size_t j = 0; j < distinctRows->size(); ++j) {
    observer.SetGaugeValue(static_cast<int>(j) + 1);
    const TListRow& row = (*distinctRows)[j];
    for (size_t k = 0; k < formats.Count(); ++k) {
      TFormat& record = formats.Objects(k);
      if (record.VariableName == row.SubItems[kVariableName]) {
        record.Value = EffectiveValue(row);
        record.Enabled = row.Checked;
      }
    }
  }
}

namespace {

// Characters of UTF-8 text: every byte but the continuation bytes starts one.
std::size_t CharacterCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

}  // namespace

std::string ValueLengthProblem(const TFormats& formats) {
  for (std::size_t i = 0; i < formats.Count(); ++i) {
    const TFormat& record = formats.Objects(i);
    // No more bytes than the limit is no more characters either; only longer values are counted.
    if (!record.Enabled || record.Value.size() <= kMaxValueLength) continue;
    const std::size_t length = CharacterCount(record.Value);
    if (length > kMaxValueLength) {
      return "The value of " + record.VariableName + " is too long: " + std::to_string(length) +
             " characters, at most " + std::to_string(kMaxValueLength);
    }
  }
  return {};
}

std::string OutputFileProblem(const std::string& output, const std::string& pdfFileName) {
  struct stat info {};
  if (::stat(output.c_str(), &info) != 0) return {};  // a new file, or the library will say why
  const std::string refused = "Cannot write the output file \"" + output + "\": ";
  if (!S_ISREG(info.st_mode)) return refused + "it is " + KindOfFile(info.st_mode);
  const std::string folder = std::filesystem::path(pdfFileName).parent_path().string();
  const std::string variables = VariablesFilePath(folder.empty() ? "." : folder);
  for (const std::string& own : {pdfFileName, variables}) {
    if (IsSameFile(info, own)) {
      return refused + "it is the package's own file \"" + own + "\"";
    }
  }
  return {};
}

RunResult RunRebranding(const RunOptions& options, TFormats& formats, RunObserver& observer) {
  RunResult result;
  std::string problem = ValueLengthProblem(formats);
  if (problem.empty() && options.WriteOutput) {
    problem = OutputFileProblem(options.OutputFileName, options.PDFFileName);
  }
  if (!problem.empty()) {
    ShowFinished(observer);
    observer.SetStatus(problem);
    observer.ServeMessages();
    return result;
  }
  RunResources run;
  LastLibraryErrorText().clear();
  LibraryOutOfMemory() = false;
  try {
    run.pdf = std::make_unique<TPDF>(options.LibraryName.empty() ? TPDF::DefaultLibraryName
                                                                 : options.LibraryName);
    run.engine = std::make_unique<CPDFEditText>(*run.pdf);
    if (options.CheckFit) run.check.Attach(*run.engine);
    TPDF& pdf = *run.pdf;
    const std::string outputPath = options.OutputFileName;

    pdf.CreateNewPDF("");
    pdf.SetOnErrorProc(nullptr, &RecordingErrorProc);
    pdf.SetImportFlags(kImportFlags);
    if (OpenImportFileServingMessages(pdf, options.PDFFileName, observer) < 0) {
      run.Destroy();
      observer.SetStatus(
          WithLibraryReason("Cannot open the rebrandable PDF \"" + options.PDFFileName + "\""));
      return result;
    }
    pdf.ImportPDFFile(1, 1.0, 1.0);
    pdf.CloseImportFile();

    const std::vector<PageRecords> pages = RecordsByPage(formats);
    observer.SetGaugeMax(static_cast<int>(formats.Count()));
    observer.SetGaugeValue(0);
    observer.SetStatus(kStatusReplacing);
    // Each page is opened once and its records handled together.
    int done = 0;
    for (const PageRecords& page : pages) {
      for (size_t r = 0; r < page.Records.size(); ++r) {
        observer.SetGaugeValue(++done);
        observer.RecordStep();
      }
      if (observer.StopRequested()) {
        run.Destroy();
        RunResult stopped;
        stopped.Stopped = true;
        return stopped;
      }
      ReplaceVariablesOfPage(pdf, *run.engine, options.CheckFit ? &run.check : nullptr, formats,
                             page, result.NotApplied);
      EndIfOutOfMemory();
    }
    observer.SetGaugeValue(static_cast<int>(formats.Count()));
    if (options.CheckFit) CollectFit(run.check, formats, result);
    EndIfOutOfMemory();
    if (!options.WriteOutput) {
      run.Destroy();
      result.Checked = true;
      ShowFinished(observer);
      observer.SetStatus(kStatusChecked);
      observer.ServeMessages();
      return result;
    }

    if (pdf.HaveOpenDoc() != 0) {
      LastLibraryErrorText().clear();
      pdf.SetOnErrorProc(nullptr, nullptr);
      if (pdf.OpenOutputFile(outputPath) == 0) {
        EndIfOutOfMemory();
        run.Destroy();
        observer.SetStatus("Cannot write the output file \"" + outputPath + "\"");
        return result;
      }
      pdf.SetOnErrorProc(nullptr, &RecordingErrorProc);
    }
    if (!pdf.CloseFile()) {
      EndIfOutOfMemory();
      // The library writes beside the target and renames only a complete file, so the old
      // file is still there; saying "saved" here would report a failure as success.
      run.Destroy();
      ShowFinished(observer);
      observer.SetStatus(WithLibraryReason("Cannot write the output file \"" + outputPath + "\""));
      observer.ServeMessages();
      return result;
    }
    result.Saved = true;
  } catch (const std::bad_alloc&) {
    // The engine and the library stop at once; neither has written anything.
    run.Destroy();
    ShowFinished(observer);
    observer.SetStatus(kStatusOutOfMemory);
    observer.ServeMessages();
    return RunResult{};
  } catch (const std::exception& failure) {
    if (std::string(failure.what()) != kEngineFailure) {
      observer.SetStatus(failure.what());
    }
    run.Destroy();
    ShowFinished(observer);
    observer.ServeMessages();
    result = RunResult{};
    return result;
  }
  run.Destroy();
  result.UnloadProblem = TPDF::LastDestructionError();
  ShowFinished(observer);
  std::string status = result.NotApplied.empty()
                           ? std::string(kStatusSaved)
                           : SavedWithRecordsNotAppliedStatus(result.NotApplied);
  // The file is written and complete whatever unloading the library met; say both.
  if (!result.UnloadProblem.empty())
    status += " (unloading the PDF library: " + result.UnloadProblem + ")";
  observer.SetStatus(status);
  observer.ServeMessages();
  return result;
}

std::string FitProblemText(const TOccurrenceFit& fit) {
  std::string text;
  if (fit.Overflow > 0.0) {
    const long points = std::max(1L, std::lround(fit.Overflow));
    text = "the line now runs " + std::to_string(points) + " pt past the right margin";
  }
  if (fit.Overlap != TOverlapKind::None) {
    if (!text.empty()) text += " and ";
    text += fit.Overlap == TOverlapKind::NextColumn ? "overlaps the text of the next column"
                                                    : "overlaps other text on the page";
  }
  return text;
}

std::string SavedWithRecordsNotAppliedStatus(const std::vector<NotAppliedRecord>& notApplied) {
  constexpr size_t kNamedInStatus = 3;
  const size_t count = notApplied.size();
  std::string status = "Rebranded PDF saved, but " + std::to_string(count) +
                       (count == 1 ? " record was" : " records were") + " not applied: ";
  for (size_t i = 0; i < count && i < kNamedInStatus; ++i) {
    if (i > 0) status += ", ";
    status += "page " + notApplied[i].Page + " (" + notApplied[i].VariableName + ")";
  }
  if (count > kNamedInStatus) status += " and " + std::to_string(count - kNamedInStatus) + " more";
  return status;
}

std::string SubstituteText(const std::string& source, const std::string& newText,
                           const std::string& oldText) {
  if (oldText.empty()) {
    return source;
  }
  std::string result;
  size_t from = 0;
  for (size_t at = source.find(oldText); at != std::string::npos; at = source.find(oldText, from)) {
    result.append(source, from, at - from);
    result += newText;
    from = at + oldText.size();
  }
  result.append(source, from, std::string::npos);
  return result;
}

int32_t StrToInt(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+' && first + 1 != last && first[1] != '-') {
    ++first;
  }
  int32_t value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  if (first == last || error != std::errc() || end != last) {
    throw std::runtime_error("'" + text + "' is not a valid integer value");
  }
  return value;
}

bool IsTextKind(const std::string& kind) { return kind == "Text" || kind == "Text Link"; }
