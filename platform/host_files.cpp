#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/drives.h"
#include "platform/error_codes.h"
#include "platform/file_info.h"
#include "platform/folder_cache.h"
#include "platform/host_calls.h"

namespace qv {

HostFilesState hostFilesState;

namespace {

int32_t CodeFor(int err, const HostPath& host) { return PlatformErrorCode(err, host.parentMissing); }

bool ReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

void CloseQuietly(int fd) {
  int saved = errno;
  HostClose(fd);
  errno = saved;
}

// The two files of a rename or a link; neither may be a root.
int32_t ResolveFileNames(const std::string& from, const std::string& to, HostPath& source, HostPath& target) {
  int32_t code = PlatformResolvePath(from, source);
  if (code == 0) code = PlatformResolvePath(to, target);
  if (code == 0 && (source.name.empty() || target.name.empty())) code = kErrorAccessDenied;
  return code;
}

// What an existing entry, as lstat saw it in before, allows the request: 0
// when it may be opened. A link is followed for reading only: creating or
// truncating through one could write anywhere.
int32_t CheckExisting(const OpenRequest& request, const HostPath& host, struct stat& before) {
  const bool creating = request.create != OpenCreate::MustExist;
  if (request.create == OpenCreate::MustNotExist) return kErrorFileExists;
  if (S_ISLNK(before.st_mode)) {
    if (creating) return kErrorAccessDenied;
    if (::stat(host.path.c_str(), &before) != 0) return CodeFor(errno, host);
  }
  if (S_ISDIR(before.st_mode)) return kErrorAccessDenied;
  if ((request.write || creating) && !S_ISREG(before.st_mode)) return kErrorAccessDenied;
  // Read-only holds for root as well, as on Windows.
  if (request.write && ReadOnly(before)) return kErrorAccessDenied;
  return 0;
}

int OpenFlags(const OpenRequest& request, bool exists) {
  const bool creating = request.create != OpenCreate::MustExist;
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  flags |= request.write ? (request.read ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (creating) flags |= O_CREAT | O_NOFOLLOW;
  // A file seen missing is made only if still missing, so that "created" is
  // never wrong about a file that appeared since.
  if (request.create == OpenCreate::MustNotExist || (creating && !exists)) flags |= O_EXCL;
  return flags;
}

// Opens the entry, or makes it when the request may: the descriptor, or -1
// with code set. exists tells which, and turns true for a file another made
// meanwhile, which is then opened as the existing file it is.
int OpenEntry(const OpenRequest& request, const HostPath& host, bool& exists, struct stat& before, int32_t& code) {
  const bool creating = request.create != OpenCreate::MustExist;
  while (true) {
    if (exists) {
      code = CheckExisting(request, host, before);
      if (code != 0) return -1;
    } else if (!creating) {
      code = host.parentMissing ? kErrorPathNotFound : kErrorFileNotFound;
      return -1;
    }
    const int flags = OpenFlags(request, exists);
    // A new file of a folder held open is made through it, as it was found
    // missing there.
    const int held = creating && !exists && host.missing ? HeldFolderHandle(host.parent) : -1;
    const int fd =
        held >= 0 ? HostOpenAt(held, host.name.c_str(), flags, 0666) : HostOpen(host.path.c_str(), flags, 0666);
    if (fd >= 0) return fd;
    if (errno == EEXIST && request.create != OpenCreate::MustNotExist && !exists &&
        ::lstat(host.path.c_str(), &before) == 0) {
      exists = true;
      continue;
    }
    // ELOOP: a link where none may be; ENXIO: a FIFO with no reader.
    code = errno == ELOOP || errno == ENXIO || errno == EISDIR ? kErrorAccessDenied : CodeFor(errno, host);
    return -1;
  }
}

// The sharing rule, taken without waiting, then the truncation, which may
// come only with the lock held; 0, or the code with fd closed. A file this
// open has just made is shared with no one: nothing to check.
int32_t ShareAndTruncate(int fd, const OpenRequest& request, bool created, const struct stat& st,
                         const HostPath& host) {
  bool locked = false;
  if (request.share != OpenShare::None && !(created && !request.holdShare)) {
    locked = true;
    const int operation = (request.share == OpenShare::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (HostFlock(fd, operation) != 0) {
      const int error = errno;
      // File systems without locks share nothing; go on without one.
      if (error != ENOLCK && error != EOPNOTSUPP && error != EINVAL) {
        HostClose(fd);
        // A failed open leaves no file it made behind.
        if (created) HostUnlink(host.path.c_str());
        return error == EWOULDBLOCK ? kErrorSharingViolation : CodeFor(error, host);
      }
      locked = false;
    }
  }
  if (request.create == OpenCreate::CreateOrTruncate && !created && st.st_size != 0) {
    if (HostFtruncate(fd, 0) != 0) {
      CloseQuietly(fd);
      return CodeFor(errno, host);
    }
  }
  if (locked && !request.holdShare) HostFlock(fd, LOCK_UN);
  return 0;
}

// O_NONBLOCK kept a FIFO from hanging the open; on a regular file it changes
// nothing, so only other files need it taken off.
void RestoreBlocking(int fd) {
  const int status = ::fcntl(fd, F_GETFL);
  if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
}

// A file made by an open: its folder's case index learns the name, and the
// new-file mode cache that the descriptor is a file it may answer for.
void NoteCreated(const HostPath& host, int fd) {
  NameCaseAdded(host.parent, host.name);
  hostFilesState.createdHandle = fd;
  hostFilesState.createdFolder = host.parent;
}

}  // namespace

int32_t PlatformOpenFile(const std::string& path, const OpenRequest& request, int64_t& handle) {
  handle = -1;
  HostPath host;
  int32_t code = PlatformResolvePath(path, host);
  if (code != 0) return code;
  if (host.name.empty()) return kErrorAccessDenied;  // a root is a folder

  struct stat before {};
  before.st_mode = host.mode;
  bool exists = host.modeKnown || (!host.missing && ::lstat(host.path.c_str(), &before) == 0);
  const int fd = OpenEntry(request, host, exists, before, code);
  if (fd < 0) return code;
  const bool created = !exists;

  // A file made by this open is known: a new, empty, regular file.
  struct stat st {};
  st.st_mode = S_IFREG | 0600;
  if (!created && HostFstat(fd, &st) != 0) {
    CloseQuietly(fd);
    return CodeFor(errno, host);
  }
  const bool creating = request.create != OpenCreate::MustExist;
  if (S_ISDIR(st.st_mode) || ((request.write || creating) && !S_ISREG(st.st_mode)) ||
      (request.write && !created && ReadOnly(st))) {
    HostClose(fd);
    return kErrorAccessDenied;
  }
  code = ShareAndTruncate(fd, request, created, st, host);
  if (code != 0) return code;
  if (!S_ISREG(st.st_mode)) RestoreBlocking(fd);
  if (created) NoteCreated(host, fd);
  handle = fd;
  return 0;
}

void HostFilesReset() { hostFilesState = HostFilesState{}; }

void ForgetLinkFreeFolder() {
  hostFilesState.linkFreeBase.clear();
  hostFilesState.linkFreeFolder.clear();
}

int32_t PlatformCloseFile(int64_t handle) {
  if (handle < 0) return kErrorInvalidHandle;
  if (handle == hostFilesState.createdHandle) hostFilesState.createdHandle = -1;
  return HostClose(static_cast<int>(handle)) == 0 ? 0 : PlatformErrorCode(errno);
}

int32_t PlatformReadFile(int64_t handle, void* buffer, size_t count, size_t& done) {
  done = 0;
  if (handle < 0) return kErrorInvalidHandle;
  char* out = static_cast<char*>(buffer);
  while (done < count) {
    int64_t got = HostRead(static_cast<int>(handle), out + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return PlatformErrorCode(errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return 0;
}

int32_t PlatformWriteFile(int64_t handle, const void* buffer, size_t count, size_t& done) {
  done = 0;
  if (handle < 0) return kErrorInvalidHandle;
  const char* in = static_cast<const char*>(buffer);
  while (done < count) {
    int64_t put = HostWrite(static_cast<int>(handle), in + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return PlatformErrorCode(errno);
    }
    if (put == 0) break;
    done += static_cast<size_t>(put);
  }
  return 0;
}

int32_t PlatformWriteFileTwo(int64_t handle, const void* first, size_t firstCount, const void* second,
                             size_t secondCount, size_t& done) {
  done = 0;
  if (handle < 0) return kErrorInvalidHandle;
  const char* a = static_cast<const char*>(first);
  const char* b = static_cast<const char*>(second);
  while (done < firstCount) {
    int64_t put = HostWriteTwo(static_cast<int>(handle), a + done, firstCount - done, b, secondCount);
    if (put < 0) {
      if (errno == EINTR) continue;
      return PlatformErrorCode(errno);
    }
    if (put == 0) return 0;
    done += static_cast<size_t>(put);
  }
  size_t rest = 0;
  int32_t code = PlatformWriteFile(handle, b + (done - firstCount), secondCount - (done - firstCount), rest);
  done += rest;
  return code;
}

int32_t PlatformSeekFile(int64_t handle, int64_t offset, SeekFrom from, int64_t& position) {
  position = -1;
  if (handle < 0) return kErrorInvalidHandle;
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t result = ::lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence);
  if (result < 0) return errno == EINVAL ? 131 : PlatformErrorCode(errno);  // 131: a negative position
  position = result;
  return 0;
}

int32_t PlatformFileSize(int64_t handle, int64_t& size) {
  size = -1;
  if (handle < 0) return kErrorInvalidHandle;
  struct stat st;
  if (HostFstat(static_cast<int>(handle), &st) != 0) return PlatformErrorCode(errno);
  size = st.st_size;
  return 0;
}

int32_t PlatformTruncateFile(int64_t handle) {
  int64_t position = 0;
  int32_t code = PlatformSeekFile(handle, 0, SeekFrom::Current, position);
  if (code != 0) return code;
  return HostFtruncate(static_cast<int>(handle), position) == 0 ? 0 : PlatformErrorCode(errno);
}

int32_t PlatformSetFileWriteTime(int64_t handle, int64_t fileTime) {
  if (handle < 0) return kErrorInvalidHandle;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  PlatformUnixFromFileTime(fileTime, seconds, nanoseconds);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(nanoseconds);
  return HostUtimensat(static_cast<int>(handle), nullptr, times, 0) == 0 ? 0 : PlatformErrorCode(errno);
}

int32_t PlatformFileMode(int64_t handle, uint32_t& mode) {
  if (handle < 0) return kErrorInvalidHandle;
  HostFilesState& files = hostFilesState;
  const bool madeHere = handle == files.createdHandle;
  if (madeHere && files.createdFolder == files.modeFolder) {
    mode = files.newFileMode;
    return 0;
  }
  struct stat st;
  if (HostFstat(static_cast<int>(handle), &st) != 0) return PlatformErrorCode(errno);
  mode = st.st_mode & 07777;
  if (madeHere) {
    files.modeFolder = files.createdFolder;
    files.newFileMode = mode;
  }
  return 0;
}

int32_t PlatformSetFileAttributes(int64_t handle, uint32_t attributes) {
  uint32_t mode = 0;
  const int32_t code = PlatformFileMode(handle, mode);
  if (code != 0) return code;
  const unsigned wanted = PlatformModeForAttributes(mode, attributes);
  if (wanted == mode) return 0;
  HostFilesState& files = hostFilesState;
  if (handle == files.createdHandle) files.createdHandle = -1;  // its mode is no longer the first one
  return HostFchmod(static_cast<int>(handle), wanted) == 0 ? 0 : PlatformErrorCode(errno);
}

int32_t PlatformGetFileTimes(int64_t handle, int64_t& creationTime, int64_t& lastAccessTime, int64_t& lastWriteTime) {
  creationTime = lastAccessTime = lastWriteTime = 0;
  if (handle < 0) return kErrorInvalidHandle;
  struct stat st;
  if (HostFstat(static_cast<int>(handle), &st) != 0) return PlatformErrorCode(errno);
  lastWriteTime = PlatformFileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  lastAccessTime = PlatformFileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  creationTime = lastWriteTime;
  struct statx sx;
  if (::statx(static_cast<int>(handle), "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    creationTime = PlatformFileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  }
  return 0;
}

int32_t PlatformDeleteFile(const std::string& path) {
  HostPath host;
  int32_t code = PlatformResolvePath(path, host);
  if (code != 0) return code;
  if (host.name.empty()) return kErrorAccessDenied;
  struct stat st;
  if (::lstat(host.path.c_str(), &st) != 0) return CodeFor(errno, host);
  if (S_ISDIR(st.st_mode) || ReadOnly(st)) return kErrorAccessDenied;
  if (HostUnlink(host.path.c_str()) != 0) return CodeFor(errno, host);
  NameCaseRemoved(host.parent, host.name);
  return 0;
}

int32_t PlatformRenameFile(const std::string& from, const std::string& to) {
  ForgetLinkFreeFolder();
  HostPath source, target;
  int32_t code = ResolveFileNames(from, to, source, target);
  if (code != 0) return code;
  struct stat st;
  if (::lstat(source.path.c_str(), &st) != 0) return CodeFor(errno, source);
  std::string targetPath = target.path;
  std::string targetName = target.name;
  if (target.path == source.path) {
    if (target.givenName == source.name) return 0;
    // Only the case changes: the entry takes the name as given.
    targetName = target.givenName;
    targetPath = JoinHost(target.parent, targetName);
    if (HostRename(source.path.c_str(), targetPath.c_str(), false) != 0) return CodeFor(errno, source);
  } else if (HostRename(source.path.c_str(), targetPath.c_str(), true) != 0) {
    int error = errno;
    return error == ENOENT ? CodeFor(error, target) : PlatformErrorCode(error, target.parentMissing);
  }
  NameCaseRemoved(source.parent, source.name);
  NameCaseAdded(target.parent, targetName);
  return 0;
}

int32_t PlatformReplaceByRename(const std::string& from, const std::string& to) {
  ForgetLinkFreeFolder();
  HostPath source, target;
  int32_t code = ResolveFileNames(from, to, source, target);
  if (code != 0) return code;
  // Two names of one file: rename would keep both, so the old name goes.
  struct stat a, b;
  const bool same = ::lstat(source.path.c_str(), &a) == 0 && ::lstat(target.path.c_str(), &b) == 0 &&
                    a.st_dev == b.st_dev && a.st_ino == b.st_ino && source.path != target.path;
  if (same ? HostUnlink(source.path.c_str()) != 0 : HostRename(source.path.c_str(), target.path.c_str(), false) != 0) {
    return CodeFor(errno, target);
  }
  NameCaseRemoved(source.parent, source.name);
  NameCaseAdded(target.parent, target.name);
  return 0;
}

int32_t PlatformSyncFile(const std::string& path) {
  HostPath host;
  int32_t code = PlatformResolvePath(path, host);
  if (code != 0) return code;
  int fd = HostOpen(host.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) return CodeFor(errno, host);
  int error = ::fsync(fd) == 0 ? 0 : errno;
  // Closing a descriptor that only read loses nothing.
  CloseQuietly(fd);
  return error == 0 ? 0 : CodeFor(error, host);
}

int32_t PlatformSyncFolderOf(const std::string& path) {
  HostPath host;
  int32_t code = PlatformResolvePath(path, host);
  if (code != 0) return code;
  return PlatformSyncFolder(host.parent);
}

int32_t PlatformLinkFile(const std::string& from, const std::string& to) {
  ForgetLinkFreeFolder();  // the source may be a symbolic link
  HostPath source, target;
  int32_t code = ResolveFileNames(from, to, source, target);
  if (code != 0) return code;
  if (::link(source.path.c_str(), target.path.c_str()) != 0) return CodeFor(errno, target);
  NameCaseAdded(target.parent, target.name);
  return 0;
}

int32_t PlatformSyncFolder(const std::string& hostFolder) {
  int fd = ::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return PlatformErrorCode(errno);
  int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot sync a folder; their entries are as safe as
  // they get.
  if (error == EINVAL || error == EROFS) error = 0;
  return error == 0 ? 0 : PlatformErrorCode(error);
}

int32_t PlatformCreateDirectory(const std::string& path) {
  HostPath host;
  int32_t code = PlatformResolvePath(path, host);
  if (code != 0) return code;
  if (host.name.empty()) return kErrorAlreadyExists;
  if (HostMkdir(host.path.c_str(), 0777) != 0) {
    int error = errno;
    if (error == EEXIST) return kErrorAlreadyExists;
    return PlatformErrorCode(error, error == ENOENT);
  }
  NameCaseAdded(host.parent, host.name);
  return 0;
}

int32_t PlatformRemoveDirectory(const std::string& path) {
  ForgetLinkFreeFolder();
  HostPath host;
  int32_t code = PlatformResolvePath(path, host);
  if (code != 0) return code;
  if (host.name.empty()) return kErrorAccessDenied;
  if (HostRmdir(host.path.c_str()) != 0) return CodeFor(errno, host);
  NameCaseRemoved(host.parent, host.name);
  return 0;
}

}  // namespace qv
