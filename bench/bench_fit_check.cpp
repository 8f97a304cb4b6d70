// What the fit check costs: the same rebranding run with and without it, on a package, and the
// share of the run the check takes.
//
//   bench_fit_check PACKAGE_DIR OUT.pdf CORE_LIBRARY [NAME=VALUE]...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "PackageCheck.h"
#include "RebrandRun.h"
#include "UGeneral.h"

namespace {

// Implements every gauge and status callback as a no-op, so the timed runs report no progress and
// spend nothing on it.
class SilentObserver final : public RunObserver {
 public:
  void SetGaugeMax(int) override {}
  void SetGaugeValue(int) override {}
  void SetStatus(const std::string&) override {}
};

// Seconds of the fastest of `rounds` runs, so other work on the machine weighs least.
double FastestRun(const std::string& folder, const std::vector<std::string>& values,
                  const RunOptions& options, int rounds, std::size_t& warnings) {
  // Starts far above any real time, so the first round's time always replaces it.
  double best = 1e300;
  for (int round = 0; round < rounds; ++round) {
    TFormats formats;
    formats.LoadAll(VariablesFilePath(folder), nullptr);
    std::vector<TListRow> rows;
    for (std::size_t i = 0; i < formats.Count(); ++i)
      rows.push_back(RowFromRecord(formats.Objects(i)));
    // Each NAME=VALUE is split at its first '='. Every row whose variable name equals NAME
    // exactly, with letter case counted, gets VALUE as its custom value. For example, "BRAND=Blue"
    // sets "Blue" on every BRAND row.
    for (const std::string& assignment : values) {
      const std::size_t equals = assignment.find('=');
      for (TListRow& row : rows) {
        if (row.SubItems[kVariableName] == assignment.substr(0, equals)) {
          row.SubItems[kCustomValue] = assignment.substr(equals + 1);
        }
      }
    }
    // The records are rebuilt from the rows on every round, so each run starts from a freshly
    // loaded package.
    SilentObserver observer;
    RecordsFromRows(rows, nullptr, formats, observer);
    // The clock starts only after loading and applying the values, so just RunRebranding is
    // measured.
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = RunRebranding(options, formats, observer);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A run that saved nothing ends the benchmark with status 1 instead of reporting its time.
    if (!result.Saved) {
      std::fprintf(stderr, "the run failed\n");
      std::exit(1);
    }
    // This is overwritten on each round, so the caller sees the count from the last round.
    warnings = result.FitWarnings.size();
    best = std::min(best, seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PACKAGE_DIR OUT.pdf CORE_LIBRARY [NAME=VALUE]...\n", argv[0]);
    return 2;
  }
  // The trailing "/" lets package file names be appended directly.
  const std::string folder = std::string(argv[1]) + "/";
  // Every argument after the third is a NAME=VALUE assignment.
  const std::vector<std::string> values(argv + 4, argv + argc);
  RunOptions options;
  options.PDFFileName = folder + kPDFFileName;
  options.OutputFileName = argv[2];
  options.LibraryName = argv[3];
  constexpr int kRounds = 3;
  std::size_t warnings = 0;
  // Both passes use the same options and values and differ only in CheckFit. Only the warnings
  // count from the second pass is printed.
  options.CheckFit = false;
  const double without = FastestRun(folder, values, options, kRounds, warnings);
  options.CheckFit = true;
  const double with = FastestRun(folder, values, options, kRounds, warnings);
  std::printf("run without the fit check: %.3f s\n", without);
  std::printf("run with the fit check:    %.3f s (%zu values don't fit)\n", with, warnings);
  // The check's share is taken relative to the run without it. For example, 2.000 s without and
  // 2.500 s with gives 0.500 s and 25.0 %. A zero baseline prints 0.0 instead of dividing by zero.
  std::printf("fit check: %.3f s, %.1f %% of the run\n", with - without,
              without > 0 ? 100.0 * (with - without) / without : 0.0);
  return 0;
}
