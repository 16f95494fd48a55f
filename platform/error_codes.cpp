/*
 * Translates errno values to Windows codes and codes back to text through one table read in both
 * directions. Each scan stops at its first match, so the order of rows decides the result. An
 * errno without a row travels as an offset from a base, which the text lookup takes off again.
 */
#include "platform/error_codes.h"

#include <cerrno>
#include <cstring>

namespace qv {

namespace {

struct ErrnoCode {
  int err;
  int32_t code;
};

// In order: the first row of a code gives its text.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kErrorFileNotFound},
    {ENOENT, kErrorPathNotFound},  // a folder on the way is missing
    {ENOTDIR, kErrorPathNotFound},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EISDIR, kErrorAccessDenied},
    {EBADF, kErrorInvalidHandle},
    {ENOMEM, 8},
    {EXDEV, kErrorNotSameDevice},
    {EROFS, kErrorWriteProtect},
    {EBUSY, kErrorSharingViolation},
    {EWOULDBLOCK, kErrorSharingViolation},
    {ETXTBSY, kErrorSharingViolation},
    {EEXIST, kErrorFileExists},
    {EINVAL, kErrorInvalidParameter},
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    {ENOTEMPTY, 145},
    {ENAMETOOLONG, kErrorFilenameTooLong},
    {EFBIG, 223},
    {EIO, kErrorIoDevice},
};

}  // namespace

int32_t PlatformErrorCode(int err, bool pathMissing) {
  // ENOENT has two rows and the scan would stop at the first, so pathMissing is settled here.
  if (err == ENOENT) return pathMissing ? kErrorPathNotFound : kErrorFileNotFound;
  for (const ErrnoCode& row : kErrnoCodes) {
    if (row.err == err) return row.code;
  }
  return kOwnErrorBase + err;
}

std::string PlatformErrorMessage(int32_t code) {
  // Without this the EBUSY row would supply the text.
  if (code == kErrorSharingViolation) return "The file is in use by another process";
  for (const ErrnoCode& row : kErrnoCodes) {
    if (row.code == code) return std::strerror(row.err);
  }
  // Zero offset is left out, as it stands for no error.
  if (code > kOwnErrorBase && code < kOwnErrorBase + 4096) return std::strerror(code - kOwnErrorBase);
  return "";
}

}  // namespace qv
