// corvella rebrand: the whole road of one rebranding without a window.

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>

#include "CodePage.h"
#include "FileBytes.h"
#include "PackageCheck.h"
#include "RebrandRun.h"
#include "UGeneral.h"
#include "command_line.h"
#include "commands.h"

namespace {

// Filled by the `take` callbacks while ParseArguments runs. The --values pairs and the --set pairs
// are kept apart so that RunRebrand can put --set last, whatever order they had on the command
// line.
struct RebrandOptions {
  std::string packageFolder;
  std::string outputFile;
  std::vector<std::pair<std::string, std::string>> fromFile;  // --values, in the order given
  std::vector<std::pair<std::string, std::string>> fromSet;   // --set, in the order given
  bool checkOnly = false;
};

// Only spaces and tabs are blanks. An empty or all-blank text gives an empty view, and the npos
// check must come first because substr would otherwise get a bad length. For example, "  AB \t"
// has first 2 and last 3, so it gives "AB".
std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// NAME=VALUE as given; `trimBlanks` takes the blanks around NAME and "=" away, as a values file
// is written by hand ("NAME = VALUE"), while a --set value is used exactly as typed.
std::pair<std::string, std::string> SplitAssignment(std::string_view text, const std::string& where,
                                                    bool trimBlanks) {
  // The split is at the first '=', so a value may itself hold '='. "A=b=c" gives name "A" and
  // value "b=c", and "A=" gives an empty value.
  const std::size_t equals = text.find('=');
  std::string_view name = equals == std::string_view::npos ? text : text.substr(0, equals);
  if (trimBlanks) name = TrimBlanks(name);
  if (equals == std::string_view::npos || name.empty()) {
    throw UsageError(where + ": expected NAME=VALUE, got '" + std::string(text) + "'");
  }
  std::string_view value = text.substr(equals + 1);
  // Only the blanks before the value are removed; trailing blanks stay. When the value is all
  // blanks, find_first_not_of gives npos, and min caps it at size, which leaves an empty value.
  if (trimBlanks) value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
  return {std::string(name), std::string(value)};
}

// The values file is read whole and, like the variables file, as Windows-1252 when it is not
// valid UTF-8.
void ReadValuesFile(const std::string& path,
                    std::vector<std::pair<std::string, std::string>>& out) {
  std::string bytes;
  try {
    bytes = ReadBoundedFile(path, kMaxValuesFileSize, "the values file");
  } catch (const std::runtime_error& failure) {
    // Turned into a UsageError so that main exits with kExitUsage, not with the status for an
    // unexpected error.
    throw UsageError(failure.what());
  }
  // The text is converted before it is split, so names are compared as UTF-8 against the package's
  // variable names.
  const std::string text = FileTextToUTF8(bytes);
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    // Without a final newline, `end` is the size of the text, so `start` passes it and the loop
    // ends. A text ending in "\n" adds no empty last line.
    start = end + 1;
    // Skipped lines are counted too, so an error names the line as an editor shows it.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only a '#' after leading blanks makes a comment; a '#' inside a value is kept.
    if (TrimBlanks(line).empty() || TrimBlanks(line).front() == '#') continue;
    // Pairs are appended, so a second --values file adds to the same list, and its later values
    // win in ApplyValues.
    out.push_back(SplitAssignment(line, path + ":" + std::to_string(number), true));
  }
}

// The callbacks keep a reference to `options`, so `options` must outlive every use of the returned
// CommandLine. No option is marked required, because --output and --check exclude each other;
// RunRebrand checks that choice.
cli::CommandLine RebrandCommandLine(RebrandOptions& options) {
  return {
      .command = "rebrand",
      .operands = {},
      .forms = {"[--package DIR] --output FILE [--set NAME=VALUE]...\n"
                "                        [--values FILE]",
                "[--package DIR] --check [--set NAME=VALUE]... [--values FILE]"},
      .options = {cli::PackageOption(options.packageFolder),
                  {.name = "--output",
                   .valueName = "FILE",
                   .help = "the rebranded PDF to write; an existing file is replaced only by a\n"
                           "complete new one, so a failed run leaves it as it was",
                   .take =
                       [&options](const std::string& value) {
                         // An empty name is refused here because RunRebrand reads an empty
                         // outputFile as "--output not given".
                         if (value.empty()) throw UsageError("option --output needs a file name");
                         options.outputFile = value;
                       }},
                  {.name = "--check",
                   .valueName = {},
                   .help = "rebrand in memory and tell which values don't fit; write nothing",
                   .take = [&options](const std::string&) { options.checkOnly = true; }},
                  {.name = "--set",
                   .valueName = "NAME=VALUE",
                   .help = "gives VALUE to every occurrence of the variable NAME (the variable\n"
                           "name of the variables file, byte for byte); may be repeated",
                   .repeatable = true,
                   .take =
                       [&options](const std::string& value) {
                         // An argument is its own edge: one that is not UTF-8 came from a
                         // Windows-1252 terminal.
                         options.fromSet.push_back(
                             SplitAssignment(SystemToUTF8(value), "--set", false));
                       }},
                  {.name = "--values",
                   .valueName = "FILE",
                   .help = "reads NAME=VALUE lines from FILE (UTF-8, or Windows-1252 when the\n"
                           "file is not valid UTF-8); blanks around NAME and \"=\" are ignored;\n"
                           "blank lines and lines starting with '#' are skipped; --set wins\n"
                           "over FILE; at most 1 MiB",
                   .take =
                       [&options](const std::string& value) {
                         // The file is read while parsing, so an unreadable file fails the run
                         // before the package is looked at.
                         ReadValuesFile(value, options.fromFile);
                       }}},
      .description =
          "Checks the package (\"variables.dat\" and \"file.dat\" in DIR; without --package, "
          "the\n"
          "current folder when it holds a package, else the program's folder; the folder used is\n"
          "named on stderr), gives the variables their values and writes the rebranded PDF to "
          "FILE.\n",
      .notes =
          "A value may hold up to 4,096 characters.\n"
          "\n"
          "A variable without a value keeps its default value; `corvella list` shows the names.\n"
          "Progress and the run's status texts go to stderr; \"Rebranded PDF saved!\" ends a\n"
          "successful run.\n"
          "\n"
          "Records that can't be applied (a page the PDF lacks, a link that can't be changed) "
          "are\n"
          "left out and named on stderr; the rest is saved.\n"
          "\n"
          "Every value whose line now ends past the right margin of its text block, or runs over\n"
          "other text, is named on stderr, one line each:\n"
          "  corvella: page 3 (AUTHOR): the line now runs 23 pt past the right margin\n"
          "\n"
          "Exit status: 0 when the PDF was saved, 1 when the run failed and nothing was written,\n"
          "2 on a usage error or a package that fails its check, 3 when the PDF was saved with\n"
          "records not applied. With --check: 0 when every value fits, 4 when some don't, 1 and\n"
          "2 as above.\n",
  };
}

// Gives the rows their custom values; every NAME must be a variable of the package.
void ApplyValues(const std::vector<std::pair<std::string, std::string>>& values,
                 std::vector<TListRow>& rows) {
  // Every name is checked before any row is given its value. The std::set is sorted, so the error
  // lists the variables in byte order.
  std::set<std::string> known;
  for (const TListRow& row : rows) known.insert(row.SubItems[kVariableName]);
  for (const auto& [name, value] : values) {
    if (!known.contains(name)) {
      std::string list;
      for (const std::string& each : known) list += "\n  " + cli::DisplayText(each);
      throw UsageError("unknown variable '" + name + "'; the package's variables are:" +
                       (list.empty() ? std::string("\n  (none)") : list));
    }
    // Every row with the name gets the value, because one variable can appear in many records. A
    // later pair for the same name overwrites an earlier one.
    for (TListRow& row : rows) {
      if (row.SubItems[kVariableName] == name) row.SubItems[kCustomValue] = value;
    }
  }
}

// Status texts as lines on stderr, the gauge as a bar below the latest one when stderr is a
// terminal. The bar is redrawn in place (the rest of the line cleared, so no digits of a longer
// earlier bar stay) and erased before the next line and at the end.
class TerminalObserver final : public RunObserver {
 public:
  // The bar is drawn only when stderr is a terminal; redirected output gets the status lines
  // alone.
  TerminalObserver() : bar_(isatty(STDERR_FILENO) != 0) {}
  // Erasing on destruction also clears the bar when an exception leaves RunRebrand.
  ~TerminalObserver() override { EraseBar(); }

  void SetGaugeMax(int maximum) override {
    // A negative maximum becomes 0, which turns drawing off in DrawBar. The value is lowered so
    // that it never exceeds the new maximum.
    maximum_ = std::max(0, maximum);
    value_ = std::min(value_, maximum_);
    DrawBar();
  }
  void SetGaugeValue(int value) override {
    value_ = std::clamp(value, 0, maximum_);
    DrawBar();
  }
  void SetStatus(const std::string& text) override {
    // The bar is erased first so that the status line starts at column 0 and no bar stays above
    // it.
    EraseBar();
    cli::Say(text);
  }
  // Removes the bar for good, before the closing lines.
  void Finish() {
    EraseBar();
    // Turning `bar_` off makes any later gauge call draw nothing after the closing lines.
    bar_ = false;
  }

 private:
  // "\r" returns to column 0, and the ANSI sequence ESC [ K clears the rest of the line.
  static constexpr const char* kClearLine = "\r\033[K";

  void DrawBar() {
    if (!bar_ || maximum_ == 0) return;
    constexpr int kWidth = 40;
    // value_ is kept within [0, maximum_], so 0 <= filled <= kWidth.
    const auto filled = static_cast<std::size_t>(value_ * kWidth / maximum_);
    std::cerr << kClearLine << "[" << std::string(filled, '#') << std::string(kWidth - filled, ' ')
              << "] " << value_ << "/" << maximum_ << std::flush;
    drawn_ = true;
  }
  void EraseBar() {
    // Without `drawn_`, a run that never drew a bar would still write clear sequences to stderr.
    if (drawn_) std::cerr << kClearLine << std::flush;
    drawn_ = false;
  }

  bool bar_;
  bool drawn_ = false;
  int maximum_ = 0;
  int value_ = 0;
};

void SayNotApplied(const RunResult& result) {
  for (const NotAppliedRecord& record : result.NotApplied) {
    cli::Say("not applied: page " + cli::DisplayText(record.Page) + ", variable " +
             cli::DisplayText(record.VariableName) + ": " + record.Reason);
  }
}

void SayFitWarnings(const RunResult& result) {
  for (const FitWarning& warning : result.FitWarnings) {
    cli::Say("page " + cli::DisplayText(warning.Page) + " (" +
             cli::DisplayText(warning.VariableName) + "): " + FitProblemText(warning.Fit));
  }
}

}  // namespace

int RunRebrand(const std::vector<std::string>& arguments) {
  RebrandOptions options;
  const cli::CommandLine line = RebrandCommandLine(options);
  if (!cli::ParseArguments(line, arguments)) {
    std::cout << cli::Help(line);
    return kExitSuccess;
  }
  if (options.checkOnly && !options.outputFile.empty()) {
    throw UsageError("rebrand: --check writes nothing; leave --output away");
  }
  if (!options.checkOnly && options.outputFile.empty()) {
    throw UsageError("rebrand: --output FILE is required");
  }
  // --set wins over --values: later values of a variable replace earlier ones.
  std::vector<std::pair<std::string, std::string>> values = options.fromFile;
  // --set pairs come last, so ApplyValues applies them after the values file. AUTHOR=A in the file
  // and --set AUTHOR=B give B.
  values.insert(values.end(), options.fromSet.begin(), options.fromSet.end());
  // The folder ends in '/', so the PDF name can be joined to it directly.
  const std::string folder = cli::PackageFolder(options.packageFolder);
  const std::string pdfFileName = folder + kPDFFileName;
  const PackageCheckResult check = CheckPackage(folder, pdfFileName);
  if (!check.ok) {
    cli::Say(check.message);
    // A package that fails its check exits with 2 before anything is loaded.
    return kExitUsage;
  }
  TFormats formats;
  std::vector<std::string> notices;
  formats.LoadAll(VariablesFilePath(folder), &notices);
  // Notices are only reported; they do not stop the run.
  for (const std::string& notice : notices) cli::Say("notice: " + notice);
  // The observer is made before the rows because RecordsFromRows reports through it.
  TerminalObserver observer;
  {
    // The rows only carry the values to the records: they are gone before the run.
    std::vector<TListRow> rows;
    rows.reserve(formats.Count());
    for (std::size_t i = 0; i < formats.Count(); ++i)
      rows.push_back(RowFromRecord(formats.Objects(i)));
    // An unknown name throws here, before any PDF work or output.
    ApplyValues(values, rows);
    RecordsFromRows(rows, nullptr, formats, observer);
  }
  RunOptions run;
  run.PDFFileName = pdfFileName;
  run.OutputFileName = options.outputFile;
  // --check runs the same rebranding but writes no file.
  run.WriteOutput = !options.checkOnly;
  const RunResult result = RunRebranding(run, formats, observer);
  // The bar is removed before the closing lines, so they are not drawn over.
  observer.Finish();
  if (options.checkOnly) {
    if (!result.Checked) {
      cli::Say("the check failed");
      return kExitFailure;
    }
    SayNotApplied(result);
    SayFitWarnings(result);
    // Records that were not applied are named, but only fit warnings change the exit status of a
    // check.
    return result.FitWarnings.empty() ? kExitSuccess : kExitDoesNotFit;
  }
  if (!result.Saved) {
    cli::Say("the rebranding failed; \"" + options.outputFile + "\" was not written");
    return kExitFailure;
  }
  cli::Say("output: " + options.outputFile);
  SayNotApplied(result);
  SayFitWarnings(result);
  // This problem is reported, but it does not change the exit status, because the output was
  // saved.
  if (!result.UnloadProblem.empty()) {
    cli::Say("the output is complete, but unloading the PDF library failed: " +
             result.UnloadProblem);
  }
  return result.NotApplied.empty() ? kExitSuccess : kExitNotApplied;
}
