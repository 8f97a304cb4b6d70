// `corvella rebrand` and `corvella make-package` run as processes with the real core library on
// the sample e-book, judged with pdftotext.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "TestSupport.h"
#include "corvella_process.h"
#include "md5.h"

namespace {

namespace fs = std::filesystem;

// The program's folder with a trailing slash. The sample package, file.dat and variables.dat, is
// taken from there.
const std::string kProgramFolder = fs::path(CORVELLA_EXE).parent_path().string() + "/";

// Text that pdftotext extracts from `pdf`, as UTF-8. Its errors are discarded, and the result is
// empty when the pipe can't be opened or the tool prints nothing.
std::string TextOf(const std::string& pdf) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      popen(("pdftotext -enc UTF-8 '" + pdf + "' - 2>/dev/null").c_str(), "r"), pclose);
  char buffer[4096];
  size_t got;
  while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, got);
  return text;
}

// Binary mode keeps CRLF and every other byte exactly. The temporary stream is flushed and closed
// at the end of the statement.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The targets of the web links of a PDF, as the bytes the file holds.
std::vector<std::string> LinkTargets(const std::string& pdf) {
  // processFile throws when the file can't be parsed, which fails the calling test.
  QPDF document;
  document.processFile(pdf.c_str());
  std::vector<std::string> targets;
  for (auto& page : QPDFPageDocumentHelper(document).getAllPages()) {
    // Targets come in page order, then in annotation order within a page; the handle test compares
    // against that order. A link whose action has no string /URI is skipped.
    for (auto& annotation : page.getAnnotations("/Link")) {
      QPDFObjectHandle uri = annotation.getObjectHandle().getKey("/A").getKey("/URI");
      if (uri.isString()) targets.push_back(uri.getStringValue());
    }
  }
  return targets;
}

// Replaces only the first occurrence of `from`. The text comes back unchanged when there is none.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// --set gives AUTHOR_NAME, the values file gives WEBSITE, and the email keeps the package's
// default.
TEST(RebrandCommandTest, SampleIsRebrandedWithTheGivenValuesAndDefaultsForTheRest) {
  TempDir dir;
  const std::string output = dir.File("out.pdf");
  // Written by hand: blanks around the name and "=" don't count, nor do indented comments.
  WriteText(dir.File("values.txt"),
            "# example values\n  # indented comment\n\n  WEBSITE \t=  www.grow.example\r\n");
  const Outcome outcome =
      RunCorvella({"rebrand", "--output", output, "--set", "AUTHOR_NAME=Zoë Brontë", "--values",
                   dir.File("values.txt")});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("Rebranded PDF saved!"), std::string::npos) << outcome.err;
  const std::string text = TextOf(output);
  EXPECT_NE(text.find("A short guide by Zoë Brontë"), std::string::npos) << text;
  EXPECT_NE(text.find("brought to you by www.grow.example"), std::string::npos) << text;
  EXPECT_NE(text.find("jane@example.com"), std::string::npos) << "default kept:\n" << text;
  // No '[[' left in the text means every tagged occurrence was replaced.
  EXPECT_EQ(text.find("[["), std::string::npos) << text;
}

TEST(RebrandCommandTest, UnknownVariableIsAUsageErrorListingTheKnownOnes) {
  TempDir dir;
  const Outcome outcome =
      RunCorvella({"rebrand", "--output", dir.File("out.pdf"), "--set", "AUTHOR=x"});
  // A variable the package doesn't declare is a usage error, status 2, and the message lists the
  // declared names.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("unknown variable 'AUTHOR'"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("AUTHOR_NAME"), std::string::npos) << outcome.err;
  // The run stops before writing anything.
  EXPECT_FALSE(fs::exists(dir.File("out.pdf")));
}

TEST(RebrandCommandTest, FailedRunExitsWithOneAndKeepsTheExistingOutput) {
  // A package whose PDF is no PDF at all, but whose fingerprint matches.
  TempDir package;
  const std::string notPdf = "this is not a PDF\n";
  WriteText(package.File("file.dat"), notPdf);
  // The fingerprint is taken from the non-PDF bytes, so the check passes. The one record has an
  // empty link handle, as text records do.
  WriteText(package.File("variables.dat"),
            MD5ToHex(MD5Bytes(notPdf.data(), notPdf.size())) + "\r\n1^[[A]]^a^Text^1^^A\r\n");
  const std::string output = package.File("old.pdf");
  WriteText(output, "previous output");
  const Outcome outcome =
      RunCorvella({"rebrand", "--package", package.Folder(), "--output", output});
  // Only the opening of the PDF fails, after the check has passed: status 1, not 2.
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("Cannot open the rebrandable PDF"), std::string::npos) << outcome.err;
  // A failed run leaves an existing output file untouched.
  EXPECT_EQ(ReadFile(output), "previous output");
  // The library's own message is a message too: on stderr with the prefix, none on stdout.
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("corvella: library: "), std::string::npos) << outcome.err;
  // Steps from the start of one line to the start of the next. When stderr ends in a newline, the
  // last step lands on size() and ends the loop. Each line must start with the 10 characters of
  // 'corvella: '.
  for (size_t at = 0; at < outcome.err.size(); at = outcome.err.find('\n', at) + 1) {
    EXPECT_EQ(outcome.err.compare(at, 10, "corvella: "), 0) << outcome.err.substr(at);
  }
}

// Writes that fail part way (here past a file size limit; a full disk fails the same way) are a
// failed run: exit status 1, the previous output as it was, nothing left beside it.
TEST(RebrandCommandTest, FailedWriteIsAFailedRunAndKeepsTheExistingOutput) {
  TempDir dir;
  const std::string output = dir.File("out.pdf");
  WriteText(output, "previous output");
  // {4096} caps only the file size and leaves the address space unbounded. The rebranded sample is
  // larger than 4096 bytes, so its write fails with EFBIG.
  const Outcome outcome =
      RunCorvellaLimited({"rebrand", "--package", kProgramFolder, "--output", output}, {4096});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(outcome.err.find("Rebranded PDF saved!"), std::string::npos) << outcome.err;
  // The failure names its cause, not just that an error occurred.
  EXPECT_NE(outcome.err.find("file size limit"), std::string::npos) << outcome.err;
  EXPECT_EQ(ReadFile(output), "previous output");
  // Only out.pdf remains in the folder: no partial or temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Folder()), fs::directory_iterator()), 1);
}

TEST(RebrandCommandTest, OutputThatIsThePackagesOwnFileIsRefused) {
  TempDir package;
  fs::copy_file(kProgramFolder + "file.dat", package.File("file.dat"));
  fs::copy_file(kProgramFolder + "variables.dat", package.File("variables.dat"));
  const std::string variables = ReadFile(package.File("variables.dat"));
  // The same file as the package's variables.dat, spelled differently with './', so comparing path
  // strings would not catch it.
  const std::string output = package.Folder() + "./variables.dat";
  const Outcome outcome =
      RunCorvella({"rebrand", "--package", package.Folder(), "--output", output});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("Cannot write the output file \"" + output +
                             "\": it is the package's own file"),
            std::string::npos)
      << outcome.err;
  // The package's own file is byte for byte as it was.
  EXPECT_EQ(ReadFile(package.File("variables.dat")), variables);
}

// A values file is read with a bound: an endless one (/dev/zero) and a huge one are refused
// after the bound, within a memory limit far below what reading them whole would take.
TEST(RebrandCommandTest, EndlessOrHugeValuesFileIsRefusedWithinBoundedMemory) {
  TempDir dir;
  const std::string huge = dir.File("huge.txt");
  {
    std::ofstream out(huge, std::ios::binary);
    // Each line is 12 + 1000 + 1 = 1013 bytes, so 2000 of them make 2,026,000 bytes. That is past
    // the 1048576-byte bound, although every line is a valid setting.
    const std::string line = "AUTHOR_NAME=" + std::string(1000, 'x') + "\n";
    for (int i = 0; i < 2000; ++i) out << line;
  }
  for (const std::string& values : {std::string("/dev/zero"), huge}) {
    SCOPED_TRACE(values);
    // Caps the address space at 1 GiB (not applied under AddressSanitizer) and leaves the file
    // size free.
    const Outcome outcome =
        RunCorvellaLimited({"rebrand", "--output", dir.File("out.pdf"), "--values", values},
                           {RLIM_INFINITY, 1u << 30});
    // An over-long values file is a usage error, status 2, found before any output is written.
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("\"" + values + "\": file too large (more than 1048576 bytes)"),
              std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(dir.File("out.pdf")));
    // ru_maxrss is in kilobytes, so the bound is 512 MiB of peak resident memory. It also holds in
    // builds where the address-space cap is not applied.
    EXPECT_LT(outcome.peakRssKb, 512L * 1024) << "reading the values file must be bounded";
  }
}

// A NUL byte still ends the variables file, but the user hears what it cut off.
TEST(RebrandCommandTest, VariablesCutByANulByteAreNoticed) {
  TempDir package;
  fs::copy_file(kProgramFolder + "file.dat", package.File("file.dat"));
  // A NUL follows the sample's variables, then a 27-byte record. With the NUL that makes 28 bytes,
  // the count the notice must give.
  WriteText(package.File("variables.dat"), ReadFile(kProgramFolder + "variables.dat") +
                                               std::string(1, '\0') +
                                               "1^[[LOST]]^x^Text^1^^LOST\r\n");
  const Outcome outcome =
      RunCorvella({"rebrand", "--package", package.Folder(), "--output", package.File("out.pdf")});
  // The cut is a notice, not a failure: the run still ends with status 0.
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(
      outcome.err.find("notice: \"" + package.File("variables.dat") + "\": a NUL byte at byte"),
      std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("the 28 bytes from it on were ignored"), std::string::npos)
      << outcome.err;
}

// The disk really full: a 48 kB file system, mounted in a mount namespace of its own where
// the machine allows it (root, or user namespaces), else the test is skipped.
TEST(RebrandCommandTest, FullDiskIsAFailedRunThatSaysSo) {
  TempDir dir;
  // Runs in a mount namespace of its own (unshare -m, with private propagation so nothing reaches
  // the host) and mounts a 48 kB tmpfs over the temporary folder, or exits with 77. $1 is that
  // folder, $2 the program and $3 the sample package. The program's stderr joins what is read,
  // followed by its status, the old file's content and the folder's listing.
  const std::string script =
      "unshare -m sh -c '"
      "mount --make-rprivate / 2>/dev/null; "
      "mount -t tmpfs -o size=48k tmpfs \"$1\" 2>/dev/null || exit 77; "
      "printf previous > \"$1/out.pdf\"; "
      "\"$2\" rebrand --package \"$3\" --output \"$1/out.pdf\" 2>&1; echo \"rc=$?\"; "
      "echo \"old=$(cat \"$1/out.pdf\")\"; echo \"files=$(ls -A \"$1\")\"' sh '" +
      dir.Folder() + "' '" + CORVELLA_EXE + "' '" + kProgramFolder + "' 2>/dev/null";
  std::string printed;
  {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(script.c_str(), "r"), pclose);
    char buffer[4096];
    size_t got;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
      printed.append(buffer, got);
  }
  // Without 'rc=' the program never ran, because unshare or mount failed, so this machine can't
  // host the test.
  if (printed.find("rc=") == std::string::npos)
    GTEST_SKIP() << "no small file system can be mounted here";
  EXPECT_NE(printed.find("rc=1\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("the disk is full"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Rebranded PDF saved!"), std::string::npos) << printed;
  // The previous content survives and out.pdf is the only entry, so nothing half-written is left
  // on the full disk.
  EXPECT_NE(printed.find("old=previous\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("files=out.pdf\n"), std::string::npos) << printed;
}

TEST(RebrandCommandTest, StaleRecordsAreLeftOutNamedAndExitWithThree) {
  TempDir package;
  fs::copy_file(kProgramFolder + "file.dat", package.File("file.dat"));
  // Appends two records that can't apply: page 99 lies past the sample's pages, and link handle
  // 999 matches no link on page 1.
  WriteText(package.File("variables.dat"),
            ReadFile(kProgramFolder + "variables.dat") +
                "\r\n1^[[AUTHOR_NAME]]^x^Text^99^^GONE_PAGE\r\n"
                "1^http://example.com/ID^x^Link^1^999^GONE_LINK\r\n");
  const std::string output = package.File("out.pdf");
  const Outcome outcome = RunCorvella({"rebrand", "--package", package.Folder(), "--output", output,
                                       "--set", "AUTHOR_NAME=Zoë Brontë"});
  // Status 3: the output is written but some records were left out, and each one is named by page
  // and variable.
  EXPECT_EQ(outcome.status, 3) << outcome.err;
  EXPECT_NE(outcome.err.find("2 records were not applied"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("not applied: page 99, variable GONE_PAGE"), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("not applied: page 1, variable GONE_LINK"), std::string::npos)
      << outcome.err;
  // The partial run still writes its output.
  EXPECT_EQ(outcome.err.find("was not written"), std::string::npos) << outcome.err;
  EXPECT_NE(TextOf(output).find("A short guide by Zoë Brontë"), std::string::npos)
      << "the records that could be applied are";
}

// A package made on Windows: the variables file is Windows-1252 as a whole. Names typed on the
// command line (UTF-8) must match, and a value must join a link's old target into one UTF-8
// address.
TEST(RebrandCommandTest, Windows1252PackageTakesUtf8NamesAndValues) {
  TempDir package;
  fs::copy_file(kProgramFolder + "file.dat", package.File("file.dat"));
  std::string variables = ReadFile(kProgramFolder + "variables.dat");
  // Renames the first variable AUTHOR_NAME to CAF followed by byte 0xC9. That byte is not valid
  // UTF-8 on its own, so the whole file reads only as Windows-1252.
  variables = Replaced(variables, "^AUTHOR_NAME^", "^CAF\xC9^");
  // Puts byte 0xE9 into the first link's host. The assertion below makes sure the sample had a
  // '://' to change.
  variables = Replaced(variables, "://", "://caf\xE9.");
  ASSERT_NE(variables.find("caf\xE9."), std::string::npos) << "the sample has a link";
  WriteText(package.File("variables.dat"), variables);
  const std::string output = package.File("out.pdf");
  // Names and values arrive in UTF-8, so CAF\xC3\x89 must match the renamed variable.
  const Outcome outcome =
      RunCorvella({"rebrand", "--package", package.Folder(), "--output", output, "--set",
                   "CAF\xC3\x89=Zo\xC3\xAB", "--set", "AFFILIATE_ID=Jos\xC3\xA9"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(TextOf(output).find("A short guide by Zo\xC3\xAB"), std::string::npos);
  bool joined = false;
  for (const std::string& target : LinkTargets(output)) {
    if (target.find("://caf\xC3\xA9.") == std::string::npos) continue;
    joined = true;
    EXPECT_NE(target.find("Jos\xC3\xA9"), std::string::npos) << target;
    // C3 83 would show up if bytes already in UTF-8 were converted from Windows-1252 once more,
    // because byte C3 becomes C3 83.
    EXPECT_EQ(target.find("\xC3\x83"), std::string::npos) << "converted twice: " << target;
  }
  // At least one target must hold the converted host, or the loop above checked nothing.
  EXPECT_TRUE(joined) << "no rebranded link";
}

TEST(RebrandCommandTest, PackageThatFailsItsCheckExitsWithTwo) {
  TempDir package;
  const Outcome outcome =
      RunCorvella({"rebrand", "--package", package.Folder(), "--output", package.File("out.pdf")});
  // An empty package folder fails its check: status 2.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("Your variables configuration file don't exists."), std::string::npos)
      << outcome.err;
}

TEST(MakePackageCommandTest, PackageOfTheSampleListsItsTagsAndLinksAndRebrands) {
  TempDir dir;
  const std::string folder = dir.File("package");
  const Outcome made =
      RunCorvella({"make-package", kProgramFolder + "file.dat", "--output", folder, "--link-token",
                   "AFFILIATE_ID", "--default", "EMAIL=me@example.org"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string variables = ReadFile(folder + "/variables.dat");
  // The first 32 characters are the fingerprint. make-package copies the sample PDF, so they equal
  // the sample's.
  EXPECT_EQ(variables.substr(0, 32), ReadFile(kProgramFolder + "variables.dat").substr(0, 32))
      << "the fingerprint of the copied PDF";
  // A text record has an empty link handle, and the --default value is stored as the variable's
  // default.
  EXPECT_NE(variables.find("1^[[EMAIL]]^me@example.org^Text^1^^EMAIL^\r\n"), std::string::npos)
      << variables;
  // The --link-token record sits on page 2 with handle 0.
  EXPECT_NE(variables.find("^Link^2^0^AFFILIATE_ID^\r\n"), std::string::npos) << variables;

  // The package just made is then rebranded, and its stored default must appear in the output.
  const Outcome rebranded = RunCorvella({"rebrand", "--package", folder, "--output",
                                         dir.File("out.pdf"), "--set", "AFFILIATE_ID=me42"});
  ASSERT_EQ(rebranded.status, 0) << rebranded.err;
  EXPECT_NE(TextOf(dir.File("out.pdf")).find("me@example.org"), std::string::npos);
}

// /Annots with a null and a reference to a missing object before the first link: the handles
// make-package writes must be the library's, or the package can't be rebranded.
TEST(MakePackageCommandTest, AnnotsWithNullAndDanglingEntriesGiveHandlesTheRunAccepts) {
  TempDir dir;
  const std::string folder = dir.File("package");
  const Outcome made = RunCorvella(
      {"make-package", std::string(CORVELLA_FIXTURES_DIR) + "/cli/annots_null_dangling.pdf",
       "--output", folder, "--link-token", "TOKEN"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string variables = ReadFile(folder + "/variables.dat");
  // Handles 0 and 2 as the library counts them in each page's /Annots. The rebrand below must find
  // both links by these handles.
  EXPECT_NE(variables.find("^http://shop.example/one?ref=TOKEN^TOKEN^Link^1^0^TOKEN^"),
            std::string::npos)
      << variables;
  EXPECT_NE(variables.find("^http://shop.example/two?ref=TOKEN^TOKEN^Link^2^2^TOKEN^"),
            std::string::npos)
      << variables;

  const std::string output = dir.File("out.pdf");
  const Outcome rebranded = RunCorvella({"rebrand", "--package", folder, "--output", output,
                                         "--set", "TOKEN=me42", "--set", "NAME=Ann"});
  ASSERT_EQ(rebranded.status, 0) << rebranded.err;
  // Both targets are rewritten, in page order, and no other link target is present.
  EXPECT_EQ(LinkTargets(output), (std::vector<std::string>{"http://shop.example/one?ref=me42",
                                                           "http://shop.example/two?ref=me42"}));
  EXPECT_NE(TextOf(output).find("Written by Ann for you"), std::string::npos);
}

// An author's mistake is said and nothing is written: a pattern that matches nothing, a default
// for no variable, a token in no link.
TEST(MakePackageCommandTest, OptionsThatNameNothingAreReportedAndWriteNoPackage) {
  // One author option that names nothing, and the warning it must produce.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* said;
  };
  const Case cases[] = {
      {"PatternMatchesNothing",
       {"--pattern", "<<[A-Z]+>>"},
       "--pattern '<<[A-Z]+>>' matches no text"},
      {"DefaultForNoVariable", {"--default", "AUTHOR=x"}, "--default AUTHOR=x names no variable"},
      {"TokenInNoLink", {"--link-token", "NOWHERE"}, "--link-token NOWHERE is in no link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> arguments = {"make-package", kProgramFolder + "file.dat", "--output",
                                          dir.File("package")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // Each case must be a failed run, status 1, whose stderr carries the warning and which writes
    // no variables.dat.
    const Outcome made = RunCorvella(arguments);
    EXPECT_EQ(made.status, 1) << made.err;
    EXPECT_NE(made.err.find(std::string("corvella: warning: ") + c.said), std::string::npos)
        << made.err;
    EXPECT_FALSE(fs::exists(dir.File("package/variables.dat")));
  }
}

TEST(MakePackageCommandTest, UnreadablePdfIsASentenceNotALibraryException) {
  TempDir dir;
  // A PDF header followed by nothing the library can parse.
  WriteText(dir.File("broken.pdf"), "%PDF-1.4\nnot really\n");
  const Outcome made = RunCorvella({"make-package", dir.File("broken.pdf"), "--output",
                                    dir.File("package"), "--link-token", "X"});
  // Status 1 with a sentence naming the file, and no package written.
  EXPECT_EQ(made.status, 1);
  EXPECT_NE(made.err.find("corvella: \"" + dir.File("broken.pdf") + "\" can't be read as a PDF"),
            std::string::npos)
      << made.err;
  EXPECT_FALSE(fs::exists(dir.File("package/variables.dat")));
}

}  // namespace
