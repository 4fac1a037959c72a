// The library's own log lines, attached to the call that wrote them.
//
// Install() puts a liblog logger in place. While a Capture is open on a
// thread, every line the library writes on that thread is kept in it (the
// library logs synchronously on the caller's thread, so lines never mix
// between threads). Lines at or above the echo priority also go to stderr
// as liblog's own stderr logger writes them, so a user's --log choice stays
// as it was.
#ifndef KYVORA_HOSTCORE_LOGTRACE_H
#define KYVORA_HOSTCORE_LOGTRACE_H

#include <string>
#include <vector>

namespace replay {

struct TraceLine {
    int priority = 0;      // ANDROID_LOG_*
    std::string tag;       // the source unit's tag, e.g. "IntegrateInfoCompareAlgo"
    std::string function;  // from the "Kyvora_<function><line>: " prefix; empty without one
    int line = 0;          // the literal line number of that prefix; 0 without one
    std::string text;      // the message after the prefix, trailing newlines cut
};
using Trace = std::vector<TraceLine>;

// "D", "I", "W", "E", ... for a liblog priority.
const char* PriorityLetter(int priority);

class LogTrace {
public:
    // Installs the logger (once per process) and sets liblog's minimum
    // priority to debug so that every line reaches it; lines below
    // echoPriority are not echoed to stderr.
    static void Install(int echoPriority);
    static void SetEchoPriority(int echoPriority);

    // Collects the lines of the calling thread until it ends; nested
    // captures are not supported (the inner one takes the lines).
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        // The lines so far; the capture goes on empty.
        Trace Take();

    private:
        Trace mLines;
        Capture* mOuter;
    };
};

// Splits "Kyvora_<func><line>: text" into its parts (tag and priority are
// left as given).
TraceLine ParseTraceLine(int priority, const char* tag, const char* message);

}  // namespace replay

#endif
