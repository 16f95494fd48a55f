// Files: opening with the program's access, sharing and creation rules,
// reading, writing, positions, sizes, times; erasing, renaming, folders.
// Every call returns 0 or a Windows error code.
//
// Opening never blocks: a directory opened as a file is refused (5), so is
// a FIFO, socket or device opened for writing or creating (5), a symbolic
// link as the last component of a file created or truncated (5) and a
// read-only file opened for writing (5, also for root). Sharing uses flock,
// taken without waiting; a conflict is a sharing violation (32) and leaves
// the file untouched: truncation comes only once the lock is held.
//
// Across calls the module keeps the new-file mode cache, the umask and the
// folder last found free of links (its state below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

enum class OpenCreate { MustExist, CreateOrTruncate, MustNotExist, OpenOrCreate };
enum class OpenShare { None, Shared, Exclusive };

struct OpenRequest {
  bool read = true;
  bool write = false;
  OpenCreate create = OpenCreate::MustExist;
  OpenShare share = OpenShare::None;
  // false: the sharing rule is checked while opening and not held after.
  bool holdShare = true;
};

// handle: the host descriptor, -1 when not open.
int32_t PlatformOpenFile(const std::string& path, const OpenRequest& request, int64_t& handle);
int32_t PlatformCloseFile(int64_t handle);
// A short read is no failure; done counts the bytes.
int32_t PlatformReadFile(int64_t handle, void* buffer, size_t count, size_t& done);
// Writes until all is written or the host fails; done counts what went.
int32_t PlatformWriteFile(int64_t handle, const void* buffer, size_t count, size_t& done);
// first, then second, as if written one after the other; done counts both.
int32_t PlatformWriteFileTwo(int64_t handle, const void* first, size_t firstCount, const void* second,
                             size_t secondCount, size_t& done);

enum class SeekFrom { Start, Current, End };
int32_t PlatformSeekFile(int64_t handle, int64_t offset, SeekFrom from, int64_t& position);
int32_t PlatformFileSize(int64_t handle, int64_t& size);
// End of file at the current position.
int32_t PlatformTruncateFile(int64_t handle);
// Only the last-write time changes; the access time is left alone.
int32_t PlatformSetFileWriteTime(int64_t handle, int64_t fileTime);
// Attributes as PlatformSetAttributes sets them, through the open file.
int32_t PlatformSetFileAttributes(int64_t handle, uint32_t attributes);
// Creation (birth, else last-write), last-access and last-write times.
int32_t PlatformGetFileTimes(int64_t handle, int64_t& creationTime, int64_t& lastAccessTime, int64_t& lastWriteTime);

int32_t PlatformDeleteFile(const std::string& path);
// No target is replaced (80); a change of case only is allowed.
int32_t PlatformRenameFile(const std::string& from, const std::string& to);
// from takes the place of to in one step, replacing a file there.
int32_t PlatformReplaceByRename(const std::string& from, const std::string& to);
// A second name to for the file from (a hard link); 183 when to exists.
int32_t PlatformLinkFile(const std::string& from, const std::string& to);
// The file's data on the disk.
int32_t PlatformSyncFile(const std::string& path);
// The entries of the folder holding path (a rename, a new file) on the disk.
int32_t PlatformSyncFolderOf(const std::string& path);
int32_t PlatformSyncFolder(const std::string& hostFolder);
// 183 when the name exists.
int32_t PlatformCreateDirectory(const std::string& path);
int32_t PlatformRemoveDirectory(const std::string& path);

// The open file's permission bits (07777), from the new-file mode cache for
// a file just made here.
int32_t PlatformFileMode(int64_t handle, uint32_t& mode);

// The module's state. The new-file mode cache: every file this process
// creates in one folder starts with the same mode (its umask, the folder's
// default access list and file system decide it), so that mode is read from
// the first such file and known for the next: setting the attributes of a
// file just made then needs no look at it. It is keyed by descriptor
// number, so only PlatformFileMode relies on it, and only because
// every descriptor opened here is closed by PlatformCloseFile and every mode
// changed here by this layer, each of which forgets createdHandle: a
// descriptor closed or a mode changed another way would leave it naming
// another file.
struct HostFilesState {
  int64_t createdHandle = -1;  // the file the last open made: still open, mode not changed since
  std::string createdFolder;   // the folder it was made in
  std::string modeFolder;      // the folder whose new files have newFileMode
  uint32_t newFileMode = 0;
  // The process's umask, read once: nothing here changes it for good.
  bool umaskKnown = false;
  uint32_t umask = 0;
  // The deepest folder the last look for links below linkFreeBase found
  // free of them, with every folder above it. Only this layer's making of a
  // link, or its moving or removing of an entry, can put a link there; each
  // forgets it. Another program's change meanwhile is as unguarded as one
  // between any look and the open that follows it.
  std::string linkFreeBase;
  std::string linkFreeFolder;
};
// Forgets the folders known free of links.
void ForgetLinkFreeFolder();
extern HostFilesState hostFilesState;
void HostFilesReset();

}  // namespace qv
