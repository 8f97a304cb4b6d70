// Folders as the programs join file names to them.
#include "Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// An empty folder becomes "./", so a joined name stays relative to the current folder; a folder
// already ending in "/" is left alone, so "/" never becomes "//".
TEST(PathsTest, FolderTakesOneTrailingSeparator) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "./"}, {"/", "/"}, {"pkg", "pkg/"}, {"pkg/", "pkg/"}, {"/a/b c", "/a/b c/"}};
  for (const auto& [folder, expected] : cases) {
    EXPECT_EQ(WithTrailingSeparator(folder), expected) << folder;
  }
}

// The folder comes back without its separator, except for the root.
TEST(PathsTest, FolderOfAPathIsWhereItLies) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"out.pdf", "."}, {"./out.pdf", "."}, {"/out.pdf", "/"}, {"a/b/out.pdf", "a/b"}};
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(FolderOf(path), expected) << path;
  }
}

}  // namespace
