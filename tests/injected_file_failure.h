// Makes one system call of the atomic file writer fail, as a full disk or a failing device would,
// for as long as the object lives.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>

#include "AtomicFile.h"

enum class FileCall { Write, Fsync, Close, Rename };

inline const char* FileCallName(FileCall call) {
  switch (call) {
    case FileCall::Write:
      return "write";
    case FileCall::Fsync:
      return "fsync";
    case FileCall::Close:
      return "close";
    case FileCall::Rename:
      return "rename";
  }
  return "?";
}

class InjectedFileFailure {
 public:
  InjectedFileFailure(FileCall call, int error) : saved_(AtomicFileCallsForTesting()) {
    Error() = error;
    AtomicFileCalls& calls = AtomicFileCallsForTesting();
    switch (call) {
      case FileCall::Write:
        calls.write = [](int, const void*, std::size_t) -> ssize_t { return Failed(); };
        break;
      case FileCall::Fsync:
        calls.fsync = [](int) { return static_cast<int>(Failed()); };
        break;
      case FileCall::Close:
        // The descriptor is released all the same, as close(2) does on Linux.
        calls.close = [](int fd) {
          ::close(fd);
          return static_cast<int>(Failed());
        };
        break;
      case FileCall::Rename:
        calls.rename = [](const char*, const char*) { return static_cast<int>(Failed()); };
        break;
    }
  }
  InjectedFileFailure(const InjectedFileFailure&) = delete;
  InjectedFileFailure& operator=(const InjectedFileFailure&) = delete;
  ~InjectedFileFailure() { AtomicFileCallsForTesting() = saved_; }

 private:
  static int& Error() {
    static int error = 0;
    return error;
  }
  static ssize_t Failed() {
    errno = Error();
    return -1;
  }

  AtomicFileCalls saved_;
};
