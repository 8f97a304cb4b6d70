// The writer every file of the program goes through: whole or not at all.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "../injected_file_failure.h"
#include "AtomicFile.h"
#include "TestSupport.h"
#include "UGeneral.h"

namespace {

namespace fs = std::filesystem;

std::size_t EntriesIn(const std::string& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

TEST(AtomicFile, NewFileGetsTheUmasksPermissions) {
  TempDir dir;
  Umask mask(027);
  WriteFileAtomically(dir.File("new.txt"), "text");
  EXPECT_EQ(ReadFile(dir.File("new.txt")), "text");
  EXPECT_EQ(fs::status(dir.File("new.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A link at the target stays a link; the file it names is the one replaced.
TEST(AtomicFile, LinkAtTheTargetIsKept) {
  TempDir dir;
  WriteFile(dir.File("real.txt"), "old");
  fs::create_symlink("real.txt", dir.File("link.txt"));
  WriteFileAtomically(dir.File("link.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(dir.File("link.txt")));
  EXPECT_EQ(ReadFile(dir.File("real.txt")), "new");
  EXPECT_EQ(EntriesIn(dir.Folder()), 2u);
}

// Larger than the writer's buffer, so the failure comes while writing, not when committing.
TEST(AtomicFile, FullDiskLeavesTheOldFileAndSaysSo) {
  TempDir dir;
  WriteFile(dir.File("out.txt"), "old");
  InjectedFileFailure full(FileCall::Write, ENOSPC);
  try {
    WriteFileAtomically(dir.File("out.txt"), std::string(1 << 20, 'x'));
    FAIL() << "a failed write was not reported";
  } catch (const FileWriteError& failure) {
    EXPECT_EQ(failure.Reason(), "the disk is full");
    EXPECT_NE(std::string(failure.what()).find(dir.File("out.txt")), std::string::npos);
  }
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "old");
  EXPECT_EQ(EntriesIn(dir.Folder()), 1u);
}

TEST(AtomicFile, VariablesFileWriterChecksItsWrites) {
  TempDir dir;
  WriteFile(dir.File("variables.dat"), "old");
  TFormats formats;
  auto record = std::make_unique<TFormat>();
  record->TaggedText = "[[x]]";
  formats.AddObject("[[x]]", std::move(record));
  InjectedFileFailure failure(FileCall::Fsync, EIO);
  EXPECT_THROW(formats.SaveAll(dir.File("variables.dat"), "0123"), FileWriteError);
  EXPECT_EQ(ReadFile(dir.File("variables.dat")), "old");
  EXPECT_EQ(EntriesIn(dir.Folder()), 1u);
}

// What the window asks before a run and the core library asks before it writes: the probe
// says why a target can't be written and leaves nothing behind, whatever its answer.
TEST(AtomicFile, ProbeTellsWhyATargetCantBeWrittenAndLeavesNothing) {
  TempDir dir;
  fs::create_directory(dir.File("folder"));
  WriteFile(dir.File("kept.pdf"), "old");
  const struct {
    std::string target;
    std::string reason;  // "" when it can be written
  } cases[] = {
      {dir.File("new.pdf"), ""},
      {dir.File("kept.pdf"), ""},
      {dir.File("folder"), "it is a folder"},
      {dir.File("missing/out.pdf"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::string reason;
    try {
      ProbeWritable(c.target);
    } catch (const FileWriteError& failure) {
      reason = failure.Reason();
    }
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(EntriesIn(dir.Folder()), 2u) << "only the folder and kept.pdf";
    EXPECT_EQ(ReadFile(dir.File("kept.pdf")), "old");
  }
}

}  // namespace
