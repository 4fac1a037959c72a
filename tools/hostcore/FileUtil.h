// Whole-file reads and writes for the host tools and their tests.
#ifndef KYVORA_HOSTCORE_FILEUTIL_H
#define KYVORA_HOSTCORE_FILEUTIL_H

#include <string>

namespace replay {

// Reads the whole file; false with a reason (naming the path) when it cannot
// be opened or read, or is a directory.
bool ReadText(const std::string& path, std::string& text, std::string& error);

// Writes text to a temporary file beside path and renames it over path only
// when everything was written; nothing is left behind on failure. false with
// a reason otherwise. "-" writes to stdout.
bool WriteText(const std::string& path, const std::string& text, std::string& error);

// A file written piece by piece into a temporary file beside its path and
// renamed over the path by Commit() only when all of it was written; a
// writer that is dropped without Commit() leaves nothing behind. "-" writes
// straight to stdout; a path that is a device or FIFO is written in place.
class AtomicWriter {
public:
    AtomicWriter() = default;
    ~AtomicWriter() { Abort(); }
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;
    bool Open(const std::string& path, std::string& error);
    // Buffered; a write error is reported by Commit().
    void Write(const std::string& text);
    bool Commit(std::string& error);
    void Abort();
    bool IsOpen() const { return mFd >= 0; }

private:
    bool Flush();
    std::string mPath, mTmp, mBuf;
    int mFd = -1;
    bool mStdout = false;  // no temporary file: stdout, or a device written in place
    bool mDirect = false;  // ... the latter
    int mErrno = 0;
};

// True when a and b name the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// True when the existing file path lies somewhere below the existing
// directory dir (both resolved through links, "." and "..").
bool LiesIn(const std::string& path, const std::string& dir);

}  // namespace replay

#endif
