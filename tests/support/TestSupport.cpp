/*
 * Implements the test helpers declared in TestSupport.h with POSIX calls and std::filesystem.
 */
#include "TestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "CodePage.h"

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder. On
  // failure its errno becomes a system_error.
  std::string pattern = (std::filesystem::temp_directory_path() / "corvella-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // Owner permissions are added back first, so remove_all can enter folders a test made read-only.
  // Errors are ignored so the destructor never throws.
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that fails to open yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  // trunc drops the old contents. A failed open leaves the stream failed, so the check after the
  // write catches that as well.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

bool RunningAsRoot() { return ::geteuid() == 0; }

// Delegates to UTF16ToSystem.
std::string Utf8(std::u16string_view text) { return UTF16ToSystem(text); }
