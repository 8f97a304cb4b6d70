// Writing a file whole or not at all. The bytes go to a temporary file beside the target; every
// write, the flush to disk and the close are checked, and only a complete file is renamed over
// the target, which keeps its permissions. Any failure removes the temporary file and leaves the
// target as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FileDescriptor.h"

// A write that failed. The message names the file and says why in words ("the disk is full");
// Reason() is that last part alone.
class FileWriteError : public std::runtime_error {
 public:
  FileWriteError(const std::string& target, const std::string& reason);
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// Why a write failed, for the user: "the disk is full" for ENOSPC and the like, else the
// system's text.
std::string WriteFailureReason(int error);

// Throws FileWriteError when an AtomicFile could not replace `target`: when it is a folder
// ("it is a folder"), or its folder takes no new file. A probe file is made beside the target and
// removed again; the target itself is not touched.
void ProbeWritable(const std::string& target);

class AtomicFile {
 public:
  // Creates the temporary file beside `target`. A symbolic link at `target` is followed, so the
  // link stays and the file it names is replaced. Throws FileWriteError.
  explicit AtomicFile(const std::string& target);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless Commit() succeeded.
  ~AtomicFile();

  // Appends bytes; throws FileWriteError.
  void Write(const void* data, std::size_t size);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // Flushes to disk, closes and renames over the target; throws FileWriteError, after which
  // the target is as it was.
  void Commit();

  // The file that is replaced (the target, or the file its link names).
  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  void Flush();
  [[noreturn]] void Fail(int error) const;

  std::string target_;
  std::string temporary_;
  FileDescriptor fd_;
  bool committed_ = false;
  std::string buffer_;
};

// Writes `bytes` as the whole content of `target` through an AtomicFile.
void WriteFileAtomically(const std::string& target, std::string_view bytes);

// The system calls AtomicFile makes, replaceable by tests that need a write, a flush or a rename
// to fail as a full disk would make it.
struct AtomicFileCalls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};
AtomicFileCalls& AtomicFileCallsForTesting();
