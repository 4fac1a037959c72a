// Captures the library's log lines through liblog's logger hook, so tests
// can check priority, tag and text of every line written.
#ifndef KYVORA_TESTS_LOGCAPTURE_H
#define KYVORA_TESTS_LOGCAPTURE_H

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
    size_t Count() const { return Lines().size(); }
    // All messages, one a line, for failure output.
    std::string Dump() const;
};

}  // namespace kytest

#endif
