// Runs kyvora-replay as a child process and collects what it printed.
#ifndef KYVORA_TESTS_REPLAY_RUNTOOL_H
#define KYVORA_TESTS_REPLAY_RUNTOOL_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileUtil.h"

// Lets a test start a command-line tool, wait for it and look at its exit code, stdout and stderr
// as plain values. Run does the work, with the child's output going through two files in a
// directory the caller owns, usually a TempDir; Replay puts the path of kyvora-replay in front of
// the arguments. The child gets this process's environment, read from environ, plus the caller's
// entries.
extern char** environ;

namespace replaytest {

namespace fs = std::filesystem;

struct ToolResult {
    // Stays -1 when the program could not be started, a value no finished child can give.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Whole-file reads and writes through the host tools' helpers; a failure
// fails the test.
inline std::string ReadText(const fs::path& p) {
    std::string text, error;
    EXPECT_TRUE(replay::ReadText(p.string(), text, error)) << error;
    return text;
}

inline void WriteText(const fs::path& p, const std::string& text) {
    std::string error;
    EXPECT_TRUE(replay::WriteText(p.string(), text, error)) << error;
}

// A fresh directory, removed with the object.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("replay-test-" + std::to_string(rd()) + std::to_string(getpid()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Runs argv (argv[0] is the program) with extra environment entries, output
// to files in dir.
inline ToolResult Run(const std::vector<std::string>& argv, const fs::path& dir,
                      const std::vector<std::string>& env = {}) {
    const fs::path outPath = dir / "tool.stdout", errPath = dir / "tool.stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
    for (const auto& e : env) envStore.push_back(e);
    std::vector<char*> envp;
    // The pointers are taken only once envStore is complete: a later push_back could move the
    // strings and leave dangling pointers.
    for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    ToolResult r;
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal gets the shell's number, 128 plus the signal: SIGKILL (9)
        // gives 137.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = ReadText(outPath);
    r.err = ReadText(errPath);
    // Both capture files go away again, so tests that count the entries of dir see only what the
    // tool left there.
    fs::remove(outPath);
    fs::remove(errPath);
    return r;
}

inline ToolResult Replay(std::vector<std::string> args, const fs::path& dir, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), KYVORA_REPLAY_PATH);
    return Run(args, dir, env);
}

inline std::string Example(const std::string& name) {
    return std::string(KYVORA_SOURCE_DIR) + "/examples/" + name + "/stream.jsonl";
}

}  // namespace replaytest

#endif
