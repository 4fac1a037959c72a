// What the library made of its configuration: a throwaway engine is started
// on the active device root before the run, and its own log lines say
// whether the file was loaded, and if not, why. The loaded person and animal
// action class counts are named by the engine when it refuses two probe frames.
#ifndef KYVORA_HOSTCORE_CONFIGPROBE_H
#define KYVORA_HOSTCORE_CONFIGPROBE_H

#include <cstdint>
#include <string>

#include "LogTrace.h"

namespace replay {

struct ConfigProbe {
    bool started = false;     // KyAlgoInit answered KY_OK
    bool bypassed = false;    // ... but handed out no handle (bypass switch on)
    bool loaded = false;      // "Load xml success!"
    bool decrypted = false;   // the decrypt component handed over the text
    std::string reason;       // why the file was not loaded
    std::string versionLine;  // "VERSION v3.0.5", as the library logs it
    int32_t actionClsNum = 0;        // person action classes the engine expects
    int32_t actionAnimalClsNum = 0;  // animal action classes
    bool personCountKnown = false;   // the engine named the counts
    bool animalCountKnown = false;
    Trace initTrace;                 // every line of KyAlgoInit
};

// Starts and stops an engine for sceneMode. configFile (may be empty) is the
// file placed in the device root, used only to name the XML error and its
// line when the library could not parse it. LogTrace must be installed.
ConfigProbe ProbeConfig(int32_t sceneMode, const std::string& configFile);

// Reads the outcome of a KyAlgoInit from its lines (loaded, decrypted,
// versionLine, reason; reason names the XML error of configFile if any).
void ReadInitTrace(const Trace& trace, const std::string& configFile, ConfigProbe& out);

// SHA-256 of a file as 64 lower-case hex digits; empty with a reason on failure.
std::string Sha256File(const std::string& path, std::string& error);

}  // namespace replay

#endif
