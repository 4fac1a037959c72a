/*
 * Finds out how the library took its configuration by starting an engine under a log capture and
 * matching phrases in the captured lines. ProbeConfig runs KyAlgoInit, passes the trace to
 * ReadInitTrace for the load result and its reason, then submits two frames meant to be refused
 * and reads the action class counts from the messages. Matching is by literal text, so a change of
 * wording in the library's log changes what is recognised here. Sha256File stands apart and hashes
 * a file's contents.
 */
#include "ConfigProbe.h"

#include <kyvora/kyvora.h>
#include <openssl/evp.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FileUtil.h"

namespace replay {
namespace {

bool Has(const TraceLine& l, const char* text) { return l.text.find(text) != std::string::npos; }

// The XML error of a plain file as tinyxml2 states it (with its line).
std::string XmlError(const std::string& path) {
    if (path.empty()) return "the file is not valid XML";
    std::string text, err;
    if (!ReadText(path, text, err)) return err;
    // An encrypted file is recognised by its four leading bytes, before the parser could report it
    // as a mere syntax error.
    if (text.size() >= 4 && std::memcmp(text.data(), "QLCF", 4) == 0)
        return "the file is encrypted and was not decrypted (no working decrypt library or key)";
    // Parsing again here yields tinyxml2's own error text; if this parse succeeds, only the
    // general message is left.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS) return "the file is not valid XML";
    return std::string("not valid XML: ") + doc.ErrorStr();
}

}  // namespace

// Scans the whole trace first and picks the reason afterwards, so the order of the lines does not
// decide which cause wins. When lines of one kind repeat, the last one counts.
void ReadInitTrace(const Trace& trace, const std::string& configFile, ConfigProbe& out) {
    out.loaded = false;
    out.decrypted = false;
    out.reason.clear();
    std::string missing, listShort, rootWrong, decryptFail;
    bool xmlFail = false, decryptedXmlFail = false;
    for (const TraceLine& l : trace) {
        if (Has(l, "Load xml success!")) out.loaded = true;
        // The text is compared as it stands, so correcting the spelling of "Sucess." would change
        // which lines match.
        if (l.function == "GetDecryptBuffer" && Has(l, "Sucess.") && Has(l, "Decrypt ")) out.decrypted = true;
        const size_t v = l.text.find("VERSION v");
        if (v != std::string::npos) {
            // Keeps the rest of the line without trailing dots and blanks: "VERSION v3.0.5. "
            // becomes "VERSION v3.0.5".
            std::string s = l.text.substr(v);
            while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
            out.versionLine = s;
        }
        if (Has(l, "config Value failure ")) {
            // Skips the 8 characters of "failure " and drops one closing exclamation mark, so
            // "config Value failure foo!" gives foo.
            std::string name = l.text.substr(l.text.find("failure ") + 8);
            if (!name.empty() && name.back() == '!') name.pop_back();
            missing = name;
        }
        if (Has(l, "get actionLv2Elt error!"))
            listShort = l.function == "ReadAnimalActionAssAlgoParams"
                            ? "AnimalActionAssesmentAlgoParams has fewer <Action> entries than actionAnimalClsNum"
                            : "ActionAssesmentAlgoParams has fewer <Action> entries than actionClsNum";
        if (Has(l, "load KYParamConfig config file fail!")) rootWrong = "the first element is not <KYParamConfig>";
        // The same message is used for decrypted and for plain text; the logging function tells
        // which of the two failed to parse.
        if (Has(l, "load KYParamConfig config file path fail!")) {
            if (l.function == "GetXMLConfigDecrypt") decryptedXmlFail = true;
            else xmlFail = true;
        }
        if (l.function == "GetDecryptBuffer" && (Has(l, "Failed") || Has(l, "dlsym failed")))
            decryptFail = Has(l, "dlsym") ? "the decrypt library has no decrypt function"
                                          : "the decrypt component could not decrypt the file (wrong key?)";
    }
    if (out.loaded) return;
    // A trace may hold several causes; the first in this order is reported, from a short action
    // list down to a general XML failure.
    if (listShort.size()) out.reason = listShort;
    else if (!missing.empty()) out.reason = "key or section <" + missing + "> is missing, empty or out of range";
    else if (!rootWrong.empty()) out.reason = rootWrong;
    else if (decryptedXmlFail) out.reason = "the decrypted text is not valid XML";
    else if (xmlFail) out.reason = XmlError(configFile);
    else out.reason = "the library did not report a load";
    // A failed decryption is put in front of the reason instead of replacing it, so the message
    // tells both why decryption failed and what came of reading the file as plain text.
    if (!decryptFail.empty() && !out.decrypted) out.reason = decryptFail + "; read as plain text: " + out.reason;
}

ConfigProbe ProbeConfig(int32_t sceneMode, const std::string& configFile) {
    ConfigProbe out;
    void* handle = nullptr;
    {
        LogTrace::Capture cap;
        out.started = KyAlgoInit(&handle, sceneMode) == KY_OK;
        out.bypassed = out.started && handle == nullptr;
        out.initTrace = cap.Take();
    }
    ReadInitTrace(out.initTrace, configFile, out);
    // Without a handle there is no engine to probe or shut down, so both counts stay unknown.
    if (!out.started || out.bypassed) return out;
    // Two small frames with one action entry of 26 confidences each, one
    // for persons and one for animals: no count can match 26 (the lists hold
    // 25), so the engine refuses them and names the count it expects.
    {
        std::vector<uint8_t> luma(40 * 40, 128);
        std::vector<float> conf(26, 0.0f);
        std::unique_ptr<AlgoInput> in(new AlgoInput);
        std::unique_ptr<IntegrateInfo> info(new IntegrateInfo);
        for (int animal = 0; animal < 2; ++animal) {
            // Clearing the input on each pass keeps the person action of the first pass out of the
            // animal pass.
            std::memset(in.get(), 0, sizeof(AlgoInput));
            in->thumbnail = luma.data();
            in->width = 40;
            in->height = 40;
            if (animal) {
                in->animalAction.isAnimalSport = 1;
                in->animalAction.count = 1;
                in->animalAction.entry[0].clsNum = 26;
                in->animalAction.entry[0].confList = conf.data();
            } else {
                in->action.isSport = 1;
                in->action.count = 1;
                in->action.entry[0].clsNum = 26;
                in->action.entry[0].confList = conf.data();
            }
            std::memset(info.get(), 0, sizeof(IntegrateInfo));
            Trace t;
            {
                LogTrace::Capture cap;
                KyAlgoIntegrateInfo(handle, in.get(), info.get());
                t = cap.Take();
            }
            // info was zeroed before the call, so a pointer the engine left unset is null, which
            // free ignores.
            std::free(info->confList);
            std::free(info->animalConfList);
            std::free(info->dumpImage);
            const char* key = animal ? "(mActionAnimalClsNum " : "(mActionClsNum ";
            for (const TraceLine& l : t) {
                const size_t k = l.text.find(key);
                if (k == std::string::npos) continue;
                // atoi stops at the first character that is not a digit: "(mActionClsNum 25)"
                // gives 25.
                const int32_t n = std::atoi(l.text.c_str() + k + std::strlen(key));
                (animal ? out.actionAnimalClsNum : out.actionClsNum) = n;
                (animal ? out.animalCountKnown : out.personCountKnown) = true;
            }
        }
        KyAlgoDeInit(handle);
    }
    return out;
}

std::string Sha256File(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadText(path, text, error)) return std::string();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr) != 1) {
        error = "SHA-256 failed";
        return std::string();
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each byte gives two digits, high half first: 0xa7 becomes "a7", and the 32 bytes of a
    // SHA-256 become 64 digits.
    for (unsigned int i = 0; i < n; ++i) {
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 15];
    }
    return hex;
}

}  // namespace replay
