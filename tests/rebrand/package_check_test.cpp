/*
 * Tests CheckPackage, which compares a package folder's variables file with the PDF it names, and
 * DistinctVariables, which keeps one record per variable name. Each PackageCheckTest gets a fresh
 * TempDir and writes variables.dat and file.dat into it before calling Check. The variables file's
 * first line must be the lowercase hex MD5 of the PDF's bytes. The checks run in a fixed order and
 * the first failing one supplies the message. A variables file with no line, or one that can't be
 * read, throws std::runtime_error naming its path instead of returning a result.
 */
#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "PackageCheck.h"
#include "TestSupport.h"
#include "UGeneral.h"
#include "md5.h"

namespace {

// Only these bytes matter: their digest is what the variables file's first line is compared with.
const std::string kPdfBytes = "%PDF-1.4\n% placeholder\n";

// Lowercase hex MD5 of kPdfBytes. FingerprintLineMustMatchByteForByte shows that the uppercase
// form of the same digest fails.
std::string Fingerprint() { return MD5ToHex(MD5Bytes(kPdfBytes.data(), kPdfBytes.size())); }

class PackageCheckTest : public ::testing::Test {
 protected:
  std::string VariablesPath() const { return dir_.File("variables.dat"); }
  std::string PdfPath() const { return dir_.File("file.dat"); }
  // Passes the temporary folder with its trailing separator, and file.dat inside it as the PDF.
  PackageCheckResult Check() const { return CheckPackage(dir_.Folder(), PdfPath()); }

  TempDir dir_;
};

TEST_F(PackageCheckTest, MatchingPackagePasses) {
  WriteFile(PdfPath(), kPdfBytes);
  // The fingerprint line, CRLF, then one record line; only the first line is compared with the
  // PDF.
  WriteFile(VariablesPath(), Fingerprint() + "\r\n1^[[A]]^a^Text^1^0^A\r\n");
  const PackageCheckResult result = Check();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, "");
  // Any line break style, or none, after the fingerprint.
  WriteFile(VariablesPath(), Fingerprint());
  EXPECT_TRUE(Check().ok);
  WriteFile(VariablesPath(), Fingerprint() + "\r");
  EXPECT_TRUE(Check().ok);
}

TEST_F(PackageCheckTest, TestsRunInOrderAndTheFirstFailureGivesItsMessage) {
  // Neither file: only the variables file is reported.
  PackageCheckResult result = Check();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message,
            "Your variables configuration file don't exists. Please reinstall again!");

  // A folder named like the variables file is no file.
  ASSERT_EQ(::mkdir(VariablesPath().c_str(), 0700), 0);
  WriteFile(PdfPath(), kPdfBytes);
  EXPECT_EQ(Check().message, kMissingVariablesFileMessage);
  ASSERT_EQ(::rmdir(VariablesPath().c_str()), 0);
  ASSERT_EQ(::remove(PdfPath().c_str()), 0);

  WriteFile(VariablesPath(), Fingerprint() + "\r\n");
  result = Check();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "Your rebrandable pdf don't exists. Please reinstall again!");

  // The fingerprint is still that of kPdfBytes, so the appended bytes change the digest and trip
  // the third check.
  WriteFile(PdfPath(), kPdfBytes + "changed");
  result = Check();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message,
            "You are attempting to rebrand another file. You can only rebrand a unique rebrandable "
            "pdf!");
}

TEST_F(PackageCheckTest, FingerprintLineMustMatchByteForByte) {
  WriteFile(PdfPath(), kPdfBytes);
  std::string upper = Fingerprint();
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // A case change, a trailing blank, a leading blank, a leading byte sequence and an empty first
  // line must each fail as a foreign PDF.
  for (const std::string& line : {upper, Fingerprint() + " ", " " + Fingerprint(),
                                  "\xEF\xBB\xBF" + Fingerprint(), std::string("")}) {
    WriteFile(VariablesPath(), line + "\r\n");
    EXPECT_EQ(Check().message, kForeignPDFMessage) << line;
  }
  // An empty PDF has the empty digest, which a line of that digest matches.
  WriteFile(PdfPath(), "");
  WriteFile(VariablesPath(), "d41d8cd98f00b204e9800998ecf8427e\r\n");
  EXPECT_TRUE(Check().ok);
}

TEST_F(PackageCheckTest, VariablesFileWithoutAnyLineIsAFailureNamingTheFile) {
  WriteFile(PdfPath(), kPdfBytes);
  // An empty file and one that starts with a NUL byte; the length argument keeps the NUL, which a
  // plain literal would cut off.
  for (const std::string& content : {std::string(""), std::string("\0abc", 4)}) {
    WriteFile(VariablesPath(), content);
    try {
      Check();
      // Reached only if Check returns instead of throwing.
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(VariablesPath()), std::string::npos) << error.what();
    }
  }
}

TEST_F(PackageCheckTest, UnreadableVariablesFileIsAFailureNamingTheFile) {
  // A FIFO sits where the variables file belongs; Check is expected to throw a runtime_error whose
  // text holds that path.
  ASSERT_EQ(::mkfifo(VariablesPath().c_str(), 0600), 0);
  try {
    Check();
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(VariablesPath()), std::string::npos) << error.what();
  }
}

// --- distinct variables ------------------------------------------------------------------------

struct DistinctCase {
  const char* name;
  std::vector<std::string> names;
  // Indexes, in list order, of the records that DistinctVariables must keep.
  std::vector<std::size_t> firsts;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const DistinctCase& c, std::ostream* os) { *os << c.name; }

class DistinctVariablesTest : public ::testing::TestWithParam<DistinctCase> {};

TEST_P(DistinctVariablesTest, KeepsTheFirstRecordOfEachNameIgnoringLetterCase) {
  TFormats list;
  for (const std::string& name : GetParam().names) {
    auto record = std::make_unique<TFormat>();
    record->VariableName = name;
    // The name is stored as the entry's string, and the list takes ownership of the record.
    list.AddObject(name, std::move(record));
  }
  EXPECT_EQ(DistinctVariables(list), GetParam().firsts);
}

// The last lambda makes each case's name the test name. Leading and trailing blanks keep names
// apart, while letter case folds for ASCII, accented and Cyrillic letters alike.
INSTANTIATE_TEST_SUITE_P(
    Names, DistinctVariablesTest,
    ::testing::Values(DistinctCase{"Empty", {}, {}},
                      DistinctCase{"RepeatedName", {"a", "b", "a"}, {0, 1}},
                      DistinctCase{"AsciiCase", {"Abc", "abc", "ABC", "abd"}, {0, 3}},
                      DistinctCase{"EmptyNamesAreOneVariable", {"", "x", ""}, {0, 1}},
                      DistinctCase{"BlanksCount", {"a", " a", "a "}, {0, 1, 2}},
                      DistinctCase{"Utf8Accented", {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"}, {0}},
                      DistinctCase{"Cyrillic", {"\xD0\x90\xD0\x91", "\xD0\xB0\xD0\xB1"}, {0}},
                      DistinctCase{
                          "Windows1252MatchesUtf8", {"\xC9t\xE9", "\xC3\xA9T\xC3\x89"}, {0}},
                      DistinctCase{"DifferentLettersStayApart", {"\xC3\xA9", "e"}, {0, 1}}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
