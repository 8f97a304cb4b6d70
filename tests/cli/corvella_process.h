// Runs the corvella program as a process and captures what it prints.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SpawnActions.h"
#include "TestSupport.h"

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  long peakRssKb = 0;  // RunCorvellaLimited only
};

// Runs corvella with `arguments`; in `folder` when it is given, else in the test's own folder.
inline Outcome RunCorvella(const std::vector<std::string>& arguments,
                           const std::string& folder = "") {
  TempDir capture;
  const std::string outPath = capture.File("out"), errPath = capture.File("err");
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(actions.Get(), folder.c_str());
  std::vector<std::string> words = {CORVELLA_EXE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  Outcome outcome;
  pid_t pid;
  const int spawned = posix_spawn(&pid, CORVELLA_EXE, actions.Get(), nullptr, argv.data(), environ);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << CORVELLA_EXE;
    return outcome;
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.peakRssKb = usage.ru_maxrss;
  outcome.out = ReadFile(outPath);
  outcome.err = ReadFile(errPath);
  return outcome;
}

// Bounds a run under test: the size of any file it writes (past it, writes fail with EFBIG, as
// they would on a full disk) and its address space (past it, allocations fail).
struct ChildLimits {
  rlim_t fileSize = RLIM_INFINITY;
  rlim_t addressSpace = RLIM_INFINITY;
};

// RunCorvella under `limits`, in the test's own folder.
inline Outcome RunCorvellaLimited(const std::vector<std::string>& arguments,
                                  const ChildLimits& limits) {
  TempDir capture;
  const std::string outPath = capture.File("out"), errPath = capture.File("err");
  std::vector<std::string> words = {CORVELLA_EXE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Outcome outcome;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    // A write past the size limit fails with EFBIG instead of killing the process.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{limits.fileSize, limits.fileSize};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow memory: a cap would
    // stop it before main. There the caller's bound on the peak resident size still holds.
    const rlimit addressSpace{limits.addressSpace, limits.addressSpace};
    ::setrlimit(RLIMIT_AS, &addressSpace);
#endif
    ::execve(CORVELLA_EXE, argv.data(), environ);
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << CORVELLA_EXE;
    return outcome;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = ReadFile(outPath);
  outcome.err = ReadFile(errPath);
  return outcome;
}

}  // namespace
