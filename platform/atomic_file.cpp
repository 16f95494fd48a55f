/*
 * Reads a regular file into a string, or replaces one by way of a temporary file. The replacement
 * depends on its order: links are resolved first, so that the temporary file lies in the real
 * target's folder, and data, owner and mode are settled before the rename makes them visible.
 * Failures save errno before the cleanup calls, which may change it.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/host_calls.h"
#include "platform/host_files.h"

namespace qv {

namespace {

// The file a path names once its symbolic links are followed (also to a
// target that does not exist yet).
bool FollowLinks(std::string path, std::string& target) {
  // The limit on hops makes links that point at each other end in ELOOP instead of looping
  // forever.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = path;
      return true;
    }
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the length it
    // returns.
    ssize_t length = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) return false;
    std::string link(buffer, static_cast<size_t>(length));
    if (link.empty() || link[0] != '/') {
      size_t slash = path.rfind('/');
      // A relative link counts from the folder that holds it: "/etc/a" linking to "b/c" gives
      // "/etc/b/c".
      link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
    }
    path = link;
  }
  errno = ELOOP;
  return false;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    int64_t n = HostWrite(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing would repeat forever, so it is reported as a full disk.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool PlatformReadWholeFile(const std::string& hostPath, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the check for a regular
  // file then refuses it.
  int fd = HostOpen(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return false;
  struct stat st;
  int statResult = HostFstat(fd, &st);
  if (statResult != 0 || !S_ISREG(st.st_mode)) {
    int saved = statResult != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    HostClose(fd);
    errno = saved;
    return false;
  }
  char buffer[65536];
  for (;;) {
    int64_t n = HostRead(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      HostClose(fd);
      errno = saved;
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  HostClose(fd);
  return true;
}

bool PlatformReplaceFile(const std::string& hostPath, const std::string& bytes) {
  std::string target;
  if (!FollowLinks(hostPath, target)) return false;

  struct stat old;
  bool existed = stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  // A read-only file stays as it is, as on Windows, even for root.
  if (existed && (old.st_mode & S_IWUSR) == 0) {
    errno = EACCES;
    return false;
  }

  std::string temp;
  int fd = -1;
  // O_EXCL never reuses a file already there: a taken name moves on to the next number, while
  // another error ends the search at once.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    // A replacement starts private at 0600, so its contents are not open to others before the old
    // mode is set. A new file gets 0666 less the umask.
    fd = HostOpen(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existed ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  if (ok && existed) {
    // The new file takes the old one's place: same owner, same mode.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) { /* not ours to change: keep ours */
    }
    // The mode comes after the owner, because changing the owner may clear the set-user-ID and
    // set-group-ID bits.
    ok = HostChmod(temp.c_str(), old.st_mode & 07777) == 0;
  }
  int saved = errno;
  // Closing can report a late write error, which counts as a failure too; an earlier error keeps
  // its own errno.
  if (HostClose(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && HostRename(temp.c_str(), target.c_str(), false) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    HostUnlink(temp.c_str());
    errno = saved;
    return false;
  }
  // The new name is durable only once the folder holding it is.
  const size_t slash = target.rfind('/');
  // "a.ini" gives ".", "/a.ini" gives "/" and "/etc/a.ini" gives "/etc".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  if (PlatformSyncFolder(folder) != 0) {
    errno = EIO;
    return false;
  }
  return true;
}

}  // namespace qv
