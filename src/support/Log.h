// The one log macro family of the library. Every line is a single
// __android_log_print call whose format starts with "%s_%s<%d>: ", filled by
// the module word, the writing function's name and a fixed line number.
// Each .cpp defines KY_LOG_TAG (its source unit's tag) before including this.
// Debug lines test printLog first and evaluate no argument when it is off.
#ifndef KYVORA_SUPPORT_LOG_H
#define KYVORA_SUPPORT_LOG_H

#include <android/log.h>

#include "support/CommonInternalSwitch.h"

// Every line is off the frame's common path: the compiler moves the code
// that writes one out of the hot code it sits in.
extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) __attribute__((cold));

#define KY_LOG_MODULE "Kyvora"

// Explicit function name.
#define KY_LOG_FN(prio, func, line, fmt, ...) \
    __android_log_print((prio), KY_LOG_TAG, "%s_%s<%d>: " fmt, KY_LOG_MODULE, (func), (line), ##__VA_ARGS__)

#define KY_LOGD_FN(func, line, fmt, ...)                           \
    do {                                                           \
        if (::kyvora::PrintLogOn()) {                              \
            KY_LOG_FN(ANDROID_LOG_DEBUG, func, line, fmt, ##__VA_ARGS__); \
        }                                                          \
    } while (0)

// Function name taken from the enclosing function.
#define KY_LOGE(line, fmt, ...) KY_LOG_FN(ANDROID_LOG_ERROR, __func__, line, fmt, ##__VA_ARGS__)
#define KY_LOGW(line, fmt, ...) KY_LOG_FN(ANDROID_LOG_WARN, __func__, line, fmt, ##__VA_ARGS__)
#define KY_LOGI(line, fmt, ...) KY_LOG_FN(ANDROID_LOG_INFO, __func__, line, fmt, ##__VA_ARGS__)
#define KY_LOGD(line, fmt, ...) KY_LOGD_FN(__func__, line, fmt, ##__VA_ARGS__)

#endif
