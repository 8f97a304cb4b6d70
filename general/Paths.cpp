/*
 * Folder-name helpers: one adds a trailing '/' so file names can be appended; the other gives a
 * path's parent, "." when there is none.
 */
#include "Paths.h"

#include <filesystem>

std::string WithTrailingSeparator(std::string folder) {
  if (folder.empty()) return "./";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}
