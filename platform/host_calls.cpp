/*
 * Stands between the platform layer and the host's system calls. Each wrapper first asks Faulted,
 * which counts the call and may fail it with a planned errno; otherwise the call goes through the
 * function table in hostCallState, which starts out with the Real functions. Either way callers
 * see the host's own convention, a failure value with the reason in errno. Table, counts and
 * planned faults are one global state, put back by HostCallsReset.
 */
#include "platform/host_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

namespace {

int RealOpen(int dirfd, const char* path, int flags, unsigned mode) {
  return ::openat(dirfd, path, flags, static_cast<mode_t>(mode));
}
int64_t RealRead(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
int64_t RealWrite(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }
// Both pieces go out in one call, and the result counts them together: 10 for pieces of 4 and 8
// bytes means the first is written and 6 bytes of the second. The casts only suit iovec, as writev
// does not change the data.
int64_t RealWriteTwo(int fd, const void* first, size_t firstCount, const void* second, size_t secondCount) {
  struct iovec pieces[2] = {{const_cast<void*>(first), firstCount}, {const_cast<void*>(second), secondCount}};
  return ::writev(fd, pieces, 2);
}
int RealClose(int fd) { return ::close(fd); }

int RealRename(const char* from, const char* to, bool noReplace) {
  if (!noReplace) return ::rename(from, to);
  int result = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  // EINVAL and ENOSYS mean that the flag or the call is not supported. Any other error, such as
  // EEXIST, is the real answer and goes back as it is.
  if (result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
  // The file system cannot refuse by itself: look first.
  struct stat st;
  // lstat, not stat, so that a link to nothing also counts as a name already taken.
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from, to);
}

int RealMkdir(const char* path, unsigned mode) { return ::mkdir(path, static_cast<mode_t>(mode)); }
int RealRmdir(const char* path) { return ::rmdir(path); }
int RealUnlink(const char* path) { return ::unlink(path); }
int RealStatvfs(const char* path, struct statvfs* out) { return ::statvfs(path, out); }

// Without a path the descriptor itself is the file to change, and flags play no part.
int RealUtimensat(int dirfd, const char* path, const struct timespec times[2], int flags) {
  if (path == nullptr) return ::futimens(dirfd, times);
  return ::utimensat(dirfd, path, times, flags);
}

int RealFtruncate(int fd, int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }
// One table entry serves both forms: a null path means the open file fd, otherwise fd is ignored.
int RealChmod(int fd, const char* path, unsigned mode) {
  if (path == nullptr) return ::fchmod(fd, static_cast<mode_t>(mode));
  return ::chmod(path, static_cast<mode_t>(mode));
}
int RealFlock(int fd, int operation) { return ::flock(fd, operation); }
int RealFstat(int fd, struct stat* out) { return ::fstat(fd, out); }
// O_DIRECTORY makes the open fail for anything but a folder, and O_CLOEXEC keeps the descriptor
// out of programs started later.
int RealOpenDir(const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// True when a planned fault hits this call; errno is then set.
bool Faulted(HostCall call) {
  int index = static_cast<int>(call);
  // Counted before the fault is looked at, so calls made to fail are in the count too.
  hostCallState.calls[index]++;
  HostFault& fault = hostCallState.faults[index];
  if (fault.failing) {
    errno = fault.error;
    return true;
  }
  // With a countdown of 3 two calls pass and the third fails. The countdown then rests at 0, which
  // plans nothing, so later calls pass unless onwards has set failing.
  if (fault.countdown > 0 && --fault.countdown == 0) {
    fault.failing = fault.onwards;
    errno = fault.error;
    return true;
  }
  return false;
}

}  // namespace

HostCallTable HostCallDefaults() {
  // Matched to the table's members by position. RealRmdir, RealUnlink and RealOpenDir take the
  // same arguments, so the compiler would not notice them swapped.
  return HostCallTable{RealOpen,  RealRead,   RealWrite,   RealClose,     RealRename,    RealMkdir,
                       RealRmdir, RealUnlink, RealStatvfs, RealUtimensat, RealFtruncate, RealChmod,
                       RealFlock, RealFstat,  RealOpenDir, RealWriteTwo};
}

HostCallState hostCallState{HostCallDefaults(), {}, {}};

void HostCallsReset() { hostCallState = HostCallState{HostCallDefaults(), {}, {}}; }

void HostFailCall(HostCall call, int64_t nth, int error, bool onwards) {
  HostFault& fault = hostCallState.faults[static_cast<int>(call)];
  // Replaces any earlier plan for this call. nth counts from now, not from the calls already made:
  // 1 fails the next one. failing starts as false, so with onwards too the first nth - 1 calls
  // pass.
  fault = HostFault{nth, error, onwards, false};
}

// Goes through HostOpenAt, so each open is counted once and both forms share the faults planned
// for Open.
int HostOpen(const char* path, int flags, unsigned mode) { return HostOpenAt(AT_FDCWD, path, flags, mode); }
int HostOpenAt(int dirfd, const char* path, int flags, unsigned mode) {
  return Faulted(HostCall::Open) ? -1 : hostCallState.table.open(dirfd, path, flags, mode);
}
int64_t HostRead(int fd, void* buffer, size_t count) {
  return Faulted(HostCall::Read) ? -1 : hostCallState.table.read(fd, buffer, count);
}
int64_t HostWrite(int fd, const void* buffer, size_t count) {
  return Faulted(HostCall::Write) ? -1 : hostCallState.table.write(fd, buffer, count);
}
int64_t HostWriteTwo(int fd, const void* first, size_t firstCount, const void* second, size_t secondCount) {
  // Counted as Write, so a planned write fault strikes whichever form of writing comes nth.
  return Faulted(HostCall::Write) ? -1 : hostCallState.table.writeTwo(fd, first, firstCount, second, secondCount);
}
int HostClose(int fd) {
  // A failed close still lets go of the descriptor.
  if (Faulted(HostCall::Close)) {
    // The real close may set errno itself, so the planned error is kept and put back after it.
    int error = errno;
    hostCallState.table.close(fd);
    errno = error;
    return -1;
  }
  return hostCallState.table.close(fd);
}
int HostRename(const char* from, const char* to, bool noReplace) {
  return Faulted(HostCall::Rename) ? -1 : hostCallState.table.rename(from, to, noReplace);
}
int HostMkdir(const char* path, unsigned mode) {
  return Faulted(HostCall::Mkdir) ? -1 : hostCallState.table.mkdir(path, mode);
}
int HostRmdir(const char* path) { return Faulted(HostCall::Rmdir) ? -1 : hostCallState.table.rmdir(path); }
int HostUnlink(const char* path) { return Faulted(HostCall::Unlink) ? -1 : hostCallState.table.unlink(path); }
int HostStatvfs(const char* path, struct statvfs* out) {
  return Faulted(HostCall::Statvfs) ? -1 : hostCallState.table.statvfs(path, out);
}
int HostUtimensat(int dirfd, const char* path, const struct timespec times[2], int flags) {
  return Faulted(HostCall::Utimensat) ? -1 : hostCallState.table.utimensat(dirfd, path, times, flags);
}
int HostFtruncate(int fd, int64_t length) {
  return Faulted(HostCall::Ftruncate) ? -1 : hostCallState.table.ftruncate(fd, length);
}
int HostChmod(const char* path, unsigned mode) {
  return Faulted(HostCall::Chmod) ? -1 : hostCallState.table.chmod(-1, path, mode);
}

int HostFchmod(int fd, unsigned mode) {
  // Shares the count and the faults of HostChmod; the null path selects the descriptor.
  return Faulted(HostCall::Chmod) ? -1 : hostCallState.table.chmod(fd, nullptr, mode);
}
int HostFlock(int fd, int operation) {
  return Faulted(HostCall::Flock) ? -1 : hostCallState.table.flock(fd, operation);
}
int HostFstat(int fd, struct stat* out) { return Faulted(HostCall::Fstat) ? -1 : hostCallState.table.fstat(fd, out); }
int HostOpenDir(const char* path) { return Faulted(HostCall::OpenDir) ? -1 : hostCallState.table.openDir(path); }

DIR* HostOpenDirStream(const char* path) {
  // Opened through the wrapper, so faults planned for OpenDir also reach code that reads folders
  // as streams.
  int fd = HostOpenDir(path);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  // On success the stream owns the descriptor and closedir closes it. On failure it is still ours
  // to close, and errno is saved because closing may overwrite the reason the caller needs.
  if (dir == nullptr) {
    int saved = errno;
    HostClose(fd);
    errno = saved;
  }
  return dir;
}

}  // namespace qv
