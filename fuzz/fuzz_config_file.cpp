// The configuration file on mutations of a valid document. The input is an
// edit script applied to a complete, valid file built from the library's key
// tables (values replaced by arbitrary or extreme text, elements deleted,
// duplicated, renamed, moved or swapped, raw markup inserted). The result is
// written as the device's configuration file and loaded by KyAlgoInit, the
// way a host starts the library; the sample frames then run through the
// handle, so every value the file says reaches its consumers.
//
// Script: byte 0 selects the file (bit 0: a For99 mode, else mode 72) and
// the switches during start-up (bit 1: printLog); then operations of
// [op, index low, index high, length, payload...].
#include <kyvora/kyvora.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/ConfigTemplate.h"
#include "FuzzCommon.h"
#include "DeviceRoot.h"
#include "kyvora_host.h"

namespace {

kysample::SampleFrames* g_frames = nullptr;
kysample::XmlNode* g_template = nullptr;
replay::DeviceRoot* g_root = nullptr;  // the device root the handles read the file from

// Values that probe the conversions and the consumers' bounds.
const char* const kSpecial[] = {"0", "-1", "1", "2147483647", "-2147483648", "2147483648", "99999999999",
                                "1e39", "-1e39", "nan", "inf", "-inf", "1e-45", "25", "26", "24", "1000",
                                "100000", "0.5", "  7", "7abc", "", "&#x31;&#x30;", "-0", "0x10", "3.4e38"};

// Flattened pre-order list of the tree's nodes (the root excluded).
void Flatten(kysample::XmlNode& n, std::vector<std::pair<kysample::XmlNode*, kysample::XmlNode*>>& out) {
    for (kysample::XmlNode& k : n.kids) {
        out.emplace_back(&k, &n);
        Flatten(k, out);
    }
}

void Apply(kysample::XmlNode& root, uint8_t op, uint16_t index, const std::string& payload) {
    std::vector<std::pair<kysample::XmlNode*, kysample::XmlNode*>> nodes;
    Flatten(root, nodes);
    // Duplicates of duplicates could grow the document without bound.
    if (nodes.empty() || nodes.size() > 4000) return;
    kysample::XmlNode* node = nodes[index % nodes.size()].first;
    kysample::XmlNode* parent = nodes[index % nodes.size()].second;
    size_t pos = 0;
    while (pos < parent->kids.size() && &parent->kids[pos] != node) ++pos;
    switch (op % 8) {
        case 0:  // new value text
            if (node->hasValue) node->value = payload;
            else node->text = payload;
            break;
        case 1:  // delete
            parent->kids.erase(parent->kids.begin() + static_cast<std::ptrdiff_t>(pos));
            break;
        case 2: {  // duplicate with another value
            kysample::XmlNode copy = *node;
            if (copy.hasValue) copy.value = payload;
            else copy.text = payload;
            parent->kids.insert(parent->kids.begin() + static_cast<std::ptrdiff_t>(pos) + 1, copy);
            break;
        }
        case 3:  // rename
            if (!node->name.empty()) node->name = payload;
            break;
        case 4: {  // an extreme value
            const char* v = kSpecial[(payload.empty() ? index : static_cast<uint8_t>(payload[0])) %
                                     (sizeof(kSpecial) / sizeof(kSpecial[0]))];
            if (node->hasValue) node->value = v;
            else node->text = v;
            break;
        }
        case 5: {  // raw markup before the node
            kysample::XmlNode raw;
            raw.text = payload;
            parent->kids.insert(parent->kids.begin() + static_cast<std::ptrdiff_t>(pos), raw);
            break;
        }
        case 6: {  // move the node into another element
            kysample::XmlNode moved = *node;
            parent->kids.erase(parent->kids.begin() + static_cast<std::ptrdiff_t>(pos));
            std::vector<std::pair<kysample::XmlNode*, kysample::XmlNode*>> rest;
            Flatten(root, rest);
            kysample::XmlNode* target = &root;
            if (!payload.empty() && !rest.empty()) target = rest[static_cast<uint8_t>(payload[0]) % rest.size()].first;
            if (!target->name.empty()) target->kids.push_back(moved);
            break;
        }
        default:  // swap with the next sibling (the order of Action entries counts)
            if (pos + 1 < parent->kids.size()) std::swap(parent->kids[pos], parent->kids[pos + 1]);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kytest::QuietLogs();
    kyfuzz::SetSwitches(false, false, false);
    g_frames = new kysample::SampleFrames(kysample::MakeSampleFrames());
    g_template = new kysample::XmlNode(kysample::ConfigTemplate());
    g_root = new replay::DeviceRoot;
    std::string error;
    if (!g_root->Make(error) || !g_root->Activate(error)) {
        std::fprintf(stderr, "fuzz_config_file: %s\n", error.c_str());
        __builtin_trap();
    }
    std::atexit([] { delete g_root; });  // removes the root at the end of the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t head = size > 0 ? data[0] : 0;
    kysample::XmlNode doc = *g_template;
    size_t i = 1;
    int ops = 0;
    while (i + 4 <= size && ops < 64) {
        const uint8_t op = data[i];
        const uint16_t index = static_cast<uint16_t>(data[i + 1] | (data[i + 2] << 8));
        size_t len = data[i + 3];
        i += 4;
        if (len > size - i) len = size - i;
        Apply(doc, op, index, std::string(reinterpret_cast<const char*>(data + i), len));
        i += len;
        ++ops;
    }
    const std::string text = kysample::ToXml(doc);
    const bool nn = (head & 1) != 0;
    const int32_t mode = nn ? 5 : KY_SCENE_MODE_DEFAULT;
    const std::string devicePath = replay::DeviceRoot::ConfigDevicePath(mode);
    std::string error;
    if (!g_root->PlaceText(text, devicePath, error)) __builtin_trap();

    // KyAlgoInit re-reads the switches from the properties: printLog on
    // during start-up runs the parameter print-out on the file's values.
    __system_property_set("vendor.Kyvora.printLog", (head & 2) ? "1" : "");
    void* handle = nullptr;
    if (KyAlgoInit(&handle, mode) != KY_OK || handle == nullptr) __builtin_trap();
    kyfuzz::SetSwitches(false, (head & 4) != 0, (head & 8) != 0);
    kyfuzz::RunSampleFrames(handle, *g_frames);
    kyfuzz::SetSwitches(false, false, false);
    KyAlgoDeInit(handle);
    std::remove((g_root->Root() + devicePath).c_str());
    return 0;
}
