/*
 * Checks TFormats, the list of records read from and written to a caret-separated variables file.
 * The first line of such a file is skipped, and each later line that is not blank becomes one
 * record of up to seven fields: an enabled flag, then tagged text, value, kind, page, link handle
 * and variable name, with the tagged text also kept as the record's list string. LoadAll appends
 * to the list and SaveAll writes it back. The helpers SplitFields, SplitTextLines, IsBlankLine and
 * ReadTextFileLines carry the same line and field rules, and the junk tests use them to
 * cross-check the loader.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UGeneral.h"

namespace {

// Stands as the first line of each test file; LoadAll skips that line even when it looks like a
// record, and SaveAll is handed it to write first.
const std::string kFingerprint = "0123456789abcdef0123456789abcdef";

// Expected record contents in field order, flag first.
struct Fields {
  bool enabled;
  std::string tagged, value, kind, page, handle, name;
};

// The last check shows that the list string at each index is the record's tagged text.
void ExpectRecord(const TFormats& list, std::size_t i, const Fields& expected) {
  SCOPED_TRACE("record " + std::to_string(i));
  const TFormat& r = list.Objects(i);
  EXPECT_EQ(r.Enabled, expected.enabled);
  EXPECT_EQ(r.TaggedText, expected.tagged);
  EXPECT_EQ(r.Value, expected.value);
  EXPECT_EQ(r.Kind, expected.kind);
  EXPECT_EQ(r.Page, expected.page);
  EXPECT_EQ(r.LinkHandle, expected.handle);
  EXPECT_EQ(r.VariableName, expected.name);
  EXPECT_EQ(list.Strings(i), expected.tagged);
}

// Loads from a fresh temporary folder into an empty list, so the result holds only what these
// bytes give.
TFormats LoadText(const std::string& bytes) {
  TempDir dir;
  WriteFile(dir.File("variables.dat"), bytes);
  TFormats list;
  list.LoadAll(dir.File("variables.dat"));
  return list;
}

// --- SplitFields -------------------------------------------------------------------------------

struct SplitCase {
  std::string line;
  std::vector<std::string> fields;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class SplitFieldsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, CutsAtEveryDelimiterAndDropsOnlyATrailingEmptyPiece) {
  // The list starts non-empty, so the cases show that SplitFields replaces its contents instead of
  // appending to them.
  std::vector<std::string> fields = {"left", "over"};
  SplitFields('^', GetParam().line, fields);
  EXPECT_EQ(fields, GetParam().fields);
}

// Only the last piece is dropped, and only when it is empty: "a^^" cuts into "a", "" and "",
// losing just the last, and "^" gives one empty field. Blanks are never trimmed.
INSTANTIATE_TEST_SUITE_P(Lines, SplitFieldsTest,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"^", {""}},
                                           SplitCase{"a", {"a"}}, SplitCase{"a^", {"a"}},
                                           SplitCase{"^a", {"", "a"}},
                                           SplitCase{"a^^b", {"a", "", "b"}},
                                           SplitCase{"a^^", {"a", ""}},
                                           SplitCase{" a ^ b ", {" a ", " b "}}));

// --- line rules and record parsing -------------------------------------------------------------

struct LoadCase {
  const char* name;
  std::string file;
  std::vector<Fields> records;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadAllTest : public ::testing::TestWithParam<LoadCase> {};

// The count is asserted first, so records[i] is never read past its end.
TEST_P(LoadAllTest, ReadsRecordsByTheLineRules) {
  const TFormats list = LoadText(GetParam().file);
  ASSERT_EQ(list.Count(), GetParam().records.size());
  for (std::size_t i = 0; i < list.Count(); ++i) {
    ExpectRecord(list, i, GetParam().records[i]);
  }
}

const Fields kAuthor{true, "[[A]]", "Ann", "Text", "1", "0", "A"};
const Fields kSite{false, "[[S]]", "x.com", "Link", "2", "5", "S"};

// CR, LF and CRLF each end a line, so "\n\r" is two breaks with a blank line between them. A NUL
// ends the whole text, even mid-line, where "Te" closes the kind field and leaves the rest of that
// record empty. A line of blanks, tabs or other control bytes is skipped. Only a flag of exactly
// "1" enables a record; missing fields are empty and fields past the seventh are ignored. When any
// byte is not UTF-8, every byte is converted as Windows-1252, so the already-UTF-8 pair on the
// last line grows to four bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadAllTest,
    ::testing::Values(
        LoadCase{"EmptyFile", "", {}}, LoadCase{"OnlyFingerprint", kFingerprint, {}},
        LoadCase{"OnlyFingerprintWithBreak", kFingerprint + "\r\n", {}},
        LoadCase{"CrLf",
                 kFingerprint + "\r\n1^[[A]]^Ann^Text^1^0^A\r\n0^[[S]]^x.com^Link^2^5^S\r\n",
                 {kAuthor, kSite}},
        LoadCase{"Lf",
                 kFingerprint + "\n1^[[A]]^Ann^Text^1^0^A\n0^[[S]]^x.com^Link^2^5^S\n",
                 {kAuthor, kSite}},
        LoadCase{"Cr",
                 kFingerprint + "\r1^[[A]]^Ann^Text^1^0^A\r0^[[S]]^x.com^Link^2^5^S\r",
                 {kAuthor, kSite}},
        LoadCase{"MixedAndNoFinalBreak",
                 kFingerprint + "\n\r1^[[A]]^Ann^Text^1^0^A\r\n\r\n0^[[S]]^x.com^Link^2^5^S",
                 {kAuthor, kSite}},
        LoadCase{"NulEndsTheText",
                 kFingerprint + "\r\n1^[[A]]^Ann^Text^1^0^A\r\n" + std::string(1, '\0') +
                     "0^[[S]]^x.com^Link^2^5^S\r\n",
                 {kAuthor}},
        LoadCase{"NulInsideALineCutsIt",
                 kFingerprint + "\r\n1^[[A]]^Ann^Te" + std::string(1, '\0') + "xt^1^0^A\r\n",
                 {{true, "[[A]]", "Ann", "Te", "", "", ""}}},
        LoadCase{"BlankLinesOfSpacesTabsAndControlsAreSkipped",
                 kFingerprint + "\r\n \t \r\n\x01\x1f \r\n1^[[A]]^Ann^Text^1^0^A\r\n   \r\n",
                 {kAuthor}},
        LoadCase{
            "LoneCaretIsARecord", kFingerprint + "\r\n^\r\n", {{false, "", "", "", "", "", ""}}},
        LoadCase{"LoneOneIsAnEnabledEmptyRecord",
                 kFingerprint + "\r\n1\r\n",
                 {{true, "", "", "", "", "", ""}}},
        LoadCase{"FlagMustBeExactlyOne",
                 kFingerprint + "\r\n 1^a\r\n01^b\r\n1 ^c\r\ntrue^d\r\n^e\r\n",
                 {{false, "a", "", "", "", "", ""},
                  {false, "b", "", "", "", "", ""},
                  {false, "c", "", "", "", "", ""},
                  {false, "d", "", "", "", "", ""},
                  {false, "e", "", "", "", "", ""}}},
        LoadCase{"BlanksStayInFields",
                 kFingerprint + "\r\n1^ [[A]] ^Ann ^Text^1^0^A \r\n",
                 {{true, " [[A]] ", "Ann ", "Text", "1", "0", "A "}}},
        LoadCase{"TrailingCaretAddsNothing",
                 kFingerprint + "\r\n1^[[A]]^Ann^Text^1^0^A^\r\n1^[[A]]^Ann^Text^1^0^A\r\n",
                 {kAuthor, kAuthor}},
        LoadCase{"NineFieldsIgnoreTheLastTwo",
                 kFingerprint + "\r\n1^[[A]]^Ann^Text^1^0^A^x^y\r\n",
                 {kAuthor}},
        LoadCase{"MissingFieldsAreEmpty",
                 kFingerprint + "\r\n1^[[A]]^Ann\r\n",
                 {{true, "[[A]]", "Ann", "", "", "", ""}}},
        LoadCase{"EmptyFieldsInTheMiddle",
                 kFingerprint + "\r\n1^^^Text^^^A\r\n",
                 {{true, "", "", "Text", "", "", "A"}}},
        LoadCase{"DuplicatesStayInFileOrder",
                 kFingerprint + "\r\n1^[[A]]^Ann^Text^1^0^A\r\n0^[[S]]^x.com^Link^2^5^S\r\n"
                                "1^[[A]]^Ann^Text^1^0^A\r\n",
                 {kAuthor, kSite, kAuthor}},
        LoadCase{"FirstLineIsNeverARecordEvenWhenItLooksLikeOne",
                 "1^[[X]]^x^Text^1^0^X\r\n1^[[A]]^Ann^Text^1^0^A\r\n",
                 {kAuthor}},
        LoadCase{"Utf8FileIsKeptAsItStands",
                 kFingerprint + "\r\n1^Caf\xc3\xa9^\xe2\x82\xac 5^Text^1^0^Jos\xc3\xa9\r\n",
                 {{true, "Caf\xc3\xa9", "\xe2\x82\xac 5", "Text", "1", "0", "Jos\xc3\xa9"}}},
        // One byte that is not UTF-8 makes the whole file Windows-1252, the fields that happen
        // to be valid UTF-8 ("\xc3\xa9" here, on another line) included.
        LoadCase{"Windows1252FileIsReadAsOneCodePage",
                 kFingerprint + "\r\n1^Caf\xe9^\x80 5^Text^1^0^\xff\r\n1^\xc3\xa9^^Text^1^0^N\r\n",
                 {{true, "Caf\xc3\xa9", "\xe2\x82\xac 5", "Text", "1", "0", "\xc3\xbf"},
                  {true, "\xc3\x83\xc2\xa9", "", "Text", "1", "0", "N"}}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// --- list behaviour ----------------------------------------------------------------------------

TEST(TFormatsTest, LoadAllAppendsSoLoadingTwiceDoublesAndClearAllEmpties) {
  TempDir dir;
  const std::string path = dir.File("variables.dat");
  WriteFile(path, kFingerprint + "\r\n1^[[A]]^Ann^Text^1^0^A\r\n0^[[S]]^x.com^Link^2^5^S\r\n");
  TFormats list;
  list.LoadAll(path);
  // The second load adds copies after the first two records, at indexes 2 and 3, instead of
  // replacing them.
  list.LoadAll(path);
  ASSERT_EQ(list.Count(), 4u);
  ExpectRecord(list, 2, kAuthor);
  ExpectRecord(list, 3, kSite);
  list.ClearAll();
  EXPECT_EQ(list.Count(), 0u);
}

// Records are numbered as they stand in their file (blank lines don't count), so a message
// about one can send the user there.
TEST(TFormatsTest, RecordsKnowTheirPlaceInTheFile) {
  const TFormats list = LoadText(kFingerprint + "\n1^a\n\n  \n1^b\n1^c\n");
  ASSERT_EQ(list.Count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list.Objects(i).Record, i + 1);
}

// The NUL rule stands, but the user is told how much of the file it cut off.
TEST(TFormatsTest, BytesAfterANulAreIgnoredWithANotice) {
  TempDir dir;
  const std::string path = dir.File("variables.dat");
  const std::string kept = kFingerprint + "\r\n1^[[A]]^Ann^Text^1^0^A\r\n";
  WriteFile(path, kept + std::string(1, '\0') + "0^[[S]]^x.com^Link^2^5^S\r\n");
  TFormats list;
  std::vector<std::string> notices;
  list.LoadAll(path, &notices);
  ASSERT_EQ(list.Count(), 1u);
  ExpectRecord(list, 0, kAuthor);
  ASSERT_EQ(notices.size(), 1u);
  // The position counts from 1, so the NUL right after the kept bytes is at kept.size() + 1. The
  // 27 bytes are the NUL itself plus the 26 bytes of the dropped line with its CRLF.
  EXPECT_EQ(notices[0], "\"" + path + "\": a NUL byte at byte " + std::to_string(kept.size() + 1) +
                            " ends the text; the 27 bytes from it on were ignored");

  // Notices are cleared first, so the check shows that a NUL-free file adds none.
  notices.clear();
  WriteFile(path, kept);
  list.LoadAll(path, &notices);
  EXPECT_TRUE(notices.empty()) << notices.front();
}

// A missing file, a missing parent folder, a folder given as the file and an empty path all load
// nothing and throw nothing; the "keep" entry shows the list is not cleared either.
TEST(TFormatsTest, MissingFileOrFolderLeavesTheListUnchangedWithoutError) {
  TempDir dir;
  TFormats list;
  list.AddObject("keep", std::make_unique<TFormat>());
  EXPECT_NO_THROW(list.LoadAll(dir.File("absent.dat")));
  EXPECT_NO_THROW(list.LoadAll(dir.File("absent/below.dat")));
  EXPECT_NO_THROW(list.LoadAll(dir.Folder()));
  EXPECT_NO_THROW(list.LoadAll(""));
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Strings(0), "keep");
}

// A file that exists but can't be read: the error names the file, the list keeps what it had.
void ExpectUnreadable(const std::string& path, const std::string& problem) {
  // The "keep" entry lets the final count show that a throwing load neither adds nor removes
  // anything.
  TFormats list;
  list.AddObject("keep", std::make_unique<TFormat>());
  try {
    list.LoadAll(path);
    ADD_FAILURE() << "no error for " << path;
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(problem), std::string::npos) << error.what();
  }
  EXPECT_EQ(list.Count(), 1u);
}

TEST(TFormatsTest, UnreadableFileThrowsAnErrorNamingTheFileAndKeepsTheList) {
  TempDir dir;
  const std::string fifo = dir.File("variables.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO is refused as not a regular file, while a folder, in the test above, counts as missing.
  ExpectUnreadable(fifo, "not a regular file");

  const std::string huge = dir.File("huge.dat");
  WriteFile(huge, "");
  // truncate makes the file one byte over the size limit without writing any data.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxVariablesFileSize) + 1), 0);
  ExpectUnreadable(huge, "too large");

  // A regular file whose read fails.
  ExpectUnreadable("/proc/self/mem", "Input/output error");

  // Root can read a file whatever its mode bits, so chmod 0 would not make the file unreadable
  // there.
  if (!RunningAsRoot()) {
    const std::string locked = dir.File("locked.dat");
    WriteFile(locked, kFingerprint + "\r\n1^a\r\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    ExpectUnreadable(locked, "Permission denied");
  }
}

TEST(TFormatsTest, IndexPastTheEndAndNullRecordsAreRefused) {
  TFormats list;
  // Indexing past the end throws instead of reading, and a null record is refused without being
  // added, as the count of 0 confirms.
  EXPECT_THROW(list.Objects(0), std::out_of_range);
  EXPECT_THROW(list.Strings(0), std::out_of_range);
  EXPECT_THROW(list.AddObject("x", nullptr), std::invalid_argument);
  EXPECT_EQ(list.Count(), 0u);
  // AddObject returns the index of the new entry and accepts a repeated key.
  EXPECT_EQ(list.AddObject("x", std::make_unique<TFormat>()), 0u);
  EXPECT_EQ(list.AddObject("x", std::make_unique<TFormat>()), 1u);
}

// --- SaveAll -----------------------------------------------------------------------------------

TFormats SomeRecords() {
  TFormats list;
  // An all-empty enabled record and one with blank-padded fields sit beside the usual two, so the
  // round trip must keep blanks and empty fields; each entry is keyed by its tagged text.
  const Fields all[] = {
      kAuthor, kSite, {true, "", "", "", "", "", ""}, {false, " ", " v ", "", "", "", " n "}};
  for (const Fields& f : all) {
    auto r = std::make_unique<TFormat>();
    *r = TFormat{f.enabled, f.tagged, f.value, f.kind, f.page, f.handle, f.name};
    list.AddObject(f.tagged, std::move(r));
  }
  return list;
}

TEST(SaveAllTest, WritesAllSevenFieldsAndReadsBackToTheSameRecords) {
  TempDir dir;
  const std::string path = dir.File("variables.dat");
  const TFormats saved = SomeRecords();
  saved.SaveAll(path, kFingerprint);
  // Each written record line ends in a caret after the seventh field, which LoadAll drops again
  // when reading, and lines end in CRLF.
  const std::string start = kFingerprint + "\r\n1^[[A]]^Ann^Text^1^0^A^\r\n0^[[S]]^";
  EXPECT_EQ(ReadFile(path).substr(0, start.size()), start);

  TFormats loaded;
  loaded.LoadAll(path);
  ASSERT_EQ(loaded.Count(), saved.Count());
  for (std::size_t i = 0; i < saved.Count(); ++i) {
    const TFormat& s = saved.Objects(i);
    ExpectRecord(loaded, i,
                 {s.Enabled, s.TaggedText, s.Value, s.Kind, s.Page, s.LinkHandle, s.VariableName});
  }
  // A line limit of 1 reads only the first line, which must be the fingerprint exactly as given.
  EXPECT_EQ(ReadTextFileLines(path, 1).front(), kFingerprint);
}

TEST(SaveAllTest, RefusesFieldsTheFormatCantCarryAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("variables.dat");
  WriteFile(path, "old");
  // Caret, CR, LF and NUL would split a field or a line, or end the text, on reading, so each is
  // refused both in a field and in the fingerprint.
  for (const std::string& bad :
       std::vector<std::string>{"a^b", "a\rb", "a\nb", std::string("a\0b", 3)}) {
    TFormats list = SomeRecords();
    list.Objects(1).VariableName = bad;
    EXPECT_THROW(list.SaveAll(path, kFingerprint), std::invalid_argument);
    EXPECT_THROW(SomeRecords().SaveAll(path, bad), std::invalid_argument);
  }
  // No refusal touched the file's old contents.
  EXPECT_EQ(ReadFile(path), "old");
}

TEST(SaveAllTest, UnwritableFolderThrowsNamingTheFile) {
  TempDir dir;
  const std::string path = dir.File("missing-folder/variables.dat");
  try {
    SomeRecords().SaveAll(path, kFingerprint);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

// --- reading lines -----------------------------------------------------------------------------

TEST(ReadTextFileLinesTest, FollowsTheLineRulesAndStopsAtTheLimit) {
  TempDir dir;
  const std::string path = dir.File("lines.dat");
  WriteFile(path, "one\r\ntwo\rthree\n\nfive");
  // CRLF, CR and LF each end a line, the blank fourth line is kept, and "five" needs no final
  // break.
  EXPECT_EQ(ReadTextFileLines(path), (std::vector<std::string>{"one", "two", "three", "", "five"}));
  EXPECT_EQ(ReadTextFileLines(path, 1), (std::vector<std::string>{"one"}));
  // The second argument caps how many lines come back; 0 gives none.
  EXPECT_EQ(ReadTextFileLines(path, 0), (std::vector<std::string>{}));
  WriteFile(path, "\r\n");
  // A lone break gives one empty line, while an empty file gives no lines at all.
  EXPECT_EQ(ReadTextFileLines(path), (std::vector<std::string>{""}));
  WriteFile(path, "");
  EXPECT_TRUE(ReadTextFileLines(path).empty());
  // Unlike LoadAll, ReadTextFileLines treats a missing file as an error.
  EXPECT_THROW(ReadTextFileLines(dir.File("absent")), std::runtime_error);
}

// --- junk --------------------------------------------------------------------------------------

TEST(JunkInputTest, RandomBytesLoadWithoutCrashingAndAgreeWithTheLineRules) {
  // A fixed seed makes every round the same on each run.
  std::mt19937 random(20240601);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 3000, '\0');
    for (char& byte : bytes) {
      // Mostly separators and line breaks, so the rules are exercised, not just one long line.
      const unsigned pick = random() % 8;
      // Picks 0, 1 and 2 give a caret, LF and CR, one in eight each; the other five in eight are
      // any byte, NUL included.
      byte = pick == 0 ? '^' : pick == 1 ? '\n' : pick == 2 ? '\r' : static_cast<char>(random());
    }
    const TFormats list = LoadText(bytes);
    std::size_t expected = 0;
    const std::vector<std::string> lines = SplitTextLines(bytes);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      expected += IsBlankLine(lines[i]) ? 0u : 1u;
    }
    ASSERT_EQ(list.Count(), expected) << "round " << round;
  }
}

TEST(JunkInputTest, HugeSingleLinesLoadAsOneRecordEach) {
  // 20 MB without any line break: just the fingerprint line, no records.
  EXPECT_EQ(LoadText(std::string(20u << 20, 'x')).Count(), 0u);

  // A 20 MB record line of separators: one record, every field empty.
  const TFormats carets = LoadText(kFingerprint + "\n" + std::string(20u << 20, '^'));
  ASSERT_EQ(carets.Count(), 1u);
  // The flag field is empty, so the record is disabled.
  ExpectRecord(carets, 0, {false, "", "", "", "", "", ""});

  // A 20 MB tagged text is kept whole.
  const TFormats longText = LoadText(kFingerprint + "\n1^" + std::string(20u << 20, 'y') + "^v");
  ASSERT_EQ(longText.Count(), 1u);
  // The tagged text keeps all 20u << 20 bytes, and the value after it is still found.
  EXPECT_EQ(longText.Objects(0).TaggedText.size(), 20u << 20);
  EXPECT_EQ(longText.Objects(0).Value, "v");
}

TEST(JunkInputTest, TooManyRecordsAreRefusedInsteadOfExhaustingMemory) {
  std::string bytes = kFingerprint + "\n";
  // The loop runs kMaxVariableRecords + 1 times, one record over the limit.
  for (std::size_t i = 0; i <= kMaxVariableRecords; ++i) {
    bytes += "1\n";
  }
  EXPECT_THROW(LoadText(bytes), std::runtime_error);
  // At the limit itself everything loads.
  bytes.resize(bytes.size() - 2);
  EXPECT_EQ(LoadText(bytes).Count(), kMaxVariableRecords);
}

}  // namespace
