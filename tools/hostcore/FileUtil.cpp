/*
 * Reads files whole and writes them so that a regular file is replaced only once its new content
 * is complete. Output passes from Write into mBuf, through Flush to the descriptor, and in Commit
 * from the temporary name to the final one. The first write error is kept in mErrno, stops further
 * writing and surfaces in Commit, so a caller must end with Commit to learn the outcome. SameFile
 * and LiesIn judge paths by what they resolve to, not by their spelling.
 */
#include "FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace replay {
namespace {

bool WriteAll(int fd, const char* p, size_t left) {
    // write may take only part of the data: if it accepts 60 of 100 bytes, the next turn offers
    // the remaining 40.
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO gives the caller an error to report.
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadText(const std::string& path, std::string& text, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Opening a directory for reading succeeds on Linux, so it has to be caught separately.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        error = "cannot read '" + path + "': " + std::strerror(EISDIR);
        return false;
    }
    text.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The message is built before close, which may change errno.
            error = "cannot read '" + path + "': " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
    AtomicWriter w;
    if (!w.Open(path, error)) return false;
    w.Write(text);
    return w.Commit(error);
}

bool AtomicWriter::Open(const std::string& path, std::string& error) {
    // Reusing a writer discards whatever was not committed.
    Abort();
    mPath = path;
    mErrno = 0;
    mBuf.clear();
    mDirect = false;
    if (path == "-") {
        mStdout = true;
        mFd = STDOUT_FILENO;
        return true;
    }
    mStdout = false;
    // A device or pipe (for example /dev/full or a FIFO) is written in place:
    // there is nothing to rename over it.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            error = "cannot write '" + path + "': " + std::strerror(EISDIR);
            return false;
        }
        mFd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (mFd < 0) {
            error = "cannot write '" + path + "': " + std::strerror(errno);
            return false;
        }
        mStdout = true;  // no rename, and the descriptor is closed by Commit
        mDirect = true;
        return true;
    }
    // The temporary file lies beside the target because rename cannot cross file systems.
    std::string tmp = path + ".tmp-XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    mFd = mkstemp(name.data());
    if (mFd < 0) {
        error = "cannot create a temporary file beside '" + path + "': " + std::strerror(errno);
        return false;
    }
    mTmp = name.data();
    return true;
}

bool AtomicWriter::Flush() {
    if (mFd < 0 || mErrno != 0) return false;
    if (!WriteAll(mFd, mBuf.data(), mBuf.size())) mErrno = errno != 0 ? errno : EIO;
    mBuf.clear();
    return mErrno == 0;
}

void AtomicWriter::Write(const std::string& text) {
    mBuf += text;
    // The buffer goes out once it reaches 1 MiB. The result of Flush can be ignored here, since
    // mErrno keeps a failure for Commit.
    if (mBuf.size() >= (1u << 20)) Flush();
}

bool AtomicWriter::Commit(std::string& error) {
    if (mFd < 0) {
        error = "'" + mPath + "' was not opened";
        return false;
    }
    Flush();
    if (mStdout) {
        // Only a descriptor opened by this class is closed, stdout is not; an earlier write error
        // takes precedence over one from close.
        if (mDirect && close(mFd) != 0 && mErrno == 0) mErrno = errno;
        mFd = -1;
        if (mErrno != 0) {
            error = (mDirect ? "cannot write '" + mPath + "': " : std::string("cannot write to stdout: ")) +
                    std::strerror(mErrno);
            return false;
        }
        return true;
    }
    // The data is synced before the rename, so that the final name does not come to stand for
    // content not yet on disk. EINVAL means the file does not support syncing and does not count
    // as a failure.
    if (mErrno == 0 && fsync(mFd) != 0 && errno != EINVAL) mErrno = errno;
    if (close(mFd) != 0 && mErrno == 0) mErrno = errno;
    mFd = -1;
    if (mErrno == 0) {
        // mkstemp creates the file with mode 0600, so the usual mode is restored: a umask of 022
        // gives 0644. The umask can only be read by setting it, hence the second call that puts it
        // back.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(mTmp.c_str(), 0666 & ~mask);
        if (std::rename(mTmp.c_str(), mPath.c_str()) != 0) mErrno = errno;
    }
    if (mErrno != 0) {
        error = "cannot write '" + mPath + "': " + std::strerror(mErrno);
        unlink(mTmp.c_str());
        mTmp.clear();
        return false;
    }
    mTmp.clear();
    return true;
}

void AtomicWriter::Abort() {
    // mDirect is tested before it is reset, since it separates a device opened here from stdout,
    // which must stay open.
    if (mFd >= 0 && (!mStdout || mDirect)) close(mFd);
    mDirect = false;
    mFd = -1;
    if (!mTmp.empty()) unlink(mTmp.c_str());
    mTmp.clear();
    mBuf.clear();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool LiesIn(const std::string& path, const std::string& dir) {
    char* p = realpath(path.c_str(), nullptr);
    char* d = realpath(dir.c_str(), nullptr);
    bool in = false;
    if (p != nullptr && d != nullptr) {
        // The character after the prefix must be a slash, so /a/bc does not lie in /a/b. The root
        // directory already ends in one and is handled apart. A directory does not lie in itself,
        // as the path must be longer.
        const std::string ps(p), ds(d);
        in = ps.size() > ds.size() && ps.compare(0, ds.size(), ds) == 0 && (ds == "/" || ps[ds.size()] == '/');
    }
    std::free(p);
    std::free(d);
    return in;
}

}  // namespace replay
