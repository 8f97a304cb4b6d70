// Folders and the files in them, as the programs and the core library name them.
#pragma once

#include <string>

// The folder with a trailing '/', so a file name can be appended directly ("./" for an empty
// name, the working folder).
std::string WithTrailingSeparator(std::string folder);

// The folder a path lies in, without a trailing '/' ("." for a bare file name).
std::string FolderOf(const std::string& path);
