// Captures the library's log lines through liblog's logger hook, so tests
// can check priority, tag and text of every line written.
#ifndef KYVORA_TESTS_LOGCAPTURE_H
#define KYVORA_TESTS_LOGCAPTURE_H

#include <android/log.h>

#include <string>
#include <vector>

namespace kytest {

struct LogLine {
    int prio;
    std::string tag;
    std::string msg;
};

// While alive, every line is recorded (and none reaches stderr). Lowers
// liblog's minimum priority to debug so gating is the library's alone.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<LogLine> Lines() const;
    void Clear();
    // Lines whose message contains text.
    std::vector<LogLine> Find(const std::string& text) const;
    bool Has(const std::string& text) const { return !Find(text).empty(); }
    // Every library line starts "Kyvora_<func><<line>>: ", with the writing
    // function's name and the fixed line number of the log call.
    static std::string LinePrefix(const std::string& func, int line);
    // Lines written by func at that line number whose text (after the
    // prefix) starts with text.
    std::vector<LogLine> FindLine(const std::string& func, int line, const std::string& text = "") const;
    // True when such a line was written with this priority (ANDROID_LOG_*).
    bool HasLine(const std::string& func, int line, int priority, const std::string& text) const;
    size_t Count() const { return Lines().size(); }
    // All messages, one a line, for failure output.
    std::string Dump() const;
};

}  // namespace kytest

#endif
