// Windows error codes from the host's errno, and the system message table
// that gives their texts.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Codes for errno values Windows has no code for: kOwnErrorBase + errno.
inline constexpr int32_t kOwnErrorBase = 0x20000000;

inline constexpr int32_t kErrorFileNotFound = 2;
inline constexpr int32_t kErrorPathNotFound = 3;
inline constexpr int32_t kErrorTooManyOpenFiles = 4;
inline constexpr int32_t kErrorAccessDenied = 5;
inline constexpr int32_t kErrorInvalidHandle = 6;
inline constexpr int32_t kErrorNotSameDevice = 17;
inline constexpr int32_t kErrorNoMoreFiles = 18;
inline constexpr int32_t kErrorWriteProtect = 19;
inline constexpr int32_t kErrorSharingViolation = 32;
inline constexpr int32_t kErrorBadNetPath = 53;
inline constexpr int32_t kErrorFileExists = 80;
inline constexpr int32_t kErrorInvalidParameter = 87;
inline constexpr int32_t kErrorDiskFull = 112;
inline constexpr int32_t kErrorInvalidName = 123;
inline constexpr int32_t kErrorAlreadyExists = 183;
inline constexpr int32_t kErrorFilenameTooLong = 206;
inline constexpr int32_t kErrorIoDevice = 1117;

// The run-time's own I/O codes, not Windows ones.
inline constexpr int32_t kIoDiskWrite = 101;    // fewer bytes written than asked
inline constexpr int32_t kIoFileNotOpen = 103;  // an operation on a file not open

// The code for err. ENOENT gives 2 unless pathMissing (a directory on the
// way is missing): then 3.
int32_t PlatformErrorCode(int err, bool pathMissing = false);

// The system's text for a code: strerror of the first errno that maps to
// it; "" when no errno does.
std::string PlatformErrorMessage(int32_t code);

}  // namespace qv
