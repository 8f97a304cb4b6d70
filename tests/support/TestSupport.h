// Helpers shared by the tests: a temporary folder that removes itself, whole-file reads and
// writes, and UTF-16 text as UTF-8 for comparisons and messages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder ($TMPDIR, else /tmp), removed with
// everything in it, also what a test made read-only.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& Path() const { return path_; }
  // With a trailing separator, like the program folder.
  std::string Folder() const { return path_.string() + "/"; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The whole file; "" when it can't be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file with `bytes`; throws std::runtime_error when that fails.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

bool RunningAsRoot();

// UTF-16 as UTF-8: pairs joined, a lone surrogate shown as U+FFFD.
std::string Utf8(std::u16string_view text);
