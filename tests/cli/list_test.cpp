// `corvella list` run as a process on temporary packages.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "corvella_process.h"
#include "md5.h"

namespace {

// Bytes written as file.dat. The package check compares their MD5 fingerprint with the first line
// of variables.dat.
const std::string kPdf = "%PDF-1.4\n% a stand-in PDF\n";

// Hex MD5 of the bytes, the form that starts variables.dat: 32 characters, as the make-package
// test compares.
std::string FingerprintOf(const std::string& bytes) {
  return MD5ToHex(MD5Bytes(bytes.data(), bytes.size()));
}

class ListTest : public ::testing::Test {
 protected:
  // Writes a package that passes its check: file.dat holds kPdf, and variables.dat starts with its
  // fingerprint and a CRLF. `records` is appended as it is, so each record must bring its own
  // CRLF.
  void WritePackage(const std::string& records) {
    WriteFile(dir_.File("file.dat"), kPdf);
    WriteFile(dir_.File("variables.dat"), FingerprintOf(kPdf) + "\r\n" + records);
  }
  // Points --package at the temporary folder, so neither the current folder nor the program's own
  // package is read.
  Outcome List() { return RunCorvella({"list", "--package", dir_.Folder()}); }

  TempDir dir_;
};

// Fields are split at '^' and printed tab-separated in the header's order. The blank line is no
// occurrence, so 3 are counted, and the trailing '^' of the link record adds no column. [[AUTHOR]]
// and [[author]] count as one variable, listed with the first occurrence's name, default and page:
// 1, not 2.
TEST_F(ListTest, PrintsEveryOccurrenceThenTheDistinctVariables) {
  WritePackage(
      "1^[[AUTHOR]]^Jane^Text^1^0^[[AUTHOR]]\r\n"
      "0^https://[[SITE]]/x^site.example^Link^1^3^[[SITE]]^\r\n"
      "\r\n"
      "1^[[author]]^Jane^Text^2^0^[[author]]\r\n");
  const Outcome outcome = List();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Stderr carries only the line naming the package that was read.
  EXPECT_EQ(outcome.err, "corvella: package: " + dir_.Folder() + "\n") << "nothing but the package";
  EXPECT_EQ(outcome.out,
            "Occurrences: 3\n"
            "Enabled\tTagged text\tDefault value\tType\tPage\tLink handle\tVariable name\n"
            "1\t[[AUTHOR]]\tJane\tText\t1\t0\t[[AUTHOR]]\n"
            "0\thttps://[[SITE]]/x\tsite.example\tLink\t1\t3\t[[SITE]]\n"
            "1\t[[author]]\tJane\tText\t2\t0\t[[author]]\n"
            "\n"
            "Variables: 2\n"
            "Variable name\tDefault value\tType\tPage\n"
            "[[AUTHOR]]\tJane\tText\t1\n"
            "[[SITE]]\tsite.example\tLink\t1\n");
}

TEST_F(ListTest, Windows1252TextIsPrintedAsUtf8AndControlsAreEscaped) {
  // One record with a tab, an escape, byte 0xE9, byte 0x80 and a backslash inside its fields.
  WritePackage("1^Caf\xE9\t\x1b[31m^\x80 5\\^Text^1^0^N\r\n");
  const Outcome outcome = List();
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // 0xE9 must come out as C3 A9 and 0x80 as E2 82 AC. The tab becomes \t and the escape \x1B, and
  // the backslash is doubled, so a real tab in the output only ever separates columns.
  EXPECT_NE(outcome.out.find("1\tCaf\xC3\xA9\\t\\x1B[31m\t\xE2\x82\xAC 5\\\\\tText\t1\t0\tN\n"),
            std::string::npos)
      << outcome.out;
}

TEST_F(ListTest, PackageCheckFailuresGoToStderrWithStatus2) {
  // Every check message follows the package line and then its own 'corvella: ' prefix.
  const std::string package = "corvella: package: " + dir_.Folder() + "\ncorvella: ";
  // An empty folder: the variables file is the first thing checked.
  Outcome outcome = List();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            package + "Your variables configuration file don't exists. Please reinstall again!\n");

  // With variables.dat present but file.dat still missing, the next check speaks.
  WriteFile(dir_.File("variables.dat"), FingerprintOf(kPdf) + "\r\n");
  outcome = List();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, package + "Your rebrandable pdf don't exists. Please reinstall again!\n");

  // Any added byte changes the MD5, so the fingerprint in variables.dat no longer matches.
  WriteFile(dir_.File("file.dat"), kPdf + "tampered");
  outcome = List();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, package +
                             "You are attempting to rebrand another file. You can only rebrand a "
                             "unique rebrandable pdf!\n");
}

// A variables file with no first line at all is status 1, unlike a failed check (status 2), and
// the message gives its path.
TEST_F(ListTest, VariablesFileWithoutALineIsAnUnexpectedErrorNamingIt) {
  WriteFile(dir_.File("file.dat"), kPdf);
  WriteFile(dir_.File("variables.dat"), "");
  const Outcome outcome = List();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find(dir_.File("variables.dat")), std::string::npos) << outcome.err;
}

TEST_F(ListTest, JunkVariablesFileListsWithoutCrashing) {
  std::string junk;
  // 100000 bytes with values 1 to 251. Since 7919 and 251 share no factor, each of these values
  // comes up and NUL never does.
  for (int i = 0; i < 100000; ++i) {
    junk += static_cast<char>((i * 7919) % 251 + 1);  // no NUL, every other byte value
  }
  WritePackage(junk);
  const Outcome outcome = List();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Only a clean exit and the second table's header are required, not any particular content.
  EXPECT_NE(outcome.out.find("Variables: "), std::string::npos);
}

TEST(ListDefaultPackageTest, WithoutAnOptionListsThePackageInTheProgramFolder) {
  // The build puts the sample package beside the program; the test's folder holds none.
  const Outcome outcome = RunCorvella({"list"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("Occurrences: "), std::string::npos);
  // Keeps the trailing slash: for a program at /b/corvella this gives /b/.
  const std::string programFolder =
      std::string(CORVELLA_EXE).substr(0, std::string(CORVELLA_EXE).rfind('/') + 1);
  EXPECT_NE(outcome.err.find("corvella: package: " + programFolder + "\n"), std::string::npos)
      << outcome.err;
}

TEST_F(ListTest, WithoutAnOptionThePackageInTheCurrentFolderIsUsed) {
  WritePackage("1^[[HERE]]^x^Text^1^0^HERE\r\n");
  // Runs in the temporary folder with no option, so the package found there is listed instead of
  // the program's.
  const Outcome outcome = RunCorvella({"list"}, dir_.Folder());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("[[HERE]]"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.err.find("corvella: package: " + dir_.Folder() + "\n"), std::string::npos)
      << outcome.err;

  // Half a package is still the one meant: its check says what is missing.
  std::filesystem::remove(dir_.File("variables.dat"));
  // With variables.dat gone, the current folder is still the one chosen, so the run fails its
  // check with status 2 instead of falling back.
  const Outcome half = RunCorvella({"list"}, dir_.Folder());
  EXPECT_EQ(half.status, 2);
  EXPECT_NE(half.err.find("Your variables configuration file don't exists"), std::string::npos)
      << half.err;
}

// One command line, the status it must end with, and a piece of text the chosen stream must
// contain.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* outputHas;  // on stdout when the status is 0, else on stderr
};

// Lets googletest print a failing parameter by its name.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, ExitStatusAndMessage) {
  const Outcome outcome = RunCorvella(GetParam().arguments);
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.out << outcome.err;
  // A successful run is judged on stdout and a failing one on stderr, as outputHas says.
  const std::string& text = GetParam().status == 0 ? outcome.out : outcome.err;
  EXPECT_NE(text.find(GetParam().outputHas), std::string::npos) << text;
}

// The last argument names each instance after its case, so names must stay unique and be valid
// test names. Two cases share the same arguments but check different text.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageTest,
    ::testing::Values(
        UsageCase{"Help", {"--help"}, 0, "Usage: corvella COMMAND"},
        UsageCase{"ListHelp", {"list", "--help"}, 0, "Usage: corvella list [--package DIR]"},
        // Every command's help comes from its declared options, the table included.
        UsageCase{"RebrandHelpListsValues", {"rebrand", "--help"}, 0, "\n  --values FILE      "},
        UsageCase{"MakePackageHelpListsOutput",
                  {"make-package", "--help"},
                  0,
                  "\n  --output DIR           the folder"},
        UsageCase{"RecordsHelpListsPage", {"records", "--help"}, 0, "\n  --page N   "},
        UsageCase{"HelpSkipsRequiredOptions", {"rebrand", "--help", "--set", "A=b"}, 0, "Usage:"},
        UsageCase{"MissingOperand", {"records"}, 2, "records: FILE.pdf is required"},
        UsageCase{"MissingRequiredOption", {"rebrand"}, 2, "rebrand: --output FILE is required"},
        UsageCase{"OptionValueAfterEquals",
                  {"records", "x.pdf", "--page=0"},
                  2,
                  "records: '0' is not a page number"},
        UsageCase{"NoCommand", {}, 2, "no command"},
        UsageCase{"UnknownCommand", {"frobnicate"}, 2, "unknown command 'frobnicate'"},
        UsageCase{"PackageWithoutValue", {"list", "--package"}, 2, "needs a value"},
        UsageCase{"EmptyPackage", {"list", "--package="}, 2, "needs a folder"},
        UsageCase{"ExtraArgument", {"list", "extra"}, 2, "unexpected argument 'extra'"},
        UsageCase{"Version", {"--version"}, 0, "corvella " CORVELLA_VERSION "\n"},
        UsageCase{"UnknownTopLevelOption", {"--frob"}, 2, "corvella: unknown option '--frob'"},
        UsageCase{"ListUnknownOption", {"list", "--frob"}, 2, "unknown option '--frob'"},
        UsageCase{"RebrandUnknownOption",
                  {"rebrand", "--output", "x.pdf", "--frob"},
                  2,
                  "unknown option '--frob'"},
        UsageCase{"UsageErrorsEndWithAPrefixedHint",
                  {"list", "--frob"},
                  2,
                  "\ncorvella: try 'corvella --help'\n"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
