// Opening files: type checks, read-only, links, sharing and host faults.
#include "platform/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/drives.h"
#include "platform/file_info.h"
#include "platform/folder_cache.h"
#include "platform/host_calls.h"
#include "platform/host_links.h"
#include "tests/support/reset_layers.h"
#include "tests/support/test_support.h"

namespace qv {
namespace {

const OpenRequest kRead{true, false, OpenCreate::MustExist, OpenShare::Shared};
const OpenRequest kUpdate{true, true, OpenCreate::MustExist, OpenShare::Exclusive};
const OpenRequest kCreate{false, true, OpenCreate::CreateOrTruncate, OpenShare::Exclusive};
const OpenRequest kCreateNew{true, true, OpenCreate::MustNotExist, OpenShare::Exclusive};
const OpenRequest kAppend{true, true, OpenCreate::OpenOrCreate, OpenShare::Exclusive};
const OpenRequest kWriteModes[] = {kUpdate, kCreate, kAppend};

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::ResetPlatformLayer();
    ASSERT_TRUE(DrivesConfigure("C=" + dir_.path()));
  }
  void TearDown() override {
    for (int64_t h : open_) PlatformCloseFile(h);
    qvtest::ResetPlatformLayer();
  }
  std::string Host(const std::string& relative) { return dir_ / relative; }
  // The code of an open; a file that opens stays open until the test ends.
  int32_t Open(const std::string& path, const OpenRequest& request) {
    int64_t handle = -1;
    int32_t code = PlatformOpenFile(path, request, handle);
    EXPECT_EQ(code == 0, handle >= 0);
    if (handle >= 0) open_.push_back(handle);
    return code;
  }
  void CloseAll() {
    for (int64_t h : open_) PlatformCloseFile(h);
    open_.clear();
  }

  qvtest::TempDir dir_;
  std::vector<int64_t> open_;
};

TEST_F(HostFilesTest, DirectoryAsFileIsDenied) {
  qvtest::MakeDirs(Host("SUB"));
  EXPECT_EQ(Open("C:\\sub", kRead), 5);
  for (const OpenRequest& request : kWriteModes) EXPECT_EQ(Open("C:\\SUB", request), 5);
  EXPECT_EQ(Open("C:\\", kRead), 5);
}

TEST_F(HostFilesTest, FifoAndDeviceForWritingAreDeniedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(Host("pipe").c_str(), 0666), 0);
  // No reader: an ordinary open for writing would wait here for ever.
  for (const OpenRequest& request : kWriteModes) EXPECT_EQ(Open("C:\\PIPE", request), 5);
  int reader = ::open(Host("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(Open("C:\\pipe", kUpdate), 5);
  ::close(reader);
  // Reading one neither fails nor waits.
  EXPECT_EQ(Open("C:\\pipe", kRead), 0);

  ASSERT_TRUE(DrivesConfigure(""));
  EXPECT_EQ(Open("\\dev\\null", kUpdate), 5);
  EXPECT_EQ(Open("/dev/null", kCreate), 5);
  EXPECT_EQ(Open("/dev/null", kRead), 0);
}

TEST_F(HostFilesTest, LinkAsLastComponentIsNotFollowedWhenCreating) {
  qvtest::WriteFile(Host("target.txt"), "keep");
  ASSERT_EQ(::symlink(Host("target.txt").c_str(), Host("link").c_str()), 0);
  ASSERT_EQ(::symlink(Host("nowhere.txt").c_str(), Host("dangling").c_str()), 0);
  EXPECT_EQ(Open("C:\\LINK", kCreate), 5);
  EXPECT_EQ(Open("C:\\link", kAppend), 5);
  EXPECT_EQ(Open("C:\\link", kCreateNew), 80);
  EXPECT_EQ(Open("C:\\dangling", kCreate), 5);
  EXPECT_FALSE(qvtest::FileExists(Host("nowhere.txt")));
  EXPECT_EQ(qvtest::ReadFile(Host("target.txt")), "keep");
  // Reading or updating an existing file through a link is fine.
  EXPECT_EQ(Open("C:\\link", kUpdate), 0);
}

// Folders found free of links are not looked at again, until this layer
// makes a link or moves or removes an entry; the last name always is.
TEST_F(HostFilesTest, LinksBelowAFolderAreFoundWhereverTheyAppear) {
  HostFilesReset();
  ASSERT_EQ(::mkdir(Host("a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Host("a/b").c_str(), 0755), 0);
  std::string link = "?";
  EXPECT_EQ(PlatformFindLinkBelow("C:\\", "C:\\a\\b\\f.txt", link), 0);
  EXPECT_EQ(link, "");
  ASSERT_EQ(::symlink(Host("a/b").c_str(), Host("a/c").c_str()), 0);
  EXPECT_EQ(PlatformFindLinkBelow("C:\\", "C:\\a\\c", link), 0);
  EXPECT_EQ(link, "C:\\a\\c");
  EXPECT_EQ(PlatformRemoveDirectory("C:\\a\\b"), 0);
  EXPECT_EQ(PlatformCreateLink("C:\\a\\b", Host("elsewhere")), 0);
  EXPECT_EQ(PlatformFindLinkBelow("C:\\", "C:\\a\\b\\f.txt", link), 0);
  EXPECT_EQ(link, "C:\\a\\b");
}

TEST_F(HostFilesTest, ReadOnlyIsNeverOpenedForWritingEvenAsRoot) {
  qvtest::WriteFile(Host("ro.txt"), "keep");
  ASSERT_EQ(::chmod(Host("ro.txt").c_str(), 0444), 0);
  for (const OpenRequest& request : kWriteModes) EXPECT_EQ(Open("C:\\RO.TXT", request), 5);
  EXPECT_EQ(PlatformDeleteFile("C:\\ro.txt"), 5);
  EXPECT_EQ(qvtest::ReadFile(Host("ro.txt")), "keep");
  EXPECT_EQ(Open("C:\\RO.TXT", kRead), 0);
}

TEST_F(HostFilesTest, SharingWithinTheProcess) {
  qvtest::WriteFile(Host("shared.txt"), "data");
  EXPECT_EQ(Open("C:\\shared.txt", kRead), 0);
  EXPECT_EQ(Open("C:\\SHARED.TXT", kRead), 0);
  EXPECT_EQ(Open("C:\\shared.txt", kCreate), 32);
  EXPECT_EQ(qvtest::ReadFile(Host("shared.txt")), "data");
  OpenRequest unlocked{true, false, OpenCreate::MustExist, OpenShare::None};
  EXPECT_EQ(Open("C:\\shared.txt", unlocked), 0);
  CloseAll();
  EXPECT_EQ(Open("C:\\shared.txt", kUpdate), 0);
  EXPECT_EQ(Open("C:\\shared.txt", kRead), 32);
  // Checked while opening only: refused while another holds the file, and
  // once open it lets others come in.
  OpenRequest checked = kUpdate;
  checked.holdShare = false;
  EXPECT_EQ(Open("C:\\shared.txt", checked), 32);
  CloseAll();
  EXPECT_EQ(Open("C:\\shared.txt", checked), 0);
  EXPECT_EQ(Open("C:\\shared.txt", kRead), 0);
  // A file the open itself makes has no one to share with: no lock at all.
  const int64_t locks = hostCallState.calls[static_cast<int>(HostCall::Flock)];
  checked.create = OpenCreate::CreateOrTruncate;
  EXPECT_EQ(Open("C:\\made.txt", checked), 0);
  EXPECT_EQ(hostCallState.calls[static_cast<int>(HostCall::Flock)], locks);
}

TEST_F(HostFilesTest, LockedByAnotherProcessLeavesTheFileUntouched) {
  qvtest::WriteFile(Host("busy.qvz"), "contents");
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(Host("busy.qvz").c_str(), O_RDONLY);
    ::flock(fd, LOCK_SH);
    char c = 'r';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(Open("C:\\BUSY.QVZ", kCreate), 32);
  EXPECT_EQ(Open("C:\\BUSY.QVZ", kUpdate), 32);
  EXPECT_EQ(qvtest::ReadFile(Host("busy.qvz")), "contents");
  EXPECT_EQ(Open("C:\\busy.qvz", kRead), 0);  // readers share
  CloseAll();
  (void)!::write(done[1], &c, 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(Open("C:\\busy.qvz", kCreate), 0);
  EXPECT_EQ(qvtest::ReadFile(Host("busy.qvz")), "");
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(HostFilesTest, TruncationOnlyOnceTheLockIsHeld) {
  qvtest::WriteFile(Host("t.txt"), "contents");
  HostFailCall(HostCall::Flock, 1, EWOULDBLOCK);
  EXPECT_EQ(Open("C:\\t.txt", kCreate), 32);
  EXPECT_EQ(qvtest::ReadFile(Host("t.txt")), "contents");
  EXPECT_EQ(hostCallState.calls[static_cast<int>(HostCall::Ftruncate)], 0);
  // A failed truncation is reported and closes the file again.
  HostFailCall(HostCall::Ftruncate, 1, EIO);
  EXPECT_EQ(Open("C:\\t.txt", kCreate), 1117);
  EXPECT_EQ(Open("C:\\t.txt", kCreate), 0);
}

// A file made by someone else between the lookup and the open is opened as
// the existing file it is: truncated when asked, never taken for a new one.
TEST_F(HostFilesTest, FileAppearingBeforeTheOpenIsTreatedAsExisting) {
  static std::string late;
  late = Host("late.txt");
  hostCallState.table.open = [](int dirfd, const char* path, int flags, unsigned mode) {
    if (late == path && (flags & O_EXCL)) qvtest::WriteFile(late, "older contents");
    return HostCallDefaults().open(dirfd, path, flags, mode);
  };
  EXPECT_EQ(Open("C:\\late.txt", kCreate), 0);
  EXPECT_EQ(qvtest::ReadFile(late), "");
  EXPECT_EQ(hostCallState.calls[static_cast<int>(HostCall::Ftruncate)], 1);
  CloseAll();
  ::unlink(late.c_str());
  EXPECT_EQ(Open("C:\\late.txt", kCreateNew), 80);
  EXPECT_EQ(qvtest::ReadFile(late), "older contents");
}

// Two pieces go out in order, whatever the host takes at each call.
TEST_F(HostFilesTest, TwoPiecesSurviveShortWritesAndFaults) {
  ASSERT_EQ(Open("C:\\two.bin", kCreate), 0);
  int64_t handle = open_.front();
  hostCallState.table.writeTwo = [](int fd, const void* first, size_t firstCount, const void*, size_t) {
    return HostCallDefaults().write(fd, first, firstCount > 3 ? 3 : firstCount);
  };
  hostCallState.table.write = [](int fd, const void* buffer, size_t count) {
    return HostCallDefaults().write(fd, buffer, count > 4 ? 4 : count);
  };
  size_t done = 0;
  EXPECT_EQ(PlatformWriteFileTwo(handle, "header", 6, "0123456789", 10, done), 0);
  EXPECT_EQ(done, 16u);
  HostCallsReset();
  HostFailCall(HostCall::Write, 1, ENOSPC);
  EXPECT_EQ(PlatformWriteFileTwo(handle, "ab", 2, "cd", 2, done), 112);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(PlatformWriteFileTwo(handle, "ab", 2, "cd", 2, done), 0);
  EXPECT_EQ(qvtest::ReadFile(Host("two.bin")), "header0123456789abcd");
}

TEST_F(HostFilesTest, FaultsFromTheHostCallTable) {
  HostFailCall(HostCall::Open, 1, EROFS);
  EXPECT_EQ(Open("C:\\x.txt", kCreate), 19);
  EXPECT_FALSE(qvtest::FileExists(Host("x.txt")));
  HostFailCall(HostCall::Open, 2, EACCES);
  EXPECT_EQ(Open("C:\\x.txt", kCreate), 0);
  EXPECT_EQ(Open("C:\\y.txt", kCreate), 5);
  int64_t handle = open_.front();

  size_t done = 7;
  std::string block(32000, 'z');
  HostFailCall(HostCall::Write, 2, ENOSPC);
  EXPECT_EQ(PlatformWriteFile(handle, "a", 1, done), 0);
  EXPECT_EQ(PlatformWriteFile(handle, block.data(), block.size(), done), 112);
  EXPECT_EQ(done, 0u);
  HostFailCall(HostCall::Write, 1, EIO, true);
  EXPECT_EQ(PlatformWriteFile(handle, "b", 1, done), 1117);
  EXPECT_EQ(PlatformWriteFile(handle, "c", 1, done), 1117);
  HostCallsReset();
  EXPECT_EQ(PlatformWriteFile(handle, "d", 1, done), 0);
  EXPECT_EQ(qvtest::ReadFile(Host("x.txt")), "ad");

  HostFailCall(HostCall::Utimensat, 1, EPERM);
  EXPECT_EQ(PlatformSetFileWriteTime(handle, 130000000000000000LL), 5);
  HostFailCall(HostCall::Mkdir, 1, ENOSPC);
  EXPECT_EQ(PlatformCreateDirectory("C:\\NEW"), 112);
  HostFailCall(HostCall::Rename, 1, EROFS);
  EXPECT_EQ(PlatformRenameFile("C:\\x.txt", "C:\\z.txt"), 19);
  HostFailCall(HostCall::Unlink, 1, EROFS);
  EXPECT_EQ(PlatformDeleteFile("C:\\x.txt"), 19);
  EXPECT_TRUE(qvtest::FileExists(Host("x.txt")));
  EXPECT_EQ(hostCallState.calls[static_cast<int>(HostCall::Rename)], 1);
}

// The mode of new files is read from the first one made in a folder and
// reused for the next ones, whatever the umask makes of it.
TEST_F(HostFilesTest, AttributesOfNewFilesFollowTheModeTheyWereMadeWith) {
  const int fstat = static_cast<int>(HostCall::Fstat);
  qvtest::MakeDirs(Host("a"));
  qvtest::MakeDirs(Host("b"));
  struct Case {
    const char* path;
    uint32_t attributes;
    mode_t umask;
    unsigned mode;   // after the attributes are set
    int64_t fstats;  // looks at the file they needed
  };
  const Case cases[] = {
      {"C:\\a\\ONE", 0, 022, 0644, 1},  // the folder's first new file
      {"C:\\a\\TWO", 0, 022, 0644, 0},  // known from the first
      {"C:\\a\\THREE", kAttrReadOnly, 022, 0444, 0},
      {"C:\\b\\ONE", 0, 0277, 0600, 1},  // another folder: looked at again
      {"C:\\b\\TWO", 0, 0277, 0600, 0},  // made 0400, writable as asked
      {"C:\\b\\THREE", kAttrReadOnly, 0277, 0400, 0},
  };
  int64_t lastHandle = -1;
  for (const Case& c : cases) {
    const mode_t old = ::umask(c.umask);
    int64_t handle = -1;
    ASSERT_EQ(PlatformOpenFile(c.path, kCreate, handle), 0) << c.path;
    lastHandle = handle;
    ::umask(old);
    const int64_t before = hostCallState.calls[fstat];
    EXPECT_EQ(PlatformSetFileAttributes(handle, c.attributes), 0) << c.path;
    EXPECT_EQ(hostCallState.calls[fstat] - before, c.fstats) << c.path;
    EXPECT_EQ(PlatformCloseFile(handle), 0);
    HostPath host;
    ASSERT_EQ(PlatformResolvePath(c.path, host), 0);
    struct stat st;
    ASSERT_EQ(::stat(host.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
  }
  // A file that was there already is looked at, though it has the number
  // of the new file closed just before, and so is one whose mode was
  // changed by name while it was open.
  int64_t handle = -1;
  ASSERT_EQ(PlatformOpenFile("C:\\a\\ONE", kCreate, handle), 0);
  EXPECT_EQ(handle, lastHandle) << "the descriptor number is given again";
  int64_t before = hostCallState.calls[fstat];
  EXPECT_EQ(PlatformSetFileAttributes(handle, 0), 0);
  EXPECT_EQ(hostCallState.calls[fstat] - before, 1);
  PlatformCloseFile(handle);
  ASSERT_EQ(PlatformOpenFile("C:\\a\\FOUR", kCreate, handle), 0);
  ASSERT_EQ(PlatformSetAttributes("C:\\a\\FOUR", kAttrReadOnly), 0);
  before = hostCallState.calls[fstat];
  EXPECT_EQ(PlatformSetFileAttributes(handle, 0), 0);
  EXPECT_EQ(hostCallState.calls[fstat] - before, 1);
  PlatformCloseFile(handle);
  struct stat st;
  ASSERT_EQ(::stat(Host("a/FOUR").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(HostFilesTest, NamesAndFolders) {
  EXPECT_EQ(Open("C:\\" + std::string(256, 'N'), kCreate), 206);
  EXPECT_EQ(Open("C:\\missing\\x", kRead), 3);
  EXPECT_EQ(Open("C:\\missing\\x", kCreate), 3);
  EXPECT_EQ(Open("C:\\x", kRead), 2);
  qvtest::WriteFile(Host("file"), "");
  EXPECT_EQ(Open("C:\\file\\x", kCreate), 3);  // a file where a folder is expected
  EXPECT_EQ(Open("", kRead), 3);
  EXPECT_EQ(Open("\\\\server\\share\\x", kRead), 53);
  EXPECT_EQ(Open("Q:\\x", kRead), 3);
  EXPECT_EQ(Open(std::string("C:\\a\0b", 6), kCreate), 123);
  EXPECT_EQ(PlatformCreateDirectory("C:\\D"), 0);
  EXPECT_EQ(PlatformCreateDirectory("C:\\d"), 183);
  EXPECT_EQ(PlatformRemoveDirectory("C:\\d"), 0);
  EXPECT_EQ(PlatformRemoveDirectory("C:\\d"), 2);
}

}  // namespace
}  // namespace qv
