/*
 * Allocates value-initialized LZW work areas on the heap; the caller owns them.
 */
#include "codec/lzw_work_areas.h"

namespace qv {

std::unique_ptr<LzwWorkAreas> AllocateLzwWorkAreas() {
  return std::make_unique<LzwWorkAreas>();
}

}  // namespace qv
