/*
 * Tests that OnPDFError writes each message to standard output as one line ended by CR LF, and
 * writes nothing when the PDF_E_NOTICE bit is set in the type. It must return 0 in every case,
 * including a null or empty message, a closed standard output and a pipe nobody reads. Output is
 * captured by pointing file descriptor 1 at a temporary file.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "OnPDFError.h"
#include "TestSupport.h"

namespace {

// Points standard output at a file (or at nothing) for the test's duration.
class RedirectedStdout {
 public:
  // Flushes first so that output buffered for the old target does not go to the new one.
  // Descriptor 1 is saved for restoring, and a negative target closes it.
  explicit RedirectedStdout(int target) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    if (target >= 0) {
      ::dup2(target, STDOUT_FILENO);
    } else {
      ::close(STDOUT_FILENO);
    }
  }
  ~RedirectedStdout() {
    // Flushing while still redirected sends the tested output to the target. clearerr drops the
    // error flag that a failed write left on stdout.
    std::fflush(stdout);
    std::clearerr(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

std::string Captured(const char* message, int32_t type) {
  TempDir dir;
  const std::string path = dir.File("out.txt");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  {
    // The inner scope ends the redirect, and so flushes, before the file is read.
    RedirectedStdout redirect(fd);
    EXPECT_EQ(OnPDFError(nullptr, -7, message, type), 0);
  }
  ::close(fd);
  return ReadFile(path);
}

struct FlagCase {
  int32_t type;
  bool written;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << std::hex << "0x" << static_cast<uint32_t>(c.type);
}

class OnPDFErrorTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(OnPDFErrorTest, WritesOneCrLfLineUnlessTheNoticeBitIsSet) {
  EXPECT_EQ(Captured("Font not found", GetParam().type),
            GetParam().written ? "Font not found\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Types, OnPDFErrorTest,
    ::testing::Values(FlagCase{0, true}, FlagCase{PDF_E_FATAL, true},
                      FlagCase{PDF_E_WARNING | PDF_E_FONT, true}, FlagCase{~PDF_E_NOTICE, true},
                      FlagCase{PDF_E_NOTICE, false},
                      FlagCase{PDF_E_NOTICE | PDF_E_WARNING | PDF_E_FONT, false},
                      FlagCase{static_cast<int32_t>(0xFFFFFFFFu), false}));

TEST(OnPDFErrorEdgeTest, NullAndEmptyMessagesWriteAnEmptyLine) {
  EXPECT_EQ(Captured(nullptr, PDF_E_WARNING), "\r\n");
  EXPECT_EQ(Captured("", PDF_E_WARNING), "\r\n");
}

TEST(OnPDFErrorEdgeTest, ClosedStandardOutputIsSurvived) {
  RedirectedStdout closed(-1);
  EXPECT_EQ(OnPDFError(nullptr, 1, "lost", PDF_E_FATAL), 0);
}

TEST(OnPDFErrorEdgeTest, PipeWithoutReaderRaisesNoSigpipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  struct sigaction previous {};
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &defaultAction, &previous);  // a SIGPIPE would end the test process
  {
    RedirectedStdout toPipe(ends[1]);
    EXPECT_EQ(OnPDFError(nullptr, 1, "nobody listens", PDF_E_FATAL), 0);
  }
  ::close(ends[1]);
  // A write to a pipe without a reader raises SIGPIPE, so the test checks that none is left
  // pending.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
