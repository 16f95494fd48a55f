/*
 * Turns a failed zlib call or decoder run into one line of text. Both entry points word damaged or
 * short data through the same helper, a decoder's result being mapped to a zlib code first, so
 * that the same failure reads the same whichever method packed the member.
 */
#include "pack/zlib_failure.h"

#include <zlib.h>

#include "config/error_text.h"

namespace qv {

namespace {

std::string MemberDataText(int32_t result, const std::string& message) {
  if (!message.empty()) return "damaged compressed data (" + message + ")";
  if (result == Z_BUF_ERROR) return "Unexpected end of compressed data";
  if (result == Z_MEM_ERROR) return "not enough memory to expand it";
  return "expanding failed with zlib code " + std::to_string(result);
}

}  // namespace

std::string DecodeFailureText(DecodeResult result, const StreamDecoder& decoder, const std::string& name,
                              const std::string& member) {
  switch (result) {
    case DecodeResult::SourceFailed: return ErrorText(decoder.sourceResult, name);
    case DecodeResult::Truncated: return member + ": " + MemberDataText(Z_BUF_ERROR, std::string());
    case DecodeResult::NoMemory: return member + ": " + MemberDataText(Z_MEM_ERROR, std::string());
    // The filler text keeps the message from being empty, so the helper chooses its damaged-data
    // wording and not the bare code.
    default:
      return member + ": " + MemberDataText(Z_DATA_ERROR, decoder.message.empty() ? "invalid data" : decoder.message);
  }
}

std::string ZFailureText(int32_t result, const ZHandle* handle, const std::string& name, const std::string& member) {
  const std::string message = handle != nullptr ? ZMessage(*handle) : std::string();
  if (message.empty() && result == kZCallbackFailed && handle != nullptr)
    return ErrorText(handle->callbackResult, name);
  if (member.empty()) return message;
  // Z_OK without a message is no failure; without this line it would read "expanding failed with
  // zlib code 0".
  if (message.empty() && result == Z_OK) return std::string();
  return member + ": " + MemberDataText(result, message);
}

}  // namespace qv
