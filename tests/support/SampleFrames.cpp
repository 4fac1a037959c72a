/*
 * Builds input frames entirely from arithmetic and fixed constants, so repeated runs give the same
 * content. The constructor zeroes the record and paints the luma plane; the small builders then
 * make boxes, persons and animals, and the Add functions append actions and scene labels at the
 * current counts. Confidence values live in the frame's own vectors, and the record's pointers to
 * them stay null until FixPointers runs, which therefore has to come after the last addition.
 * MakeSampleFrames and MakeFullFrame both end with that step.
 */
#include "support/SampleFrames.h"

#include <cstring>

namespace kysample {

SampleFrame::SampleFrame(const std::string& n, int32_t w, int32_t h) : name(n) {
    std::memset(&in, 0, sizeof(in));
    in.width = w;
    in.height = h;
    luma.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Integer arithmetic keeps the plane identical across machines. In a 240 x 120 frame
            // the pixel (120, 60) gets 80 + 30 = 110, and the block below lifts it to 160.
            int v = (x * 160) / w + (y * 60) / h;
            // The bounds are strict: at 240 x 120 the block covers x 81 to 159 and y 31 to 89.
            if (x > w / 3 && x < (2 * w) / 3 && y > h / 4 && y < (3 * h) / 4) v += 50;
            luma[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    // Points into the vector's heap buffer, so resizing luma later would leave this pointer stale
    // until FixPointers runs.
    in.thumbnail = luma.data();
    in.exposureTime = 10000;
    in.luxIndex = 210.7f;
    in.clarity = 82.5f;
    in.symmetryScore = 40.0f;
}

KyBox Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    KyBox b;
    b.x1 = x1;
    b.y1 = y1;
    b.x2 = x2;
    b.y2 = y2;
    // b starts uninitialised, so every field must be set before it is returned.
    b.extra = 0;
    return b;
}

KyPerson BarePerson(int32_t id, KyBox face, KyBox body, bool hasFace, bool hasBody) {
    KyPerson p;
    // Scores, angles and key points not set below must read as zero, not as stack contents.
    std::memset(&p, 0, sizeof(p));
    p.personID = id;
    p.hasFace = hasFace ? 1 : 0;
    p.hasBody = hasBody ? 1 : 0;
    p.faceBox = face;
    p.bodyBox = body;
    return p;
}

KyAnimal BareAnimal(int32_t id, int32_t cls, KyBox face, KyBox body, bool hasFace, bool hasBody) {
    KyAnimal a;
    std::memset(&a, 0, sizeof(a));
    a.objectID = id;
    a.objectCls = cls;
    a.hasFace = hasFace ? 1 : 0;
    a.hasBody = hasBody ? 1 : 0;
    a.faceBox = face;
    a.bodyBox = body;
    return a;
}

// Completes a BarePerson with scores, angles, areas and key points. Clarity and yaw depend on the
// id, so persons in one frame differ: id 7 gets clarity 68.25 and yaw -1.
KyPerson Person(int32_t id, KyBox face, KyBox body, bool smile, bool openEye, bool child) {
    KyPerson p = BarePerson(id, face, body);
    p.isSmile = smile ? 1 : 0;
    p.isChild = child ? 1 : 0;
    p.isOpenEye = openEye ? 1 : 0;
    p.isDecorous = 1;
    p.faceClarity = 61.25f + static_cast<float>(id);
    p.smileScore = smile ? 0.86f : 0.12f;
    p.openEyeScore = openEye ? 0.93f : 0.2f;
    p.decorousScore = 0.78f;
    const float fw = static_cast<float>(face.x2 - face.x1), fh = static_cast<float>(face.y2 - face.y1);
    const float bw = static_cast<float>(body.x2 - body.x1), bh = static_cast<float>(body.y2 - body.y1);
    // Areas are fractions of a fixed 240 x 120 frame, whatever frame the person is put in. A 32 x
    // 32 face gives 1024 / 28800, about 0.036.
    p.faceArea = fw * fh / (240.0f * 120.0f);
    p.bodyArea = bw * bh / (240.0f * 120.0f);
    p.pitch = 3;
    p.yaw = -8 + id;
    p.roll = 2;
    // Head, neck, shoulders, elbows, wrists, hips, knees, ankles.
    static const float fx[14] = {0.5f, 0.5f, 0.3f, 0.7f, 0.2f, 0.8f, 0.15f, 0.85f, 0.4f, 0.6f, 0.4f, 0.6f, 0.4f, 0.6f};
    // Both tables hold fractions of the body box, indexed by key point; after the first two
    // entries, points come in left and right pairs at equal height.
    static const float fy[14] = {0.08f, 0.2f, 0.25f, 0.25f, 0.4f, 0.4f, 0.55f, 0.55f, 0.6f, 0.6f, 0.78f, 0.78f, 0.95f, 0.95f};
    for (int k = 0; k < 14; ++k) {
        // For the body box (84, 10) to (156, 118), point 0 lands at x 120, y 18.64. Confidence
        // falls from 0.9 at point 0 to 0.64 at point 13.
        p.bodyKPoints[k].x = static_cast<float>(body.x1) + fx[k] * bw;
        p.bodyKPoints[k].y = static_cast<float>(body.y1) + fy[k] * bh;
        p.bodyKPoints[k].conf = 0.9f - 0.02f * static_cast<float>(k);
    }
    return p;
}

KyAnimal Animal(int32_t id, int32_t cls, KyBox face, KyBox body) {
    KyAnimal a = BareAnimal(id, cls, face, body);
    const float fw = static_cast<float>(face.x2 - face.x1), fh = static_cast<float>(face.y2 - face.y1);
    static const float kx[5] = {0.25f, 0.75f, 0.5f, 0.3f, 0.7f};
    static const float ky[5] = {0.35f, 0.35f, 0.6f, 0.8f, 0.8f};
    // Points are placed relative to the face box, not the body box; those from index 5 on stay
    // zero from BareAnimal.
    for (int k = 0; k < 5; ++k) {
        a.keyPoints[k].x = static_cast<float>(face.x1) + kx[k] * fw;
        a.keyPoints[k].y = static_cast<float>(face.y1) + ky[k] * fh;
        a.keyPoints[k].conf = 0.8f;
    }
    return a;
}

// Appends at the current count, which has no bound check here, so callers must stay within
// KY_MAX_ACTION. The list and the entry are added together, keeping personConf[i] matched to
// entry[i]; FixPointers relies on that pairing.
void AddPersonAction(SampleFrame& f, const KyPerson& p, const std::vector<float>& conf, bool face) {
    const int32_t i = f.in.action.count;
    f.personConf.push_back(conf);
    KyPersonAction& e = f.in.action.entry[i];
    e.person = p;
    e.clsNum = static_cast<int32_t>(conf.size());
    e.hasActionFace = face ? 1 : 0;
    // One action entry is enough to mark the whole frame as sport.
    f.in.action.isSport = 1;
    f.in.action.count = i + 1;
}

// Works like AddPersonAction on the animal lists, with the limit KY_MAX_ANIMAL_ACTION.
void AddAnimalAction(SampleFrame& f, const KyAnimal& a, const std::vector<float>& conf) {
    const int32_t i = f.in.animalAction.count;
    f.animalConf.push_back(conf);
    KyAnimalAction& e = f.in.animalAction.entry[i];
    e.animal = a;
    e.clsNum = static_cast<int32_t>(conf.size());
    f.in.animalAction.isAnimalSport = 1;
    f.in.animalAction.count = i + 1;
}

void FixPointers(SampleFrame& f) {
    f.in.thumbnail = f.luma.data();
    for (size_t i = 0; i < f.personConf.size(); ++i) {
        float* p = f.personConf[i].data();
        // Copies the pointer's bytes, which works whatever the alignment of the slot. The entry
        // then borrows the vector's buffer and must not outlive the frame.
        std::memcpy(&f.in.action.entry[i].confList, &p, sizeof(p));
    }
    for (size_t i = 0; i < f.animalConf.size(); ++i) {
        float* p = f.animalConf[i].data();
        std::memcpy(&f.in.animalAction.entry[i].confList, &p, sizeof(p));
    }
}

// The count doubles as the next free index, so callers must add no more than KY_MAX_SCENE labels.
void AddScene(SampleFrame& f, int32_t label) {
    f.in.scene.entry[f.in.scene.cnt].label = label;
    f.in.scene.cnt = f.in.scene.cnt + 1;
}

SampleFrames MakeSampleFrames() {
    SampleFrames v;
    int64_t t = 1000;
    auto add = [&](const char* name, int32_t w, int32_t h) -> SampleFrame& {
        // Frames sit behind unique_ptr, so the returned reference and the record's address survive
        // growth of v.
        v.emplace_back(new SampleFrame(name, w, h));
        SampleFrame& f = *v.back();
        f.in.frameTimeMs = t;
        // The same moment in nanoseconds. The third frame already needs 3000000000, more than a
        // signed 32-bit integer holds, hence the 64-bit t.
        f.in.currentFrameTime = t * 1000000;
        t += 1000;
        return f;
    };
    {
        // Covers a scene label with no detected object.
        SampleFrame& f = add("empty", 240, 120);
        AddScene(f, 3);
    }
    {
        SampleFrame& f = add("portrait", 240, 120);
        f.in.object.personCnt = 1;
        f.in.object.person[0] = Person(7, Box(104, 14, 136, 46), Box(84, 10, 156, 118), true, true, false);
        AddScene(f, 0);
    }
    {
        SampleFrame& f = add("group", 240, 120);
        f.in.object.personCnt = 3;
        f.in.object.person[0] = Person(1, Box(40, 20, 64, 44), Box(28, 16, 78, 118), true, true, false);
        // The middle person is the child, and the third one below is the one who does not smile.
        f.in.object.person[1] = Person(2, Box(108, 30, 128, 50), Box(98, 26, 140, 116), true, true, true);
        f.in.object.person[2] = Person(3, Box(170, 18, 196, 44), Box(156, 14, 210, 118), false, true, false);
    }
    {
        SampleFrame& f = add("jump", 240, 120);
        // The same person goes into the object list and the action entry, so id and boxes agree
        // between the two.
        const KyPerson p = Person(4, Box(100, 8, 124, 32), Box(86, 4, 140, 100), true, true, false);
        f.in.object.personCnt = 1;
        f.in.object.person[0] = p;
        AddPersonAction(f, p, {0.05f, 0.92f, 0.1f, 0.0f, 0.2f, 0.0f, 0.1f, 0.3f}, true);
        const KyPerson q = Person(5, Box(160, 20, 180, 40), Box(150, 16, 196, 110), false, true, false);
        f.in.object.personCnt = 2;
        f.in.object.person[1] = q;
        // Three classes score above 0.5 here (0.71, 0.65, 0.55), unlike the first person's single
        // clear winner at 0.92.
        AddPersonAction(f, q, {0.1f, 0.71f, 0.2f, 0.1f, 0.65f, 0.0f, 0.0f, 0.55f}, false);
        f.in.exposureTime = 2000;
    }
    {
        SampleFrame& f = add("pet", 240, 120);
        f.in.object.animalCnt = 1;
        // An animal without an action entry, in contrast to the next frame, where the animal has
        // one.
        f.in.object.animal[0] = Animal(11, 2, Box(90, 20, 140, 60), Box(70, 16, 190, 110));
        AddScene(f, 5);
    }
    {
        SampleFrame& f = add("pet-run", 240, 120);
        const KyAnimal a = Animal(12, 3, Box(60, 30, 100, 64), Box(40, 26, 150, 112));
        f.in.object.animalCnt = 1;
        f.in.object.animal[0] = a;
        // A single confidence, so clsNum becomes 1, against eight classes for the person actions.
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
        f.in.object.other[0].objectID = 30;
        f.in.object.other[0].objectCls = 1;
        // This box overlaps both body boxes: x 100 to 110 with the first person, 118 to 140 with
        // the second.
        f.in.object.other[0].box = Box(100, 60, 140, 100);
        AddScene(f, 1);
        AddScene(f, 4);
    }
    {
        SampleFrame& f = add("person-and-dog", 320, 240);
        // The one frame in this set that is not 240 x 120, which also mixes a person with an
        // animal.
        f.in.object.personCnt = 1;
        f.in.object.person[0] = Person(31, Box(60, 30, 100, 70), Box(40, 20, 130, 236), true, true, false);
        f.in.object.animalCnt = 1;
        f.in.object.animal[0] = Animal(32, 1, Box(190, 120, 240, 166), Box(170, 110, 300, 230));
        f.in.angle = 180;
        f.in.luxIndex = 380.2f;
    }
    // Runs last because the action entries still hold null list pointers at this point.
    for (auto& f : v) FixPointers(*f);
    return v;
}

// Fills the lists up to their capacity constants with positions derived from W and H. The frame
// has to be large enough for the integer divisions below to leave usable boxes; cellW, for one,
// must exceed 8.
std::unique_ptr<SampleFrame> MakeFullFrame(int32_t W, int32_t H) {
    std::unique_ptr<SampleFrame> frame(new SampleFrame("full", W, H));
    SampleFrame& f = *frame;
    AlgoInput& in = f.in;
    // The byte kept is bits 24 to 31 of the product, so 32-bit and 64-bit size_t give the same
    // plane. Pixel 1 gets 158 and pixel 2 gets 60.
    for (size_t i = 0; i < f.luma.size(); ++i) f.luma[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    in.exposureTime = 8000;
    in.luxIndex = 250.0f;
    in.clarity = 80.0f;
    in.symmetryScore = 0.5f;
    in.currentFrameTime = 1000000000;
    in.frameTimeMs = 1000;

    // Ten persons side by side in two rows, each with a face and 14 key points.
    in.object.personCnt = KY_MAX_PERSON;
    // Five columns of W / 6 starting half a cell in leave a margin on both sides. At 240 x 120
    // cells are 40 x 40, columns start at x 20, 60, 100, 140, 180 and rows at y 13 and 53.
    const int32_t cellW = W / 6;
    const int32_t cellH = H / 3;
    for (int32_t i = 0; i < KY_MAX_PERSON; ++i) {
        KyPerson& p = in.object.person[i];
        const int32_t x0 = cellW / 2 + (i % 5) * cellW;
        const int32_t y0 = cellH / 3 + (i / 5) * cellH;
        p.personID = i + 1;
        p.hasBody = 1;
        p.hasFace = 1;
        p.isSmile = 1;
        p.isChild = i == 3 ? 1 : 0;
        p.isOpenEye = 1;
        p.isDecorous = 1;
        p.faceClarity = 70.0f + static_cast<float>(i);
        p.smileScore = 0.9f;
        p.openEyeScore = 0.95f;
        p.decorousScore = 0.9f;
        p.pitch = 2 * i - 5;
        p.yaw = 3 * i - 10;
        p.roll = i;
        const int32_t fw = cellW / 3;
        // Bodies are one and a half cells high, so the two rows overlap: 13 to 73 and 53 to 113 at
        // 240 x 120. The 8 pixels taken off the width keep neighbouring columns apart.
        p.bodyBox = KyBox{x0, y0, x0 + cellW - 8, y0 + cellH + cellH / 2, i};
        p.faceBox = KyBox{x0 + fw, y0 + 4, x0 + 2 * fw, y0 + 4 + fw, i};
        // Areas here are pixel counts, not the frame fractions that Person stores.
        p.faceArea = static_cast<float>(fw * fw);
        p.bodyArea = static_cast<float>((cellW - 8) * (cellH + cellH / 2));
        const float cx = static_cast<float>(x0 + cellW / 2);
        const float top = static_cast<float>(y0 + 4 + fw / 2);
        const float h = static_cast<float>(cellH + cellH / 2);
        for (int32_t k = 0; k < KY_BODY_KPOINT_NUM; ++k) {
            // Points 0 and 1 stay on the centre line; later ones shift by a fifth of a cell, even
            // to the left and odd to the right.
            const float dx = (k % 2 == 0 ? -1.0f : 1.0f) * static_cast<float>(cellW) * 0.2f * (k >= 2 ? 1.0f : 0.0f);
            p.bodyKPoints[k] = KyKeyPoint{cx + dx, top + h * static_cast<float>(k) / 15.0f, 0.8f};
        }
    }

    // Ten person actions: the same persons, eight classes each.
    for (int32_t i = 0; i < KY_MAX_ACTION; ++i) {
        std::vector<float> conf(8, 0.05f);
        // The strongest class cycles through 1 to 7 and leaves class 0 weak. Entry 9 peaks at
        // class 3 with 0.87.
        conf[static_cast<size_t>(1 + i % 7)] = 0.6f + 0.03f * static_cast<float>(i);
        // Copies the person as it is now, so the person loop has to run first.
        AddPersonAction(f, in.object.person[i], conf, i % 2 != 0);
    }

    // Ten animals with face and body boxes, and their action entries.
    in.object.animalCnt = KY_MAX_ANIMAL;
    for (int32_t i = 0; i < KY_MAX_ANIMAL; ++i) {
        KyAnimal& a = in.object.animal[i];
        const int32_t x0 = W / 5 + (i % 5) * (W / 8);
        const int32_t y0 = H / 4 + (i / 5) * (H / 4);
        const int32_t s = W / 14;
        a.objectID = 100 + i;
        a.objectCls = i % 2;
        a.hasBody = 1;
        a.hasFace = 1;
        a.faceBox = KyBox{x0, y0, x0 + s, y0 + s, i};
        // The body shares its top edge with the face but is twice as high and reaches half a face
        // width further left.
        a.bodyBox = KyBox{x0 - s / 2, y0, x0 + 2 * s, y0 + 2 * s, i};
        for (int32_t k = 0; k < 19; ++k) {
            // All 19 points lie on one horizontal line at mid-face, spread from the left edge.
            a.keyPoints[k] = KyKeyPoint{static_cast<float>(x0 + (k * s) / 19), static_cast<float>(y0 + s / 2), 0.9f};
        }
        // The animal list and the action list have separate capacities, so the append is limited
        // to its own.
        if (i < KY_MAX_ANIMAL_ACTION) AddAnimalAction(f, a, {0.5f + 0.04f * static_cast<float>(i)});
    }

    in.object.otherCnt = KY_MAX_OTHER;
    for (int32_t i = 0; i < KY_MAX_OTHER; ++i) {
        KyOtherObject& o = in.object.other[i];
        // Ids start at 1 for persons, 100 for animals and 200 here, so the kinds do not share an
        // id.
        o.objectID = 200 + i;
        o.objectCls = i;
        o.box = KyBox{W / 4 + 10 * i, H / 4 + 5 * i, W / 2 + 10 * i, H / 2 + 5 * i, i};
    }

    const int32_t labels[KY_MAX_SCENE] = {1, 5, 13, 60, 121};
    for (int32_t label : labels) AddScene(f, label);
    FixPointers(f);
    return frame;
}

}  // namespace kysample
