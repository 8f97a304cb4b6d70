// `corvella rebrand --check` and the fit warnings of `corvella rebrand`, on pages whose tags sit
// where a long value runs past the margin or into the next column (tests/fixtures/fit).

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "corvella_process.h"

namespace {

namespace fs = std::filesystem;

const std::string kFitFixtures = std::string(CORVELLA_FIXTURES_DIR) + "/fit/";

// A package of `fixture` in `dir`.
std::string MakePackage(TempDir& dir, const std::string& fixture) {
  const std::string folder = dir.File("package");
  const Outcome made = RunCorvella({"make-package", kFitFixtures + fixture, "--output", folder});
  EXPECT_EQ(made.status, 0) << made.err;
  return folder;
}

int CountLines(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

struct CheckCase {
  const char* name;
  const char* fixture;
  std::vector<std::string> values;  // --set arguments
  int status;
  // Lines stderr must hold, each once; and how many fit warnings in all.
  std::vector<std::string> warnings;
};

class CheckCommand : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckCommand, NamesEveryValueThatDoesNotFitAndWritesNothing) {
  const CheckCase& c = GetParam();
  TempDir dir;
  const std::string package = MakePackage(dir, c.fixture);
  std::vector<std::string> arguments = {"rebrand", "--package", package, "--check"};
  for (const std::string& value : c.values) {
    arguments.push_back("--set");
    arguments.push_back(value);
  }
  const Outcome checked = RunCorvella(arguments, dir.Folder());
  EXPECT_EQ(checked.status, c.status) << checked.err;
  for (const std::string& warning : c.warnings) {
    EXPECT_EQ(CountLines(checked.err, "corvella: " + warning + "\n"), 1) << checked.err;
  }
  EXPECT_EQ(CountLines(checked.err, "corvella: page "), static_cast<int>(c.warnings.size()))
      << checked.err;
  // Nothing but the package in the folder: the check writes no PDF anywhere.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Folder())) ++entries;
  EXPECT_EQ(entries, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CheckCommand,
    ::testing::Values(
        // The tag ends a line as long as its block: a longer name runs past the margin, on both
        // pages that hold it; the short last line takes a longer value and stays inside.
        CheckCase{"line_that_overflows",
                  "one_column.pdf",
                  {"AUTHOR=Jonathan Smith-Barnes", "SITE=www.jonathan-smith.org"},
                  4,
                  {"page 1 (AUTHOR): the line now runs 32 pt past the right margin",
                   "page 2 (AUTHOR): the line now runs 43 pt past the right margin"}},
        // The left column's line would run over the right column's text beside it: it is
        // narrowed to end before that text, still past its own column's margin.
        CheckCase{"line_over_the_next_column",
                  "two_columns.pdf",
                  {"AUTHOR=Bartholomew Fitzgerald-Worthington"},
                  4,
                  {"page 1 (AUTHOR): the line now runs 91 pt past the right margin"}},
        // Values shorter than their tags, and one longer on a line with room to spare.
        CheckCase{
            "values_that_fit", "one_column.pdf", {"AUTHOR=Jo Doe", "SITE=www.jo-doe.org"}, 0, {}},
        CheckCase{"column_value_that_fits", "two_columns.pdf", {"AUTHOR=Jo Doe"}, 0, {}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(CheckCommand, RebrandSavesAndNamesTheValuesThatDoNotFit) {
  TempDir dir;
  const std::string package = MakePackage(dir, "two_columns.pdf");
  const Outcome rebranded =
      RunCorvella({"rebrand", "--package", package, "--output", dir.File("out.pdf"), "--set",
                   "AUTHOR=Bartholomew Fitzgerald-Worthington"});
  EXPECT_EQ(rebranded.status, 0) << "saved as asked: the warning is news, not a failure";
  EXPECT_TRUE(fs::exists(dir.File("out.pdf")));
  EXPECT_EQ(CountLines(rebranded.err, "corvella: page 1 (AUTHOR): the line now runs "), 1)
      << rebranded.err;
}

TEST(CheckCommand, CheckAndOutputTogetherAreAUsageError) {
  TempDir dir;
  const std::string package = MakePackage(dir, "two_columns.pdf");
  const Outcome both =
      RunCorvella({"rebrand", "--package", package, "--check", "--output", dir.File("out.pdf")});
  EXPECT_EQ(both.status, 2) << both.err;
  EXPECT_FALSE(fs::exists(dir.File("out.pdf")));
}

}  // namespace
