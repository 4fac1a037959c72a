// Hints to the compiler that change no result, only the code's layout:
// branch hints lay the side a condition rarely takes apart from the hot code
// (which then runs through fewer instruction cache lines); KY_ALWAYS_INLINE
// inlines a small function into every caller, so that consecutive calls'
// chains overlap and the function takes its caller's instruction set.
#ifndef KYVORA_SUPPORT_COMPILERHINTS_H
#define KYVORA_SUPPORT_COMPILERHINTS_H

#if defined(__GNUC__)
#define KY_LIKELY(c) __builtin_expect(static_cast<bool>(c), 1)
#define KY_UNLIKELY(c) __builtin_expect(static_cast<bool>(c), 0)
#define KY_ALWAYS_INLINE inline __attribute__((always_inline))
#define KY_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define KY_LIKELY(c) static_cast<bool>(c)
#define KY_UNLIKELY(c) static_cast<bool>(c)
#define KY_ALWAYS_INLINE inline
#define KY_ALWAYS_INLINE_LAMBDA
#endif

#endif
