// Reading a failed zlib call: zlib's message first, then the callback's own
// failure, then the code, in the pack's wording and in a PKZIP member's.
#include <gtest/gtest.h>

#include "config/error_text.h"
#include "pack/zlib_failure.h"

namespace qv {
namespace {

TEST(ZFailureText, PrefersTheMessageThenTheCallbackThenTheCode) {
  const std::string ioError = ErrorText(5, "A.QVZ");
  struct Case {
    int32_t result;
    const char* message;  // null: zlib left none
    const char* member;
    std::string text;
  } cases[] = {
      {Z_DATA_ERROR, "invalid block type", "", "invalid block type"},
      {Z_BUF_ERROR, nullptr, "", ""},
      {kZCallbackFailed, nullptr, "", ioError},
      {kZCallbackFailed, nullptr, "M", ioError},  // not framed as the member's
      {kZCallbackFailed, "invalid distance", "M", "M: damaged compressed data (invalid distance)"},
      {Z_OK, "invalid block type", "M", "M: damaged compressed data (invalid block type)"},
      {Z_OK, nullptr, "M", ""},
      {Z_BUF_ERROR, nullptr, "M", "M: Unexpected end of compressed data"},
      {Z_MEM_ERROR, nullptr, "M", "M: not enough memory to expand it"},
      {Z_STREAM_ERROR, nullptr, "M", "M: expanding failed with zlib code -2"},
  };
  for (const Case& c : cases) {
    ZHandle handle;
    handle.callbackResult = 5;
    handle.message = c.message;
    EXPECT_EQ(ZFailureText(c.result, &handle, "A.QVZ", c.member), c.text) << c.result << " " << c.member;
  }
}

TEST(ZFailureText, WordsACodeWithoutAHandle) {
  EXPECT_EQ(ZFailureText(Z_MEM_ERROR, nullptr, "A.ZIP", "M"), "M: not enough memory to expand it");
  EXPECT_EQ(ZFailureText(Z_MEM_ERROR, nullptr, "A.ZIP"), "");
}

}  // namespace
}  // namespace qv
