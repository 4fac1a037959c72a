/*
 * Routes liblog output to the capture open on the writing thread and, by priority, to stderr. The
 * logger parses each line and appends it through a thread-local pointer that Capture objects set
 * and restore, so no lock is needed for the lines; the echo priority is the one setting shared by
 * all threads.
 */
#include "LogTrace.h"

#include <android/log.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace replay {
namespace {

thread_local LogTrace::Capture* t_capture = nullptr;
thread_local Trace* t_lines = nullptr;
std::atomic<int> g_echo{ANDROID_LOG_WARN};
std::once_flag g_installed;

void Logger(const struct __android_logger_data* data, const char* msg) {
    if (data == nullptr) return;
    // Kept before the echo test, so a capture also gets lines too low in priority for stderr.
    if (t_lines != nullptr) t_lines->push_back(ParseTraceLine(data->priority, data->tag, msg));
    if (data->priority >= g_echo.load(std::memory_order_relaxed))
        __android_log_stderr_logger(data, msg);
}

}  // namespace

const char* PriorityLetter(int priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE: return "V";
        case ANDROID_LOG_DEBUG: return "D";
        case ANDROID_LOG_INFO: return "I";
        case ANDROID_LOG_WARN: return "W";
        case ANDROID_LOG_ERROR: return "E";
        case ANDROID_LOG_FATAL: return "F";
        default: return "?";
    }
}

TraceLine ParseTraceLine(int priority, const char* tag, const char* message) {
    TraceLine l;
    l.priority = priority;
    l.tag = tag != nullptr ? tag : "";
    std::string m = message != nullptr ? message : "";
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
    static const char kModule[] = "Kyvora_";
    const size_t lt = m.find('<');
    const size_t gt = lt == std::string::npos ? lt : m.find(">: ", lt);
    if (m.compare(0, sizeof kModule - 1, kModule) == 0 && gt != std::string::npos && lt > sizeof kModule - 1) {
        bool digits = gt > lt + 1;
        int n = 0;
        for (size_t i = lt + 1; i < gt && digits; ++i) {
            // The limit on n keeps n * 10 + 9 within int.
            if (m[i] < '0' || m[i] > '9' || n > 100000000) digits = false;
            else n = n * 10 + (m[i] - '0');
        }
        if (digits) {
            l.function = m.substr(sizeof kModule - 1, lt - (sizeof kModule - 1));
            l.line = n;
            l.text = m.substr(gt + 3);
            return l;
        }
    }
    l.text = std::move(m);
    return l;
}

void LogTrace::Install(int echoPriority) {
    g_echo.store(echoPriority);
    std::call_once(g_installed, [] { __android_log_set_logger(Logger); });
    __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
}

void LogTrace::SetEchoPriority(int echoPriority) { g_echo.store(echoPriority); }

LogTrace::Capture::Capture() : mOuter(t_capture) {
    t_capture = this;
    t_lines = &mLines;
}

// Captures must end in reverse order of their start, on the thread that opened them, or the
// pointers would lead to a dead object.
LogTrace::Capture::~Capture() {
    t_capture = mOuter;
    t_lines = mOuter != nullptr ? &mOuter->mLines : nullptr;
}

Trace LogTrace::Capture::Take() {
    Trace out;
    out.swap(mLines);
    return out;
}

}  // namespace replay
