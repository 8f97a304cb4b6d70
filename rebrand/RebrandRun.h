// The rebranding run without any window: records made from the rows of the variable lists,
// the merge of the duplicate-free list's values, and the run itself, which imports the
// rebrandable PDF, replaces every enabled variable on its page and writes the output file.
// The desktop window and the command line both drive it through RunObserver.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "UGeneral.h"
#include "fit_check.h"

// One row of a variable list: the caption (column "Tagged text and links") and six sub-items:
// default value, custom value, kind, page, link handle, variable name.
struct TListRow {
  std::string Caption;
  std::array<std::string, 6> SubItems;
  bool Checked = true;     // the lists show no check boxes, so every row reads as checked
  std::size_t Record = 0;  // the record's place in the variables file (TFormat::Record)
};

enum RowItem : int {
  kDefaultValue = 0,
  kCustomValue = 1,
  kKind = 2,
  kPage = 3,
  kLinkHandle = 4,
  kVariableName = 5
};

// Makes the row that shows one record (custom value empty).
TListRow RowFromRecord(const TFormat& record);

// Where a run shows its progress and its outcome.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void SetGaugeMax(int maximum) = 0;
  virtual void SetGaugeValue(int value) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  // Lets the window draw and handle input; nothing to do on the command line.
  virtual void ServeMessages() {}
  // Called once per record of the replacement, after its gauge step, so a window can stay
  // responsive on long books.
  virtual void RecordStep() {}
  // Asked once per record: true ends the run at once, writing nothing (a preview that newer
  // values have made useless).
  virtual bool StopRequested() { return false; }
};

struct RunOptions {
  std::string PDFFileName;     // the rebrandable PDF
  std::string OutputFileName;  // the PDF to write
  std::string LibraryName;     // the core library file; empty: the platform's default name
  // False: everything is replaced and measured, but no file is written (a check of the values).
  bool WriteOutput = true;
  // False: the fit of the values is not measured (what the check costs is measured so).
  bool CheckFit = true;
};

// The status texts of a run, in the order they appear.
inline constexpr const char* kStatusPreparing = "Preparing variables to replace...";
inline constexpr const char* kStatusRemovingDuplicates = "Removing duplicated variables...";
inline constexpr const char* kStatusReplacing = "Replacing variables...";
inline constexpr const char* kStatusSaved = "Rebranded PDF saved!";
inline constexpr const char* kStatusChecked = "Values checked; nothing was written";
// The end of a run that ran out of memory, wherever that happened.
inline constexpr const char* kStatusOutOfMemory =
    "Out of memory: the rebranding was stopped and nothing was written";

// Rebuilds `formats` from the rows of the list of every occurrence (a record per row with its
// effective value) and, when `distinctRows` is given (duplicates switch ticked), gives every
// record the value of the distinct row whose variable name equals its own byte for byte.
void RecordsFromRows(const std::vector<TListRow>& rows, const std::vector<TListRow>* distinctRows,
                     TFormats& formats, RunObserver& observer);

// A record the run could not apply (its page is missing, or its link can't be changed); the
// rest of the document is rebranded and saved without it.
struct NotAppliedRecord {
  std::string Page;
  std::string VariableName;
  std::string Reason;  // the library's message
};

// An occurrence whose value doesn't fit its line, named as the user knows it.
struct FitWarning {
  std::size_t Record = 0;  // index of the run's record in the formats it was given
  std::string Page;
  std::string VariableName;
  TOccurrenceFit Fit;
};

struct RunResult {
  bool Saved = false;    // the output file was written, complete
  bool Checked = false;  // a run without output went through every record
  bool Stopped = false;  // the observer asked the run to stop; nothing was written
  std::vector<NotAppliedRecord> NotApplied;
  // Every occurrence replaced in page or template text, with its line before and after, in run
  // order; and those that don't fit.
  std::vector<TOccurrenceFit> Occurrences;
  std::vector<FitWarning> FitWarnings;
  // The library couldn't be unloaded after the output file was written; the file is sound.
  std::string UnloadProblem;

  explicit operator bool() const { return Saved; }
  bool SavedWholly() const { return Saved && NotApplied.empty(); }
};

// Runs the rebranding of `formats`. Failures show in the status text (a failed library call,
// "-1", leaves the status as it was); the output file is replaced only by a complete new one,
// so a failed run leaves an existing file as it was. Records that can't be applied don't stop
// the run: the file is saved with every other one, and the status says which were left out.
RunResult RunRebranding(const RunOptions& options, TFormats& formats, RunObserver& observer);

// The longest value a variable may take, in characters. Values are names, addresses and short
// sentences; a longer one is refused before the run starts rather than laid out on a page.
inline constexpr std::size_t kMaxValueLength = 4096;

// Why the values of `formats` can't be put in, or an empty text: the first enabled record whose
// value is longer than kMaxValueLength, named by its variable.
std::string ValueLengthProblem(const TFormats& formats);

// Why a run must not write `output`, or an empty text when it may. An output that is one of the
// package's own files ("file.dat" or "variables.dat" beside `pdfFileName`, compared as files, so
// another spelling, a link or a hard link is caught) would destroy the package; one that exists
// and is not a regular file (a folder, a device, a FIFO) would be replaced by a regular file.
std::string OutputFileProblem(const std::string& output, const std::string& pdfFileName);

// What is wrong with an occurrence that doesn't fit: "the line now runs 23 pt past the right
// margin", "overlaps the text of the next column", or both.
std::string FitProblemText(const TOccurrenceFit& fit);

// The status text of a run that saved its file but could not apply `notApplied` (not empty):
// how many, and the first few as "page P (NAME)".
std::string SavedWithRecordsNotAppliedStatus(const std::vector<NotAppliedRecord>& notApplied);

// `source` with every occurrence of `oldText` replaced by `newText`, left to right, without
// overlaps; an empty `oldText` leaves `source` unchanged.
std::string SubstituteText(const std::string& source, const std::string& newText,
                           const std::string& oldText);

// Decimal text to a 32-bit integer; throws std::runtime_error
// "'<text>' is not a valid integer value" otherwise.
int32_t StrToInt(const std::string& text);

// True for the kinds whose occurrences are text in the page content ("Text", "Text Link",
// byte for byte); every other kind is a link annotation.
bool IsTextKind(const std::string& kind);
