// The rebranding run against the scriptable fake library: the calls it makes, in order, and
// what the user sees of its progress and outcome.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RebrandRun.h"
#include "TestSupport.h"
#include "fake_control.h"

namespace {

// Observer that keeps the last gauge maximum and value, every status in order, and how many times
// messages were served.
class RecordingObserver final : public RunObserver {
 public:
  void SetGaugeMax(int maximum) override { gaugeMax = maximum; }
  void SetGaugeValue(int value) override { gaugeValue = value; }
  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void ServeMessages() override { ++served; }

  // The latest status, or "" before any was set.
  std::string Status() const { return statuses.empty() ? "" : statuses.back(); }

  int gaugeMax = 0;
  int gaugeValue = 0;
  int served = 0;
  std::vector<std::string> statuses;
};

// Builds a row as the variables list holds it. The caption is the tagged text, and the sub-items
// run default value, custom value, kind, page, handle, name. An empty custom value leaves the
// default in effect, but blanks count as a value.
TListRow Row(std::string tagged, std::string defaultValue, std::string kind, std::string page,
             std::string handle, std::string name, std::string custom = "") {
  TListRow row;
  row.Caption = std::move(tagged);
  row.SubItems = {std::move(defaultValue), std::move(custom), std::move(kind),
                  std::move(page),         std::move(handle), std::move(name)};
  return row;
}

class RunTest : public ::testing::Test {
 protected:
  // Each test starts from a reset fake, so scripted records, failures and the call log of an
  // earlier test do not carry over.
  void SetUp() override {
    fake.reset();
    options.PDFFileName = "/package/file.dat";
    options.OutputFileName = "/out/rebranded.pdf";
    options.LibraryName = FAKEPDF_PATH;
  }

  // One record on the page holding the text "[[x]]" in one piece.
  void ScriptTag() { ScriptText(u"[[x]]", 0, 50); }

  // A record on the page's first line holding `text` in one piece at x.
  void ScriptText(const std::u16string& text, double x, float width) {
    // Only its address matters: it identifies the font to the fake. Being static, it stays valid
    // for every record that points at it.
    static int fontIdentity;
    TPDFFontInfo font{};
    font.FontName = "Helvetica";
    font.FontType = PDF_FT_TYPE1;
    fake.set_font_info(&fontIdentity, &font);
    fakepdf::ScriptRecord record;
    record.fields.Font = &fontIdentity;
    record.fields.SpaceWidth = 2.5f;
    // The text matrix's e is the x position of the piece.
    record.fields.tm.e = x;
    record.Piece(text, width);
    fake.AddRecord(-1, record);
  }

  // Turns the rows into formats, reporting to the same observer, then runs the rebranding. It
  // returns whether the file was saved and keeps the full result in result. When distinct is
  // given, its checked state and custom values apply to the records of the same name.
  bool Run(const std::vector<TListRow>& rows, const std::vector<TListRow>* distinct = nullptr) {
    RecordsFromRows(rows, distinct, formats, observer);
    result = RunRebranding(options, formats, observer);
    return result.Saved;
  }

  fakepdf::FakeControl fake;
  RunOptions options;
  TFormats formats;
  RecordingObserver observer;
  RunResult result;
};

TEST_F(RunTest, CallsTheLibraryInOrderForTextAndLinkVariables) {
  ScriptTag();
  ASSERT_TRUE(Run({Row("[[x]]", "Bob", "Text", "2", "", "x"),
                   Row("http://a/ID/ID", "me", "Link", "3", "7", "ID")}));
  const std::string log = fake.Log();
  const std::vector<std::string> expectedInOrder = {
      "pdfCreateNewPDFA \"\"",
      "pdfSetOnErrorProc null nonnull",
      "pdfSetImportFlags 2415919102",
      "pdfOpenImportFileA \"/package/file.dat\" 0 \"\"",
      "pdfImportPDFFile 1 1 1",
      "pdfCloseImportFile",
      "pdfEditPage 2",
      "pdfWriteTextMatrixExW [1 0 0 1 0 0] \"Bob\" 3",
      "pdfEndPage",
      "pdfEditPage 3",
      "pdfChangeLinkAnnot 7 \"http://a/me/me\"",
      "pdfEndPage",
      "pdfHaveOpenDoc",
      "pdfSetOnErrorProc null null",
      "pdfOpenOutputFileA \"/out/rebranded.pdf\"",
      "pdfSetOnErrorProc null nonnull",
      "pdfCloseFile",
  };
  size_t from = 0;
  for (const std::string& line : expectedInOrder) {
    // Each expected call must appear as a log line after the previous match. Other calls may come
    // in between, but the order is fixed.
    const size_t at = log.find(line + "\n", from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\nlog:\n" << log;
    // Moving past the match keeps a repeated call, such as the second "pdfSetOnErrorProc null
    // nonnull", from matching the earlier line.
    from = at + line.size();
  }
  EXPECT_EQ(fake.live_instances(), 0) << "the binding's instance must be deleted";
  // A clean run shows exactly three statuses and ends with the gauge full at 100.
  EXPECT_EQ(observer.statuses,
            (std::vector<std::string>{kStatusPreparing, kStatusReplacing, kStatusSaved}));
  EXPECT_EQ(observer.gaugeMax, 100);
  EXPECT_EQ(observer.gaugeValue, 100);
}

// The records of a page are handled together: the page is opened once, and a line holding
// two tags is written the same whatever the order of their records.
TEST_F(RunTest, RecordsOfAPageAreHandledTogetherInAnyOrder) {
  options.CheckFit = false;  // the fit check reads the page once more, after the replacement
  // Scripts the same two-record page from scratch for each row order, and returns each write as
  // text@x.
  auto writesFor = [&](const std::vector<TListRow>& rows) {
    fake.reset();
    ScriptTag();
    // Starts at x 50, just after the 50-wide first piece, so both tags sit on the page's first
    // line.
    ScriptText(u" [[y]] end", 50, 100);
    EXPECT_TRUE(Run(rows));
    EXPECT_EQ(fake.call_count("pdfEditPage"), 1);
    std::vector<std::string> writes;
    for (const fakepdf::Write& w : fake.Writes()) {
      writes.push_back(w.text + "@" + std::to_string(w.matrix.e));
    }
    return writes;
  };
  const TListRow x = Row("[[x]]", "Longer value", "Text", "1", "", "x");
  const TListRow y = Row("[[y]]", "Y", "Text", "1", "", "y");
  const std::vector<std::string> inOrder = writesFor({x, y});
  EXPECT_EQ(inOrder.size(), 4u);
  // The reversed row order must give the same texts at the same x positions, in the same order.
  EXPECT_EQ(writesFor({y, x}), inOrder);
}

// Opening a damaged file may keep the library busy for seconds: the window goes on serving
// its messages meanwhile.
TEST_F(RunTest, WindowIsServedWhileTheLibraryOpensThePdf) {
  // The import call is delayed; at least five ServeMessages calls show the observer was served
  // during the wait.
  fake.set_delay("pdfOpenImportFileA", 300);
  // With no rows, the PDF is still opened, imported and saved.
  ASSERT_TRUE(Run({}));
  EXPECT_GE(observer.served, 5);
}

TEST_F(RunTest, TagNotOnThePageChangesNothingAndTheRunGoesOn) {
  // No record was scripted, so "[[missing]]" is not found; the run writes nothing and still ends
  // saved.
  ASSERT_TRUE(Run({Row("[[missing]]", "v", "Text", "1", "", "m")}));
  EXPECT_EQ(fake.write_count(), 0);
  EXPECT_EQ(observer.Status(), kStatusSaved);
}

TEST_F(RunTest, DisabledRecordIsSkipped) {
  TListRow row = Row("[[x]]", "v", "Text", "1", "", "x");
  // The distinct row carries the checked state. Unchecked, its record is disabled, so no page is
  // even opened.
  TListRow distinct = row;
  distinct.Checked = false;
  std::vector<TListRow> distinctRows{distinct};
  ASSERT_TRUE(Run({row}, &distinctRows));
  EXPECT_EQ(fake.call_count("pdfEditPage"), 0);
}

struct FailureCase {
  const char* name;
  std::vector<TListRow> rows;
  const char* failExport;  // nullptr: none
  std::string expectedStatus;
};

class RunFailureTest : public RunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailureTest, EndsWithTheMessageAFullGaugeAndNoInstanceLeft) {
  const FailureCase& failure = GetParam();
  ScriptTag();
  // Makes the named library export fail for this run.
  if (failure.failExport != nullptr) fake.fail(failure.failExport);
  EXPECT_FALSE(Run(failure.rows));
  EXPECT_EQ(observer.Status(), failure.expectedStatus);
  EXPECT_EQ(fake.live_instances(), 0);
  EXPECT_EQ(fake.call_count("pdfCloseFile"), 0) << "nothing may be written after a failure";
}

// Each case ends the run with its own status. The trailing blank alone makes "7 " no number,
// because StrToInt rejects blanks.
INSTANTIATE_TEST_SUITE_P(
    Failures, RunFailureTest,
    ::testing::Values(FailureCase{"BadPage",
                                  {Row("[[x]]", "v", "Text", "3x", "", "x")},
                                  nullptr,
                                  "page '3x' is not a number"},
                      FailureCase{"BadHandle",
                                  {Row("http://a", "v", "Link", "1", "7 ", "a")},
                                  nullptr,
                                  "link handle '7 ' is not a number"},
                      FailureCase{"EmptySearchText",
                                  {Row("", "v", "Text", "1", "", "x")},
                                  nullptr,
                                  "The search text cannot be an empty string!"},
                      // A failed library call inside the engine ("-1") leaves the status as it was.
                      FailureCase{"EngineLibraryFailure",
                                  {Row("[[x]]", "v", "Text", "1", "", "x")},
                                  "pdfInitStack",
                                  kStatusReplacing},
                      FailureCase{"ImportFails",
                                  {},
                                  "pdfOpenImportFileA",
                                  "Cannot open the rebrandable PDF \"/package/file.dat\""},
                      FailureCase{"OutputFails",
                                  {},
                                  "pdfOpenOutputFileA",
                                  "Cannot write the output file \"/out/rebranded.pdf\""}),
    [](const auto& tested) { return std::string(tested.param.name); });

// One stale record (a page the PDF lacks, a link that can't be changed) must not block the
// package: everything else is applied and saved, and the status names what was left out.
TEST_F(RunTest, RecordsThatCantBeAppliedAreLeftOutAndNamed) {
  ScriptTag();
  // The first pdfChangeLinkAnnot succeeds and later ones fail, so the page 2 link is the one left
  // out.
  fake.fail_after("pdfChangeLinkAnnot", 1);
  // Page 0 can't be opened, so "Gone" is left out too. The not-applied list follows row order:
  // page 0, then page 2.
  ASSERT_TRUE(Run({Row("[[x]]", "v", "Text", "0", "", "Gone"),
                   Row("http://a/ID", "me", "Link", "1", "0", "ID"),
                   Row("http://b/ID", "me", "Link", "2", "7", "Stale"),
                   Row("[[x]]", "v", "Text", "1", "", "x")}));
  EXPECT_FALSE(result.SavedWholly());
  ASSERT_EQ(result.NotApplied.size(), 2u);
  EXPECT_EQ(result.NotApplied[0].Page, "0");
  EXPECT_EQ(result.NotApplied[0].VariableName, "Gone");
  EXPECT_EQ(result.NotApplied[1].Page, "2");
  EXPECT_EQ(result.NotApplied[1].VariableName, "Stale");
  EXPECT_EQ(observer.Status(),
            "Rebranded PDF saved, but 2 records were not applied: page 0 (Gone), page 2 (Stale)");
  EXPECT_EQ(fake.call_count("pdfChangeLinkAnnot"), 2);
  // Page 0 can't be opened; every other opening, the fit check's included, is closed.
  EXPECT_EQ(fake.call_count("pdfEndPage"), fake.call_count("pdfEditPage") - 1)
      << "every page opened is closed";
  EXPECT_EQ(fake.write_count(), 1) << "the good text record is applied";
  EXPECT_EQ(fake.call_count("pdfCloseFile"), 1);
  EXPECT_EQ(observer.gaugeValue, 100);
}

TEST_F(RunTest, StatusCountsRecordsNotAppliedBeyondTheFirstFew) {
  // Five identical records: the status lists three of them and counts the remaining two.
  std::vector<NotAppliedRecord> five(5, NotAppliedRecord{"4", "Name", "why"});
  EXPECT_EQ(SavedWithRecordsNotAppliedStatus(five),
            "Rebranded PDF saved, but 5 records were not applied: page 4 (Name), page 4 (Name), "
            "page 4 (Name) and 2 more");
  // A single record takes the singular form.
  EXPECT_EQ(SavedWithRecordsNotAppliedStatus({five[0]}),
            "Rebranded PDF saved, but 1 record was not applied: page 4 (Name)");
}

// The file is complete once the library has written it; a library that then can't be unloaded
// must not turn that into a reported failure.
TEST_F(RunTest, UnloadFailureAfterTheWriteStillReportsTheSavedFile) {
  // A private copy of the fake: the instance it can't delete keeps that copy loaded, not the
  // library the other tests use.
  const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                     ("libcorvella_unload_" + std::to_string(getpid()) + ".so");
  // The process id in the name keeps test processes that run at the same time from sharing one
  // copy.
  std::filesystem::copy_file(FAKEPDF_PATH, copy, std::filesystem::copy_options::overwrite_existing);
  {
    // Control bound to the copy, so the pdfDeletePDF failure applies to the library this run
    // loads.
    fakepdf::FakeControl copied(copy.string());
    copied.fail("pdfDeletePDF");
    options.LibraryName = copy.string();
    ASSERT_TRUE(Run({}));
    EXPECT_EQ(copied.call_count("pdfCloseFile"), 1);
  }
  // The copy is removed only after its control has gone out of scope.
  std::filesystem::remove(copy);
  EXPECT_FALSE(result.UnloadProblem.empty());
  // The status must begin with kStatusSaved and also contain the unload problem text.
  EXPECT_EQ(observer.Status().rfind(kStatusSaved, 0), 0u) << observer.Status();
  EXPECT_NE(observer.Status().find(result.UnloadProblem), std::string::npos) << observer.Status();
}

TEST_F(RunTest, MissingLibraryShowsTheBindingMessage) {
  // The status keeps the binding's own text, which names dynapdf.dll whatever path was given.
  options.LibraryName = "/nonexistent/libdynapdf.so";
  EXPECT_FALSE(Run({}));
  EXPECT_EQ(observer.Status(), "Error: Cannot find dynapdf.dll");
  EXPECT_EQ(observer.gaugeValue, 100);
}

TEST(RecordsFromRowsTest, EffectiveValuesAndTheDuplicateFreeMerge) {
  RecordingObserver observer;
  TFormats formats;
  const std::vector<TListRow> rows = {
      Row("[[a]]", "defA", "Text", "1", "", "a"),
      Row("[[b]]", "defB", "Text", "1", "", "b", "   "),  // blanks are a value
      Row("[[A]]", "defA2", "Text", "2", "", "A"),
      Row("[[a]]", "defA3", "Text", "3", "", "a"),
  };
  const std::vector<TListRow> distinct = {Row("[[a]]", "defA", "Text", "1", "", "a", "typed")};
  RecordsFromRows(rows, &distinct, formats, observer);
  // Four rows give four formats: the merge sets values and drops no record.
  ASSERT_EQ(formats.Count(), 4u);
  // "typed" from the distinct row replaces the defaults of both "a" records, the first and the
  // last. "A", which differs only in case, keeps its own default.
  EXPECT_EQ(formats.Objects(0).Value, "typed");
  EXPECT_EQ(formats.Objects(1).Value, "   ");
  EXPECT_EQ(formats.Objects(2).Value, "defA2") << "names differing in case keep their default";
  EXPECT_EQ(formats.Objects(3).Value, "typed");
  EXPECT_EQ(formats.Strings(3), "[[a]]");
  EXPECT_TRUE(formats.Objects(2).Enabled);
  EXPECT_EQ(observer.statuses,
            (std::vector<std::string>{kStatusPreparing, kStatusRemovingDuplicates}));
  // Four rows, four servings; the merge moves the gauge value to 1 without shrinking the maximum.
  EXPECT_EQ(observer.gaugeMax, 4) << "the merge keeps the gauge of the full list";
  EXPECT_EQ(observer.gaugeValue, 1);
  EXPECT_EQ(observer.served, 4);
}

TEST(SubstituteTextTest, ReplacesEveryOccurrenceLeftToRightWithoutRescanning) {
  struct Case {
    const char* source;
    const char* newText;
    const char* oldText;
    const char* expected;
  };
  // Example: for "aaa", the match at 0 becomes "b" and the scan resumes at index 2, so the
  // overlapping match at 1 is not used. New text such as "IDID" is not rescanned. An empty old
  // text changes nothing, and matching is case-sensitive.
  const Case cases[] = {
      {"http://x/ID/y/ID", "me", "ID", "http://x/me/y/me"},
      {"http://x/ID", "IDID", "ID", "http://x/IDID"},
      {"aaa", "b", "aa", "ba"},
      {"http://x", "v", "", "http://x"},
      {"http://x", "v", "ID", "http://x"},
      {"ID", "", "ID", ""},
      {"id ID", "v", "ID", "id v"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubstituteText(c.source, c.newText, c.oldText), c.expected) << c.source;
  }
}

TEST(StrToIntTest, AcceptsDecimalIntegersOnly) {
  EXPECT_EQ(StrToInt("3"), 3);
  EXPECT_EQ(StrToInt("-12"), -12);
  EXPECT_EQ(StrToInt("+7"), 7);
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  // Blanks, lone signs, a double sign, one past 2147483647, hex and fractions are all refused.
  for (const char* bad : {"", "3x", " 3", "3 ", "+", "-", "+-3", "2147483648", "0x10", "1.5"}) {
    // The inner catch checks the message text and rethrows, so EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        {
          try {
            StrToInt(bad);
          } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(bad) + "' is not a valid integer value");
            throw;
          }
        },
        std::runtime_error)
        << bad;
  }
}

}  // namespace

// Outputs that would destroy the package or replace what is no regular file are refused before
// the library is loaded, whatever name leads to them; the files stay as they were.
struct RefusedOutput {
  // Case name, which also becomes the test name.
  const char* name;
  // Makes the output in `folder` (which holds the package's file.dat and variables.dat).
  std::string (*make)(const std::string& folder);
  const char* reason;
};

// Reuses RunTest's fake, options and observer for each refused output.
class RefusedOutputTest : public RunTest, public ::testing::WithParamInterface<RefusedOutput> {};

TEST_P(RefusedOutputTest, IsRefusedNamingThePath) {
  const TempDir dir;
  const std::string folder = dir.Folder();
  // Both package files get known contents, so the test can show afterwards that they are
  // unchanged.
  std::ofstream(folder + "file.dat") << "the package's PDF";
  std::ofstream(folder + "variables.dat") << "the package's variables";
  options.PDFFileName = folder + "file.dat";
  options.OutputFileName = GetParam().make(folder);
  EXPECT_FALSE(Run({Row("[[x]]", "v", "Text", "1", "", "x")}));
  std::string reason = GetParam().reason;
  // FOLDER in the expected reason is replaced by the temporary folder's path without its trailing
  // separator, which is known only at run time.
  if (const size_t at = reason.find("FOLDER"); at != std::string::npos) {
    reason.replace(at, 6, dir.Path().string());
  }
  EXPECT_EQ(observer.Status(),
            "Cannot write the output file \"" + options.OutputFileName + "\": " + reason);
  EXPECT_EQ(fake.Log(), "") << "nothing of the library is used";
  std::ifstream pdf(folder + "file.dat"), variables(folder + "variables.dat");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(pdf), {}), "the package's PDF");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(variables), {}), "the package's variables");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, RefusedOutputTest,
    ::testing::Values(
        RefusedOutput{"ThePackagesPdf", [](const std::string& f) { return f + "file.dat"; },
                      "it is the package's own file \"FOLDER/file.dat\""},
        RefusedOutput{"OtherSpelling",
                      [](const std::string& f) {
                        // Leaves the folder and comes back through its own name with a doubled
                        // separator. For "/tmp/d/" this gives "/tmp/d/./../d//variables.dat":
                        // different text, same file.
                        return f + "./../" +
                               std::filesystem::path(f).parent_path().filename().string() +
                               "//variables.dat";
                      },
                      "it is the package's own file \"FOLDER/variables.dat\""},
        RefusedOutput{"LinkToThePdf",
                      [](const std::string& f) {
                        // A symbolic link to the package's PDF; the reason names the PDF, not the
                        // link.
                        std::filesystem::create_symlink(f + "file.dat", f + "out.pdf");
                        return f + "out.pdf";
                      },
                      "it is the package's own file \"FOLDER/file.dat\""},
        RefusedOutput{"HardLinkToTheVariables",
                      [](const std::string& f) {
                        // A hard link has no target to follow, yet the reason still names the
                        // variables file.
                        std::filesystem::create_hard_link(f + "variables.dat", f + "out.pdf");
                        return f + "out.pdf";
                      },
                      "it is the package's own file \"FOLDER/variables.dat\""},
        RefusedOutput{"Fifo",
                      [](const std::string& f) {
                        ::mkfifo((f + "out.pdf").c_str(), 0600);
                        return f + "out.pdf";
                      },
                      "it is a FIFO (named pipe)"},
        RefusedOutput{"Device", [](const std::string&) { return std::string("/dev/null"); },
                      "it is a device"},
        RefusedOutput{"Folder",
                      [](const std::string& f) {
                        std::filesystem::create_directory(f + "out.pdf");
                        return f + "out.pdf";
                      },
                      "it is a folder"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A page number that is no number sends the user to the record of the variables file.
TEST_F(RunTest, FieldThatIsNoNumberNamesFileRecordAndField) {
  // The page field is empty. Record 12 is the row's record number in the variables file, and the
  // status shows it.
  TListRow row = Row("[[x]]", "v", "Text", "", "", "x");
  row.Record = 12;
  EXPECT_FALSE(Run({row}));
  EXPECT_EQ(observer.Status(), "variables.dat, record 12: page '' is not a number");
}

// A value past the length limit is refused before the library is loaded, naming its variable;
// the limit counts characters, not bytes.
TEST_F(RunTest, ValueLongerThanTheLimitIsRefusedNamingTheVariable) {
  ScriptTag();
  std::string longest;
  // kMaxValueLength two-byte characters: twice the limit in bytes, yet within it in characters.
  for (size_t i = 0; i < kMaxValueLength; ++i) longest += "\xC3\xA9";  // é
  EXPECT_TRUE(Run({Row("[[x]]", longest, "Text", "1", "", "x")})) << observer.Status();

  fake.reset();
  ScriptTag();
  // The second row holds kMaxValueLength + 1 ASCII letters, 4097 against 4096. The valid first row
  // does not save the run.
  EXPECT_FALSE(Run({Row("[[x]]", "v", "Text", "1", "", "x"),
                    Row("[[y]]", std::string(kMaxValueLength + 1, 'a'), "Text", "1", "", "LONG")}));
  EXPECT_EQ(observer.Status(), "The value of LONG is too long: 4097 characters, at most 4096");
  EXPECT_EQ(fake.Log(), "") << "nothing of the library is used";
}

// The library's report that memory ran out ends the run before anything is written, whatever
// result the call gave: what it built may lack what could not be made.
TEST_F(RunTest, LibraryOutOfMemoryEndsTheRunWithoutWriting) {
  // Raises the fake's fatal out-of-memory error whenever the run records a step, so the error
  // arrives while the engine is working.
  class RunningOutOfMemory final : public RunObserver {
   public:
    explicit RunningOutOfMemory(fakepdf::FakeControl& fake) : fake_(fake) {}
    void SetGaugeMax(int) override {}
    void SetGaugeValue(int) override {}
    void SetStatus(const std::string& text) override { status = text; }
    void RecordStep() override {
      fake_.trigger_error(PDF_ERR_OUT_OF_MEMORY, "pdfGetPageText: Out of memory", PDF_E_FATAL);
    }
    std::string status;

   private:
    fakepdf::FakeControl& fake_;
  } outOfMemory(fake);
  ScriptTag();
  RecordsFromRows({Row("[[x]]", "v", "Text", "1", "", "x")}, nullptr, formats, outOfMemory);
  // The run must end unsaved with the out-of-memory status, no pdfCloseFile in the log and no live
  // instance.
  EXPECT_FALSE(RunRebranding(options, formats, outOfMemory).Saved);
  EXPECT_EQ(outOfMemory.status, kStatusOutOfMemory);
  EXPECT_EQ(fake.Log().find("pdfCloseFile"), std::string::npos) << fake.Log();
  EXPECT_EQ(fake.live_instances(), 0);
}
