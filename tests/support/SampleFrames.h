// Sample frames built in code, shared by the tests, the digest tool, the
// fuzz targets and the benchmarks:
// - MakeSampleFrames(): a small set of plausible frames (portraits, groups,
//   actions, animals, front camera, scene labels) in a fixed order; the
//   cross-architecture digest, the seed corpora and the concurrency test run
//   on them, so changing one changes the digest.
// - MakeFullFrame(w, h): one frame with every list at its capacity (the
//   whole-frame benchmark's input).
// Each frame owns its luma plane and confidence lists; the AlgoInput's
// pointers point into them, so a frame must not be copied.
#ifndef KYVORA_TESTS_SAMPLEFRAMES_H
#define KYVORA_TESTS_SAMPLEFRAMES_H

#include <kyvora/kyvora.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kysample {

struct SampleFrame {
    std::string name;
    AlgoInput in;
    std::vector<uint8_t> luma;
    std::vector<std::vector<float>> personConf;  // one list per action entry
    std::vector<std::vector<float>> animalConf;  // one list per animal action entry

    // A zeroed record with a w x h luma plane (a soft diagonal gradient with a
    // brighter block, so the hash is not flat) and plausible frame facts.
    SampleFrame(const std::string& n, int32_t w, int32_t h);
    SampleFrame(const SampleFrame&) = delete;
    SampleFrame& operator=(const SampleFrame&) = delete;
};

using SampleFrames = std::vector<std::unique_ptr<SampleFrame>>;

KyBox Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// A zeroed person or animal with its id (and class), its two boxes and the
// two presence flags, nothing else.
KyPerson BarePerson(int32_t id, KyBox face, KyBox body, bool hasFace = true, bool hasBody = true);
KyAnimal BareAnimal(int32_t id, int32_t cls, KyBox face, KyBox body, bool hasFace = true, bool hasBody = true);

// A standing person: face box, body box and 14 body key points laid out
// inside the body box.
KyPerson Person(int32_t id, KyBox face, KyBox body, bool smile, bool openEye, bool child);

// An animal with face and body boxes and its five face key points.
KyAnimal Animal(int32_t id, int32_t cls, KyBox face, KyBox body);

// Adds a person action entry for person p with the given confidences.
void AddPersonAction(SampleFrame& f, const KyPerson& p, const std::vector<float>& conf, bool face);
void AddAnimalAction(SampleFrame& f, const KyAnimal& a, const std::vector<float>& conf);
void AddScene(SampleFrame& f, int32_t label);

// Points the thumbnail and the action entries at the frame's own buffers
// (after every entry was added).
void FixPointers(SampleFrame& f);

// The sample frames, in a fixed order; frame times 1000 ms apart.
SampleFrames MakeSampleFrames();

// A w x h frame with every list at its capacity: ten persons with faces and
// key points, ten person actions, ten animals with their actions, eleven
// other objects and five scene labels, over a pseudo-random luma plane.
std::unique_ptr<SampleFrame> MakeFullFrame(int32_t w, int32_t h);

// Integrates every frame on the handle into its own zeroed record, the
// second one marked as a shutter-lag frame by the host; the return codes go
// to codes when given. The caller frees the records' buffers. (Inline: the
// library it calls is the caller's, shared or static.)
inline std::vector<IntegrateInfo> IntegrateSamples(void* handle, const SampleFrames& frames,
                                                   std::vector<int32_t>* codes) {
    std::vector<IntegrateInfo> out(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        std::memset(&out[i], 0, sizeof(IntegrateInfo));
        out[i].isShutterLagFrame = (i == 1) ? 1 : 0;
        const int32_t rc = KyAlgoIntegrateInfo(handle, &frames[i]->in, &out[i]);
        if (codes != nullptr) codes->push_back(rc);
    }
    return out;
}

}  // namespace kysample

#endif
