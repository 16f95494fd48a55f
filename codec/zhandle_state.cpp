/*
 * Holds one shared state object and resets it by assigning a default-constructed one.
 */
#include "codec/zhandle.h"

namespace qv {

ZHandleState zHandleState;

void ResetZHandleState() { zHandleState = ZHandleState{}; }

}  // namespace qv
