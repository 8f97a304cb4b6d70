/*
 * Locates the folder of the running program through the /proc/self/exe link; if it can't be read,
 * the working folder "./" stands in.
 */
#include "ProgramFolder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "Paths.h"

std::string ProgramFolder() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || self.empty()) {
    return "./";
  }
  return WithTrailingSeparator(self.parent_path().string());
}
