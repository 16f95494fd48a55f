// The one reading of a failed zlib call, for the packer, UNPACK and the
// PKZIP reader alike, and of a failed decoder of the PKZIP reader's other
// methods.
#pragma once

#include <cstdint>
#include <string>

#include "codec/stream_decoder.h"
#include "codec/zhandle.h"

namespace qv {

// The text for result, a zlib call's result other than Z_STREAM_END, from
// handle (null when none was opened). First zlib's own message, then the
// callback's failure as the error text of name, else what the code means.
// member begins the line when the data is a PKZIP member's: zlib's message
// is then framed as damaged data and a bare code is worded. Without it the
// message is shown as it is and a bare code gives nothing, as its caller
// reports the code. Empty when there is nothing to say.
//   (Z_BUF_ERROR, no message, "A.ZIP, member X") ⇒ "A.ZIP, member X: Unexpected end of compressed data"
std::string ZFailureText(int32_t result, const ZHandle* handle, const std::string& name,
                         const std::string& member = std::string());

// The same for a decoder's failure (result neither More nor End) in the
// PKZIP member that member names: the source's failure as the error text
// of name, else the member and what went wrong.
std::string DecodeFailureText(DecodeResult result, const StreamDecoder& decoder, const std::string& name,
                              const std::string& member);

}  // namespace qv
