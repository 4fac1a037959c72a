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

// True when a and b name the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace replay

#endif
