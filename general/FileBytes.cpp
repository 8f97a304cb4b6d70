/*
 * Reads whole files into memory under a size limit and throws std::runtime_error carrying the path
 * and the system's reason. ReadWholeFile returns nullopt for an empty path, a missing file, a
 * missing folder on the path, or a folder. It refuses every other type that is not a regular file
 * and checks the size both from fstat and while reading. ReadBoundedFile throws on every failure,
 * a missing file included, and checks the size only while reading.
 */
#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "FileDescriptor.h"

namespace {

[[noreturn]] void ThrowFileError(const std::string& path, const std::string& problem) {
  throw std::runtime_error("Cannot read file \"" + path + "\": " + problem);
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info {};
  // Anything stat accepts that is not a folder counts, FIFOs and devices included; stat follows
  // links, so a dangling link gives false.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize) {
  if (path.empty()) {
    return std::nullopt;
  }
  // O_NONBLOCK keeps a FIFO at the path from blocking the open; it is refused below.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.Get() < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      return std::nullopt;
    }
    ThrowFileError(path, ErrnoText(error));
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) {
    ThrowFileError(path, ErrnoText(errno));
  }
  // A folder is treated like a missing file, not as an error.
  if (S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    ThrowFileError(path, "not a regular file");
  }
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxSize) {
    ThrowFileError(path, "file too large (" + std::to_string(info.st_size) + " bytes, at most " +
                             std::to_string(maxSize) + ")");
  }

  // Read until end of file rather than trusting the size, which may change meanwhile; the limit
  // still holds.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      ThrowFileError(path, ErrnoText(errno));
    }
    if (got == 0) {
      break;
    }
    // The file may have grown since fstat; this check keeps the limit.
    if (bytes.size() + static_cast<std::size_t>(got) > maxSize) {
      ThrowFileError(path, "file too large (more than " + std::to_string(maxSize) + " bytes)");
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::string ReadBoundedFile(const std::string& path, std::size_t maxSize, const std::string& what) {
  auto fail = [&](const std::string& problem) {
    throw std::runtime_error("Cannot read " + what + " \"" + path + "\": " + problem);
  };
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.Get() < 0) {
    fail(ErrnoText(errno));
  }
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    // Asks for at most one byte past the limit, so an oversized file is caught without reading
    // more. With maxSize 10, the first read asks for 11 bytes; if 11 arrive, the size test fails.
    const std::size_t room = std::min(sizeof buffer, maxSize + 1 - bytes.size());
    const ssize_t got = ::read(file.Get(), buffer, room);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail(ErrnoText(errno));
    }
    if (got == 0) {
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > maxSize) {
      fail("file too large (more than " + std::to_string(maxSize) + " bytes)");
    }
  }
}
