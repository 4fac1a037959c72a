// Branch hints: the side a condition rarely takes is laid out apart from the
// hot code, which then runs through fewer instruction cache lines.
#ifndef KYVORA_SUPPORT_BRANCHHINTS_H
#define KYVORA_SUPPORT_BRANCHHINTS_H

#if defined(__GNUC__)
#define KY_LIKELY(c) __builtin_expect(static_cast<bool>(c), 1)
#define KY_UNLIKELY(c) __builtin_expect(static_cast<bool>(c), 0)
#else
#define KY_LIKELY(c) static_cast<bool>(c)
#define KY_UNLIKELY(c) static_cast<bool>(c)
#endif

#endif
