/*
 * Substitutes bytes in place; a second pass restores the first values.
 */
#include "database/scramble.h"

namespace qv {

void ScrambleBytes(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = kScrambleTable[bytes[i]];
}

}  // namespace qv
