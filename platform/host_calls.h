// The host calls that open, read, write, close, rename, make or remove files
// and folders, set times, sizes, modes and locks, and the fstat of an open
// file, statvfs and the opening of folders for listing pass through one
// table, so that a test can replace a call or make the n-th call fail with an
// errno of its choice (a full disk, a read-only file system, an I/O error, no
// access). Calls return what the host call returns and leave errno set on
// failure.
//
// Not in the table, called directly, so no test can fail them this way: the
// lookups of names (stat, lstat, statx, realpath, readlink, readdir and
// closedir of an opened folder, and the open, fstat and close of the folder
// the folder cache holds open), getcwd and chdir, lseek, the two fcntl that
// make a FIFO or device block again after its open, the start-up's fcntl
// look for missing standard handles and their filling from /dev/null (open,
// dup2, close), every fsync (of a file, or of a folder with its own open and
// close), link, symlink and umask, and reading /proc and /sys.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>

struct stat;
struct statvfs;
struct timespec;

namespace qv {

enum class HostCall : int {
  Open,
  Read,
  Write,
  Close,
  Rename,
  Mkdir,
  Rmdir,
  Unlink,
  Statvfs,
  Utimensat,
  Ftruncate,
  Chmod,
  Flock,
  Fstat,
  OpenDir,
  Count
};

struct HostCallTable {
  // path relative to dirfd, which is AT_FDCWD unless a folder is held open.
  int (*open)(int dirfd, const char* path, int flags, unsigned mode);
  int64_t (*read)(int fd, void* buffer, size_t count);
  int64_t (*write)(int fd, const void* buffer, size_t count);
  int (*close)(int fd);
  // noReplace: fail with EEXIST rather than replace an existing target.
  int (*rename)(const char* from, const char* to, bool noReplace);
  int (*mkdir)(const char* path, unsigned mode);
  int (*rmdir)(const char* path);
  int (*unlink)(const char* path);
  int (*statvfs)(const char* path, struct statvfs* out);
  // path null: the file open on dirfd itself.
  int (*utimensat)(int dirfd, const char* path, const struct timespec times[2], int flags);
  int (*ftruncate)(int fd, int64_t length);
  // path null: the file open on fd itself.
  int (*chmod)(int fd, const char* path, unsigned mode);
  int (*flock)(int fd, int operation);
  int (*fstat)(int fd, struct stat* out);
  // A folder opened for listing: a descriptor the find service reads.
  int (*openDir)(const char* path);
  // Two pieces in one write, the first before the second (counted as a Write).
  int64_t (*writeTwo)(int fd, const void* first, size_t firstCount, const void* second, size_t secondCount);
};

// A planned failure: the n-th call of its kind from now (1 = the next one)
// fails with error; with onwards, every later call of that kind fails too.
struct HostFault {
  int64_t countdown = 0;  // 0: none planned
  int error = 0;
  bool onwards = false;
  bool failing = false;
};

struct HostCallState {
  HostCallTable table;  // the calls in use
  HostFault faults[static_cast<int>(HostCall::Count)];
  int64_t calls[static_cast<int>(HostCall::Count)] = {};  // calls made, per kind
};

extern HostCallState hostCallState;

// The real host calls.
HostCallTable HostCallDefaults();
// Real calls, no faults, counts zero.
void HostCallsReset();
void HostFailCall(HostCall call, int64_t nth, int error, bool onwards = false);

// The calls the layer makes: a planned fault first, then the table.
int HostOpen(const char* path, int flags, unsigned mode);
int HostOpenAt(int dirfd, const char* path, int flags, unsigned mode);
int64_t HostRead(int fd, void* buffer, size_t count);
int64_t HostWrite(int fd, const void* buffer, size_t count);
int64_t HostWriteTwo(int fd, const void* first, size_t firstCount, const void* second, size_t secondCount);
int HostClose(int fd);
int HostRename(const char* from, const char* to, bool noReplace);
int HostMkdir(const char* path, unsigned mode);
int HostRmdir(const char* path);
int HostUnlink(const char* path);
int HostStatvfs(const char* path, struct statvfs* out);
int HostUtimensat(int dirfd, const char* path, const struct timespec times[2], int flags);
int HostFtruncate(int fd, int64_t length);
int HostChmod(const char* path, unsigned mode);
int HostFchmod(int fd, unsigned mode);
int HostFlock(int fd, int operation);
int HostFstat(int fd, struct stat* out);
int HostOpenDir(const char* path);
// A folder opened through HostOpenDir as a stream for readdir; null on failure.
DIR* HostOpenDirStream(const char* path);

}  // namespace qv
