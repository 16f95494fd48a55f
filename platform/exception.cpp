/*
 * Builds an I/O exception whose message is chosen from its code, with the code kept beside it.
 */
#include "platform/exception.h"

namespace qv {

// TextFor runs before code_ is set, so it must work from its parameter alone.
EInOutError::EInOutError(int32_t code, const void* raisedAt) : QvException(TextFor(code), raisedAt), code_(code) {}

std::string EInOutError::TextFor(int32_t code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 32: return "File in use";
    case 100: return "Disk read error";
    case 101: return "Disk write error";
    case 112: return "Disk full";
    default: return "I/O error " + std::to_string(code);
  }
}

}  // namespace qv
