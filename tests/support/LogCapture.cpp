/*
 * Records log lines in one list shared by the whole process while at least one capture object is
 * alive. The first live capture empties the list and installs the liblog hook, which then appends
 * under g_mutex; the last destructor empties the list again. Overlapping captures share that list,
 * so each sees the other's lines, and clearing through one clears it for both. Searches run on a
 * copy taken under the lock, so matching itself holds no lock.
 */
#include "support/LogCapture.h"

#include <android/log.h>

#include <mutex>

namespace kytest {
namespace {

std::mutex g_mutex;
std::vector<LogLine> g_lines;
int g_active = 0;

void Logger(const struct __android_logger_data* data, const char* msg) {
    std::lock_guard<std::mutex> g(g_mutex);
    // The hook stays installed after the last capture ends; lines that arrive with no capture
    // alive are dropped here, so the list doesn't grow between captures.
    if (g_active == 0) return;
    g_lines.push_back(LogLine{data->priority, data->tag ? data->tag : "", msg ? msg : ""});
}

}  // namespace

LogCapture::LogCapture() {
    bool first = false;
    {
        std::lock_guard<std::mutex> g(g_mutex);
        first = (g_active++ == 0);
        if (first) g_lines.clear();
    }
    // Outside g_mutex: liblog holds its own lock while it calls Logger, which
    // takes g_mutex; taking them in the other order here could deadlock.
    if (first) {
        __android_log_set_logger(Logger);
        __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
    }
}

LogCapture::~LogCapture() {
    std::lock_guard<std::mutex> g(g_mutex);
    if (--g_active == 0) {
        g_lines.clear();
    }
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard<std::mutex> g(g_mutex);
    return g_lines;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> g(g_mutex);
    g_lines.clear();
}

std::vector<LogLine> LogCapture::Find(const std::string& text) const {
    std::vector<LogLine> out;
    for (const LogLine& l : Lines()) {
        if (l.msg.find(text) != std::string::npos) out.push_back(l);
    }
    return out;
}

std::string LogCapture::LinePrefix(const std::string& func, int line) {
    return "Kyvora_" + func + "<" + std::to_string(line) + ">: ";
}

std::vector<LogLine> LogCapture::FindLine(const std::string& func, int line, const std::string& text) const {
    const std::string start = LinePrefix(func, line) + text;
    std::vector<LogLine> out;
    for (const LogLine& l : Lines()) {
        // Matches at position 0 only: a message with the prefix further in doesn't count, and one
        // shorter than start compares unequal.
        if (l.msg.compare(0, start.size(), start) == 0) out.push_back(l);
    }
    return out;
}

bool LogCapture::HasLine(const std::string& func, int line, int priority, const std::string& text) const {
    for (const LogLine& l : FindLine(func, line, text)) {
        if (l.prio == priority) return true;
    }
    return false;
}

std::string LogCapture::Dump() const {
    std::string s;
    for (const LogLine& l : Lines()) {
        s += std::to_string(l.prio) + " " + l.tag + " " + l.msg + "\n";
    }
    return s;
}

}  // namespace kytest
