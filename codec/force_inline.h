// QV_FORCE_INLINE asks the compiler to inline a function whatever the
// optimisation level: the codecs' per-byte and per-code steps must sit in
// their loops, where the state stays in registers. A compiler that knows no
// such request gets a plain inline and decides alone.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define QV_FORCE_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define QV_FORCE_INLINE __forceinline
#else
#define QV_FORCE_INLINE inline
#endif
