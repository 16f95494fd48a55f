/*
 * Checks the mapping from errno values to the layer's codes and from codes back to text. Several
 * errno values can share one code, so the way back gives the text of just one: EPERM and EISDIR
 * become 5, which reads as EACCES.
 */
#include "platform/error_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace qv {
namespace {

TEST(ErrorCodesTest, ErrnoToCode) {
  struct Case {
    int err;
    int32_t code;
  };
  const Case cases[] = {
      {ENOTDIR, 3}, {EACCES, 5},   {EPERM, 5},  {EISDIR, 5},         {EMFILE, 4}, {ENFILE, 4},
      {EEXIST, 80}, {ENOSPC, 112}, {EROFS, 19}, {ENAMETOOLONG, 206}, {EBUSY, 32}, {EWOULDBLOCK, 32},
      {EINVAL, 87}, {EIO, 1117},   {EXDEV, 17}, {ENOTEMPTY, 145},
  };
  for (const Case& c : cases) EXPECT_EQ(PlatformErrorCode(c.err), c.code) << std::strerror(c.err);
  EXPECT_EQ(PlatformErrorCode(ENOENT), 2);
  EXPECT_EQ(PlatformErrorCode(ENOENT, false), 2);
  // The second argument turns a missing entry into a missing folder.
  EXPECT_EQ(PlatformErrorCode(ENOENT, true), 3);
  // An errno without a code of its own is added to kOwnErrorBase, which lets the message lookup
  // recover it.
  EXPECT_EQ(PlatformErrorCode(ELOOP), kOwnErrorBase + ELOOP);
  EXPECT_EQ(PlatformErrorCode(ECONNRESET), kOwnErrorBase + ECONNRESET);
}

TEST(ErrorCodesTest, SystemMessages) {
  EXPECT_EQ(PlatformErrorMessage(2), std::strerror(ENOENT));
  EXPECT_EQ(PlatformErrorMessage(2), "No such file or directory");
  EXPECT_EQ(PlatformErrorMessage(3), std::strerror(ENOENT));
  EXPECT_EQ(PlatformErrorMessage(5), std::strerror(EACCES));
  EXPECT_EQ(PlatformErrorMessage(112), std::strerror(ENOSPC));
  EXPECT_EQ(PlatformErrorMessage(32), "The file is in use by another process");
  EXPECT_EQ(PlatformErrorMessage(kOwnErrorBase + ELOOP), std::strerror(ELOOP));
  // Codes no errno maps to have no system text.
  for (int32_t code : {0, 1, 18, 53, 101, -1, 199, 0x7FFFFFFF}) EXPECT_EQ(PlatformErrorMessage(code), "") << code;
}

}  // namespace
}  // namespace qv
