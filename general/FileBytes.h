// Reading a whole file into memory, with a size limit and an explicit "no such file" result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The bytes of the file at `path`, or nullopt when there is no file there (a folder at the path
// counts as no file). A file that exists but can't be read, isn't a regular file or is larger than
// `maxSize` throws std::runtime_error whose message names the file and the problem.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize);

// The bytes of whatever can be read at `path` (a file, a pipe, a device), read until its end but
// never more than `maxSize` bytes: a source that has more, /dev/zero included, is refused after
// `maxSize` + 1 bytes. Throws std::runtime_error naming the file and the problem, a missing file
// and a folder included; `what` says what the file is ("Cannot read the values file ...").
std::string ReadBoundedFile(const std::string& path, std::size_t maxSize,
                            const std::string& what = "file");

// A values file (NAME=VALUE lines) is a few kilobytes; one larger than this is refused.
inline constexpr std::size_t kMaxValuesFileSize = std::size_t{1} << 20;

// True when a file (anything but a folder) exists at `path`.
bool FileExists(const std::string& path);
