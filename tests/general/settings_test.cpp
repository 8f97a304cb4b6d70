/*
 * Checks ReadAffiliateID, which reads the AffiliateID key of the Settings section in dbconfig.dat
 * inside a given folder, and which falls back to a fixed default when the file, section or key is
 * missing or the file cannot be read. Each case first writes the file into a fresh TempDir.
 * ReadProfileString is checked for how it caps a long value.
 */
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "Settings.h"
#include "TestSupport.h"

namespace {

// name labels the case in test names; file is written byte for byte as dbconfig.dat.
struct ProfileCase {
  const char* name;
  std::string file;
  std::string expected;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class AffiliateIDTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(AffiliateIDTest, FollowsTheProfileFileRules) {
  TempDir dir;
  WriteFile(dir.File("dbconfig.dat"), GetParam().file);
  EXPECT_EQ(ReadAffiliateID(dir.Folder()), GetParam().expected);
}

// Matching ignores letter case and blanks around names. The value is trimmed, then one enclosing
// pair of matching quotes is removed, so blanks inside quotes survive. An empty value is returned
// as it is; only a missing section, key or "=" gives the default.
INSTANTIATE_TEST_SUITE_P(
    Files, AffiliateIDTest,
    ::testing::Values(
        ProfileCase{"Plain", "[Settings]\r\nAffiliateID=ann42\r\n", "ann42"},
        ProfileCase{"LfOnly", "[Settings]\nAffiliateID=ann42", "ann42"},
        ProfileCase{"OtherLetterCase", "[sETTINGS]\r\naffiliateid=ann42\r\n", "ann42"},
        ProfileCase{"BlanksAroundNamesAndValue",
                    "  [ Settings ]  \r\n\t AffiliateID \t=  ann 42 \t\r\n", "ann 42"},
        ProfileCase{"EmptyValueIsNotTheDefault", "[Settings]\r\nAffiliateID=\r\n", ""},
        ProfileCase{"OnlyBlanksIsEmpty", "[Settings]\r\nAffiliateID=   \r\n", ""},
        ProfileCase{"DoubleQuotesRemoved", "[Settings]\r\nAffiliateID=\"ann 42\"\r\n", "ann 42"},
        ProfileCase{"SingleQuotesRemoved", "[Settings]\r\nAffiliateID=' ann '\r\n", " ann "},
        ProfileCase{"OnlyOnePairRemoved", "[Settings]\r\nAffiliateID=\"\"ann\"\"\r\n", "\"ann\""},
        ProfileCase{"UnmatchedQuotesKept", "[Settings]\r\nAffiliateID=\"ann'\r\n", "\"ann'"},
        ProfileCase{"LoneQuoteKept", "[Settings]\r\nAffiliateID=\"\r\n", "\""},
        ProfileCase{"EqualsInValueKept", "[Settings]\r\nAffiliateID=a=b\r\n", "a=b"},
        ProfileCase{"KeyInOtherSectionIgnored",
                    "[Other]\r\nAffiliateID=wrong\r\n[Settings]\r\nAffiliateID=right\r\n", "right"},
        ProfileCase{"FirstKeyWins", "[Settings]\r\nAffiliateID=first\r\nAffiliateID=second\r\n",
                    "first"},
        ProfileCase{"SectionMissing", "[Other]\r\nAffiliateID=wrong\r\n", "harrowfield"},
        ProfileCase{"KeyMissing", "[Settings]\r\nAffiliate=wrong\r\nAffiliateIDs=x\r\n",
                    "harrowfield"},
        ProfileCase{"KeyBeforeAnySection", "AffiliateID=wrong\r\n[Settings]\r\n", "harrowfield"},
        ProfileCase{"CommentedOut", "[Settings]\r\n;AffiliateID=wrong\r\n", "harrowfield"},
        ProfileCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF[Settings]\r\nAffiliateID=ann\r\n", "ann"},
        ProfileCase{"EmptyFile", "", "harrowfield"},
        ProfileCase{"JunkAndKeyWithoutEquals",
                    "\xff[\r\n=\r\n[]\r\n=x\r\n[Settings]\r\nAffiliateID\r\n", "harrowfield"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A folder without the file, a folder that does not exist and a FIFO standing where the file
// should be all give the default, and the FIFO case returns instead of waiting for a writer.
TEST(AffiliateIDTest, MissingOrUnreadableFileGivesTheDefault) {
  TempDir dir;
  EXPECT_EQ(ReadAffiliateID(dir.Folder()), "harrowfield");
  EXPECT_EQ(ReadAffiliateID(dir.File("no-such-folder")), "harrowfield");
  ASSERT_EQ(::mkfifo(dir.File("dbconfig.dat").c_str(), 0600), 0);
  EXPECT_EQ(ReadAffiliateID(dir.Folder()), "harrowfield");
}

TEST(AffiliateIDTest, FolderWithoutTrailingSeparatorWorks) {
  TempDir dir;
  WriteFile(dir.File("dbconfig.dat"), "[Settings]\nAffiliateID=x\n");
  std::string folder = dir.Folder();
  // Folder() ends in a separator; dropping it checks that the file is still found inside the
  // folder.
  folder.pop_back();
  EXPECT_EQ(ReadAffiliateID(folder), "x");
}

TEST(ProfileStringTest, ValueIsCutAt2047BytesWithoutSplittingAUtf8Character) {
  TempDir dir;
  const std::string path = dir.File("x.ini");
  WriteFile(path, "[S]\nK=" + std::string(3000, 'a') + "\n");
  // Section and key are asked for in lower case here to show the lookup ignores letter case; the
  // 3000 bytes are cut to 2047.
  EXPECT_EQ(ReadProfileString(path, "s", "k", "d"), std::string(2047, 'a'));

  // "é" is two bytes; 2046 ASCII bytes + "é" would split it at byte 2047.
  WriteFile(path, "[S]\nK=" + std::string(2046, 'a') + "\xC3\xA9tail\n");
  // Keeping byte 2047 would leave only the first byte of the two-byte character, so the whole
  // character goes and 2046 bytes remain.
  EXPECT_EQ(ReadProfileString(path, "S", "K", "d"), std::string(2046, 'a'));

  // Quotes go before the cut.
  WriteFile(path, "[S]\nK=\"" + std::string(2047, 'b') + "\"\n");
  // The stored value is 2049 bytes with its quotes. Removing them first leaves 2047, which fit,
  // where cutting first would have kept the opening quote.
  EXPECT_EQ(ReadProfileString(path, "S", "K", "d"), std::string(2047, 'b'));
}

}  // namespace
