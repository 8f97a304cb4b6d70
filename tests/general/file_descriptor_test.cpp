// The descriptor owner closes what it owns exactly once: at the end of its scope, when it takes
// another, and never after handing it on.
#include "FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenDevNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(FileDescriptorTest, ClosesOnceWhereverItsDescriptorGoes) {
  int first = -1;
  int second = -1;
  {
    FileDescriptor owner(OpenDevNull());
    first = owner.Get();
    ASSERT_TRUE(IsOpen(first));

    FileDescriptor moved(std::move(owner));
    EXPECT_FALSE(owner.IsOpen());
    EXPECT_EQ(moved.Get(), first);

    moved = FileDescriptor(OpenDevNull());  // takes the new one, closes the old
    second = moved.Get();
    EXPECT_FALSE(IsOpen(first));
    EXPECT_TRUE(IsOpen(second));
  }
  EXPECT_FALSE(IsOpen(second));
}

TEST(FileDescriptorTest, ReleasedDescriptorStaysOpen) {
  int fd = -1;
  {
    FileDescriptor owner(OpenDevNull());
    fd = owner.Release();
    EXPECT_FALSE(owner.IsOpen());
  }
  EXPECT_TRUE(IsOpen(fd));
  ::close(fd);
}

}  // namespace
