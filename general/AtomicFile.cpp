#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "Paths.h"

namespace {

namespace fs = std::filesystem;

// Small writes are gathered so that a document written object by object doesn't cost a system
// call per object.
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kNameAttempts = 100;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The file a link at `target` names, so the link is kept; the target itself otherwise.
std::string FollowLink(const std::string& target) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
  std::error_code error;
  const fs::path resolved = fs::canonical(target, error);
  return error ? target : resolved.string();
}

// Opens a new file with a name no other file has, in the folder of `target`. The mode 0666 lets
// the umask decide a new file's permissions, as for any file the user makes.
int CreateSibling(const std::string& target, std::string& path) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::string stem =
      (fs::path(FolderOf(target)) / ("." + fs::path(target).filename().string() + ".")).string();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    path = stem + suffix;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolderOf(const std::string& path) {
  const FileDescriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The file is in place already; a folder that can't be synced only delays its durability.
  if (folder.IsOpen()) ::fsync(folder.Get());
}

}  // namespace

FileWriteError::FileWriteError(const std::string& target, const std::string& reason)
    : std::runtime_error("Cannot write " + Quoted(target) + ": " + reason), reason_(reason) {}

std::string WriteFailureReason(int error) {
  switch (error) {
    case ENOSPC:
      return "the disk is full";
    case EDQUOT:
      return "the disk quota is used up";
    case EFBIG:
      return "the file is larger than the file system or the file size limit allows";
    case EROFS:
      return "the disk is read-only";
    case EIO:
      return "the disk reported an input/output error";
    default:
      return std::strerror(error);
  }
}

void ProbeWritable(const std::string& target) {
  std::error_code error;
  if (fs::is_directory(target, error)) throw FileWriteError(target, "it is a folder");
  const AtomicFile probe(target);  // never committed: its destructor removes the probe file
}

AtomicFileCalls& AtomicFileCallsForTesting() {
  static AtomicFileCalls calls{&::write, &::fsync, &::close, &::rename};
  return calls;
}

AtomicFile::AtomicFile(const std::string& target) : target_(FollowLink(target)) {
  fd_.Reset(CreateSibling(target_, temporary_));
  if (!fd_.IsOpen()) Fail(errno);
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(fd_.Get(), existing.st_mode & 07777) != 0) {
    const int error = errno;  // the destructor doesn't run for a constructor that throws
    fd_.Reset();
    ::unlink(temporary_.c_str());
    Fail(error);
  }
}

AtomicFile::~AtomicFile() {
  if (fd_.IsOpen()) AtomicFileCallsForTesting().close(fd_.Release());
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void AtomicFile::Fail(int error) const { throw FileWriteError(target_, WriteFailureReason(error)); }

void AtomicFile::Write(const void* data, std::size_t size) {
  if (!fd_.IsOpen()) Fail(EBADF);
  if (buffer_.size() + size > kBufferSize) Flush();
  buffer_.append(static_cast<const char*>(data), size);
  if (buffer_.size() >= kBufferSize) Flush();
}

void AtomicFile::Flush() {
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    const ssize_t written = AtomicFileCallsForTesting().write(fd_.Get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    // A regular file takes no bytes only when there is no room for them.
    if (written <= 0) Fail(written == 0 ? ENOSPC : errno);
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  buffer_.clear();
}

void AtomicFile::Commit() {
  Flush();
  const AtomicFileCalls& calls = AtomicFileCallsForTesting();
  if (calls.fsync(fd_.Get()) != 0) Fail(errno);
  if (calls.close(fd_.Release()) != 0) Fail(errno);
  if (calls.rename(temporary_.c_str(), target_.c_str()) != 0) Fail(errno);
  committed_ = true;
  SyncFolderOf(target_);
}

void WriteFileAtomically(const std::string& target, std::string_view bytes) {
  AtomicFile file(target);
  file.Write(bytes);
  file.Commit();
}
