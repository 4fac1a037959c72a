// A small set of plausible frames (portraits, groups, actions, animals,
// front camera, scene labels) built in code. Shared by the seed generator of
// the fuzz targets, the cross-architecture digest and the concurrency test.
// Each frame owns its luma plane and confidence lists; the AlgoInput's
// pointers point into them, so a frame must not be copied.
#ifndef KYVORA_FUZZ_SAMPLEFRAMES_H
#define KYVORA_FUZZ_SAMPLEFRAMES_H

#include <kyvora/kyvora.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kysample {

// Builds eight synthetic frames from fixed numbers, so pixels, boxes and scores are the same on
// every run. MakeSampleFrames creates a frame, fills in people, animals, scenes and action entries
// through the small helpers, and links the confidence lists with FixPointers only once all frames
// are complete. The helpers rely on the constructor having zeroed the record, because they take
// its counts as the next free index. List i of personConf or animalConf belongs to action entry i,
// and nothing else ties the two together.
struct SampleFrame {
    std::string name;
    AlgoInput in;
    std::vector<uint8_t> luma;
    std::vector<std::vector<float>> personConf;  // one list per action entry
    std::vector<std::vector<float>> animalConf;  // one list per animal action entry

    // Neither side may be negative, because the casts for the resize could turn it into a huge
    // size. Zeroing the record first leaves the counts at 0 and the list pointers null, which the
    // Add helpers and FixPointers build on.
    SampleFrame(const std::string& n, int32_t w, int32_t h) : name(n) {
        std::memset(&in, 0, sizeof(in));
        in.width = w;
        in.height = h;
        luma.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        // A soft diagonal gradient with a brighter block: the hash is not flat.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // In a 240 x 120 frame the gradient runs from 0 to 159 + 59 = 218. The pixel at
                // (120, 60) gets 80 + 30 = 110, and the block, columns 81 to 159 and rows 31 to
                // 89, lifts it to 160.
                int v = (x * 160) / w + (y * 60) / h;
                if (x > w / 3 && x < (2 * w) / 3 && y > h / 4 && y < (3 * h) / 4) v += 50;
                luma[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                    static_cast<uint8_t>(v > 255 ? 255 : v);
            }
        // This pointer holds only while luma keeps its size, since a later resize could move the
        // plane.
        in.thumbnail = luma.data();
        in.exposureTime = 10000;
        in.luxIndex = 210.7f;
        in.clarity = 82.5f;
        in.symmetryScore = 40.0f;
    }
    // A copied record would still point into the first frame's vectors. Deleting the copy
    // operations also keeps the compiler from adding a move, so containers hold frames through
    // pointers.
    SampleFrame(const SampleFrame&) = delete;
    SampleFrame& operator=(const SampleFrame&) = delete;
};

inline KyBox Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    KyBox b;
    b.x1 = x1;
    b.y1 = y1;
    b.x2 = x2;
    b.y2 = y2;
    // The box starts uninitialised, so this field has to be cleared by hand like the corners are
    // set.
    b.extra = 0;
    return b;
}

// A standing person: face box, body box and 14 body key points laid out
// inside the body box.
inline KyPerson Person(int32_t id, KyBox face, KyBox body, bool smile, bool openEye, bool child) {
    KyPerson p;
    // Fields not set below stay zero instead of holding stack bytes, which would make the seeds
    // differ between runs.
    std::memset(&p, 0, sizeof(p));
    p.personID = id;
    p.hasBody = 1;
    p.hasFace = 1;
    p.isSmile = smile ? 1 : 0;
    p.isChild = child ? 1 : 0;
    p.isOpenEye = openEye ? 1 : 0;
    p.isDecorous = 1;
    // The id shifts clarity and yaw so that people in one frame are not identical: id 7 gives a
    // clarity of 68.25 and a yaw of -1.
    p.faceClarity = 61.25f + static_cast<float>(id);
    p.smileScore = smile ? 0.86f : 0.12f;
    p.openEyeScore = openEye ? 0.93f : 0.2f;
    p.decorousScore = 0.78f;
    const float fw = static_cast<float>(face.x2 - face.x1), fh = static_cast<float>(face.y2 - face.y1);
    const float bw = static_cast<float>(body.x2 - body.x1), bh = static_cast<float>(body.y2 - body.y1);
    // Both areas are shares of 240 x 120 = 28800 pixels. The portrait's 32 x 32 face gives 1024 /
    // 28800, about 0.036, and its 72 x 108 body gives 0.27.
    p.faceArea = fw * fh / (240.0f * 120.0f);
    p.bodyArea = bw * bh / (240.0f * 120.0f);
    p.pitch = 3;
    p.yaw = -8 + id;
    p.roll = 2;
    p.faceBox = face;
    p.bodyBox = body;
    // Head, neck, shoulders, elbows, wrists, hips, knees, ankles.
    static const float fx[14] = {0.5f, 0.5f, 0.3f, 0.7f, 0.2f, 0.8f, 0.15f, 0.85f, 0.4f, 0.6f, 0.4f, 0.6f, 0.4f, 0.6f};
    static const float fy[14] = {0.08f, 0.2f, 0.25f, 0.25f, 0.4f, 0.4f, 0.55f, 0.55f, 0.6f, 0.6f, 0.78f, 0.78f, 0.95f, 0.95f};
    for (int k = 0; k < 14; ++k) {
        // The tables hold fractions of the body box, so the pose scales with it. For the portrait
        // body (84, 10) to (156, 118) the head lands at x = 84 + 0.5 * 72 = 120 and y = 10 + 0.08
        // * 108 = 18.64, inside the face box.
        p.bodyKPoints[k].x = static_cast<float>(body.x1) + fx[k] * bw;
        p.bodyKPoints[k].y = static_cast<float>(body.y1) + fy[k] * bh;
        // Confidence falls from 0.9 at the head to 0.64 at the last ankle, so no two points share
        // a value.
        p.bodyKPoints[k].conf = 0.9f - 0.02f * static_cast<float>(k);
    }
    return p;
}

inline KyAnimal Animal(int32_t id, int32_t cls, KyBox face, KyBox body) {
    KyAnimal a;
    std::memset(&a, 0, sizeof(a));
    a.objectID = id;
    a.objectCls = cls;
    a.hasBody = 1;
    a.hasFace = 1;
    a.faceBox = face;
    a.bodyBox = body;
    const float fw = static_cast<float>(face.x2 - face.x1), fh = static_cast<float>(face.y2 - face.y1);
    static const float kx[5] = {0.25f, 0.75f, 0.5f, 0.3f, 0.7f};
    static const float ky[5] = {0.35f, 0.35f, 0.6f, 0.8f, 0.8f};
    for (int k = 0; k < 5; ++k) {
        // Unlike a person's points, these five are placed inside the face box. The face (90, 20)
        // to (140, 60) puts the first one at (102.5, 34).
        a.keyPoints[k].x = static_cast<float>(face.x1) + kx[k] * fw;
        a.keyPoints[k].y = static_cast<float>(face.y1) + ky[k] * fh;
        a.keyPoints[k].conf = 0.8f;
    }
    return a;
}

// Adds a person action entry for person p with the given confidences.
inline void AddPersonAction(SampleFrame& f, const KyPerson& p, const std::vector<float>& conf, bool face) {
    // The old count is both the free slot and the index of the list pushed next, which keeps entry
    // and list paired. Raising the count comes last. The entry's confList stays null until
    // FixPointers runs.
    const int32_t i = f.in.action.count;
    f.personConf.push_back(conf);
    KyPersonAction& e = f.in.action.entry[i];
    e.person = p;
    e.clsNum = static_cast<int32_t>(conf.size());
    e.hasActionFace = face ? 1 : 0;
    f.in.action.isSport = 1;
    f.in.action.count = i + 1;
}

inline void AddAnimalAction(SampleFrame& f, const KyAnimal& a, const std::vector<float>& conf) {
    // Works like AddPersonAction, with its own count and list vector, so person and animal entries
    // are numbered separately.
    const int32_t i = f.in.animalAction.count;
    f.animalConf.push_back(conf);
    KyAnimalAction& e = f.in.animalAction.entry[i];
    e.animal = a;
    e.clsNum = static_cast<int32_t>(conf.size());
    f.in.animalAction.isAnimalSport = 1;
    f.in.animalAction.count = i + 1;
}

// Points the action entries at the frame's own lists (after all were added).
inline void FixPointers(SampleFrame& f) {
    f.in.thumbnail = f.luma.data();
    // Walks the lists rather than the record's counts, so unused entries keep their null pointers.
    // The memcpy stores the pointer's bytes without asking for an aligned field.
    for (size_t i = 0; i < f.personConf.size(); ++i) {
        float* p = f.personConf[i].data();
        std::memcpy(&f.in.action.entry[i].confList, &p, sizeof(p));
    }
    for (size_t i = 0; i < f.animalConf.size(); ++i) {
        float* p = f.animalConf[i].data();
        std::memcpy(&f.in.animalAction.entry[i].confList, &p, sizeof(p));
    }
}

inline void AddScene(SampleFrame& f, int32_t label) {
    // Only the label is written; the rest of the entry keeps the zeros from the constructor.
    f.in.scene.entry[f.in.scene.cnt].label = label;
    f.in.scene.cnt = f.in.scene.cnt + 1;
}

// The frames, in a fixed order; frame times 1000 ms apart from t0.
inline std::vector<std::unique_ptr<SampleFrame>> MakeSampleFrames() {
    std::vector<std::unique_ptr<SampleFrame>> v;
    int64_t t = 1000;
    auto add = [&](const char* name, int32_t w, int32_t h) -> SampleFrame& {
        // Each frame has its own heap block, so the reference returned here and the record's
        // address survive when the vector grows.
        v.emplace_back(new SampleFrame(name, w, h));
        SampleFrame& f = *v.back();
        f.in.frameTimeMs = t;
        // The same instant scaled by a million: 1000 becomes 1000000000. The 64-bit t keeps the
        // product from overflowing.
        f.in.currentFrameTime = t * 1000000;
        t += 1000;
        return f;
    };
    {
        SampleFrame& f = add("empty", 240, 120);
        AddScene(f, 3);
    }
    {
        // This frame must stay at index 1: the integrate target takes its reference record from
        // there, and RunSampleFrames marks that index as the shutter lag frame.
        SampleFrame& f = add("portrait", 240, 120);
        f.in.object.personCnt = 1;
        f.in.object.person[0] = Person(7, Box(104, 14, 136, 46), Box(84, 10, 156, 118), true, true, false);
        AddScene(f, 0);
    }
    {
        SampleFrame& f = add("group", 240, 120);
        f.in.object.personCnt = 3;
        f.in.object.person[0] = Person(1, Box(40, 20, 64, 44), Box(28, 16, 78, 118), true, true, false);
        f.in.object.person[1] = Person(2, Box(108, 30, 128, 50), Box(98, 26, 140, 116), true, true, true);
        f.in.object.person[2] = Person(3, Box(170, 18, 196, 44), Box(156, 14, 210, 118), false, true, false);
    }
    {
        SampleFrame& f = add("jump", 240, 120);
        const KyPerson p = Person(4, Box(100, 8, 124, 32), Box(86, 4, 140, 100), true, true, false);
        f.in.object.personCnt = 1;
        f.in.object.person[0] = p;
        // The person is stored twice, in the object list and inside the action entry, so both
        // copies come from the same p. Eight confidences make clsNum 8.
        AddPersonAction(f, p, {0.05f, 0.92f, 0.1f, 0.0f, 0.2f, 0.0f, 0.1f, 0.3f}, true);
        const KyPerson q = Person(5, Box(160, 20, 180, 40), Box(150, 16, 196, 110), false, true, false);
        f.in.object.personCnt = 2;
        f.in.object.person[1] = q;
        AddPersonAction(f, q, {0.1f, 0.71f, 0.2f, 0.1f, 0.65f, 0.0f, 0.0f, 0.55f}, false);
        f.in.exposureTime = 2000;
    }
    {
        SampleFrame& f = add("pet", 240, 120);
        f.in.object.animalCnt = 1;
        f.in.object.animal[0] = Animal(11, 2, Box(90, 20, 140, 60), Box(70, 16, 190, 110));
        AddScene(f, 5);
    }
    {
        SampleFrame& f = add("pet-run", 240, 120);
        const KyAnimal a = Animal(12, 3, Box(60, 30, 100, 64), Box(40, 26, 150, 112));
        f.in.object.animalCnt = 1;
        f.in.object.animal[0] = a;
        // A list of a single class, the shortest that still gets a buffer in the targets.
        AddAnimalAction(f, a, {0.88f});
        f.in.isGyroMove = 1;
    }
    {
        SampleFrame& f = add("parent-child-front", 240, 120);
        f.in.isFrontCamera = 1;
        f.in.angle = 90;
        f.in.object.personCnt = 2;
        f.in.object.person[0] = Person(21, Box(60, 16, 92, 48), Box(40, 10, 110, 118), true, true, false);
        f.in.object.person[1] = Person(22, Box(130, 40, 152, 62), Box(118, 36, 168, 116), true, true, true);
        f.in.object.otherCnt = 1;
        // There is no helper for other objects, so the fields are set directly in the zeroed
        // record.
        f.in.object.other[0].objectID = 30;
        f.in.object.other[0].objectCls = 1;
        f.in.object.other[0].box = Box(100, 60, 140, 100);
        AddScene(f, 1);
        AddScene(f, 4);
    }
    {
        // The one frame of another size, so code that assumes 240 x 120 meets a different width
        // and height.
        SampleFrame& f = add("person-and-dog", 320, 240);
        f.in.object.personCnt = 1;
        f.in.object.person[0] = Person(31, Box(60, 30, 100, 70), Box(40, 20, 130, 236), true, true, false);
        f.in.object.animalCnt = 1;
        f.in.object.animal[0] = Animal(32, 1, Box(190, 120, 240, 166), Box(170, 110, 300, 230));
        f.in.angle = 180;
        f.in.luxIndex = 380.2f;
    }
    // Linking waits until here because the confidence lists are complete only now.
    for (auto& f : v) FixPointers(*f);
    return v;
}

}  // namespace kysample

#endif
