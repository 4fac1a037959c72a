// The engine's private copy of the input record.
//
// ByteUses() sorts every byte of a record by what it is to the library: a
// field it reads (the head's fields, the counts, and the named fields of the
// entries under the counts, clamped as the assessment clamps them), an entry
// past its count, a reserved range of the head or between the lists, or a
// reserved byte inside a counted entry (the animal's unread key points
// included). The first tests pin that view: the same frame with the bytes
// of one kind random or zero gets the same answers, the one place that
// copies such bytes into the result (the ten person action entries) apart.
#include <android/log.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Kyvora.h"
#include "kyvora_host.h"
#include "support/CommonInternalSwitch.h"
#include "support/LogCapture.h"
#include "support/Records.h"
#include "support/SampleFrames.h"

namespace {

using kyvora::Kyvora;

constexpr size_t kRecordSize = sizeof(AlgoInput);

template <typename T>
T Val(T v) {
    return v;
}

// ---- what each byte of a record is to the library ---------------------------

enum ByteUse : uint8_t {
    kRead = 0,           // a field the library reads
    kPastCount = 1,      // inside an entry past its count
    kGroupReserved = 2,  // a reserved range of the head or between the lists
    kEntryReserved = 3,  // a reserved byte inside a counted entry
};
const char* const kUseNames[] = {"read", "entries past the counts", "reserved ranges", "reserved bytes of entries"};

struct Span {
    size_t off;
    size_t len;
};

// The read fields of each kind of entry, relative to the entry.
const std::vector<Span> kPersonRead = {
    {offsetof(KyPerson, personID), offsetof(KyPerson, reserved0)},
    {offsetof(KyPerson, faceClarity), offsetof(KyPerson, reserved1) - offsetof(KyPerson, faceClarity)}};
const std::vector<Span> kAnimalRead = {
    {offsetof(KyAnimal, objectID), offsetof(KyAnimal, reserved0)},
    {offsetof(KyAnimal, faceBox), offsetof(KyAnimal, reserved1) - offsetof(KyAnimal, faceBox)},
    {offsetof(KyAnimal, keyPoints), 5 * sizeof(KyKeyPoint)}};  // the face key points
const std::vector<Span> kOtherRead = {{offsetof(KyOtherObject, objectID), offsetof(KyOtherObject, reserved0)}};
const std::vector<Span> kSceneRead = {{offsetof(KySceneEntry, label), sizeof(int32_t)}};

std::vector<Span> WithTail(std::vector<Span> spans, size_t from, size_t to) {
    spans.push_back(Span{from, to - from});
    return spans;
}
// A person (or animal) element, then clsNum and confList (and hasActionFace).
const std::vector<Span> kPersonActionRead =
    WithTail(kPersonRead, offsetof(KyPersonAction, clsNum), offsetof(KyPersonAction, reserved0));
const std::vector<Span> kAnimalActionRead =
    WithTail(kAnimalRead, offsetof(KyAnimalAction, clsNum), offsetof(KyAnimalAction, reserved0));

// The read fields outside the lists.
const Span kHeadRead[] = {
    {offsetof(AlgoInput, isFrontCamera), offsetof(AlgoInput, reserved1) - offsetof(AlgoInput, isFrontCamera)},
    {offsetof(AlgoInput, thumbnail), sizeof(uint8_t*)},
    {offsetof(AlgoInput, width), offsetof(AlgoInput, reserved3) - offsetof(AlgoInput, width)},
    {offsetof(AlgoInput, object.personCnt), sizeof(int32_t)},
    {offsetof(AlgoInput, object.animalCnt), offsetof(AlgoInput, object.person) - offsetof(AlgoInput, object.animalCnt)},
    {offsetof(AlgoInput, isGyroMove), offsetof(AlgoInput, reserved4) - offsetof(AlgoInput, isGyroMove)},
    {offsetof(AlgoInput, action.isSport), 1},
    {offsetof(AlgoInput, action.count), sizeof(int32_t)},
    {offsetof(AlgoInput, animalAction.isAnimalSport), 1},
    {offsetof(AlgoInput, animalAction.count), sizeof(int32_t)},
    {offsetof(AlgoInput, scene.cnt), sizeof(uint32_t)}};

int32_t Clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// The entries of an action list the assessment looks at: none without the
// flag; with it the first entry's class count always, and the entries
// under the count when the count is one the list can hold.
int32_t ActionEntriesRead(uint8_t flag, int32_t count) {
    if (flag == 0) return 0;
    return (count >= 1 && count <= KY_MAX_ACTION) ? count : 1;
}

struct ListUse {
    size_t base;
    size_t entrySize;
    int32_t capacity;
    int32_t counted;
    const std::vector<Span>* read;
};

std::vector<ListUse> ListsOf(const AlgoInput& in) {
    const uint32_t sceneCnt = in.scene.cnt;
    return {
        {offsetof(AlgoInput, object.person), sizeof(KyPerson), KY_MAX_PERSON, Clamp(in.object.personCnt, KY_MAX_PERSON),
         &kPersonRead},
        {offsetof(AlgoInput, object.animal), sizeof(KyAnimal), KY_MAX_ANIMAL, Clamp(in.object.animalCnt, KY_MAX_ANIMAL),
         &kAnimalRead},
        {offsetof(AlgoInput, object.other), sizeof(KyOtherObject), KY_MAX_OTHER, Clamp(in.object.otherCnt, KY_MAX_OTHER),
         &kOtherRead},
        {offsetof(AlgoInput, action.entry), sizeof(KyPersonAction), KY_MAX_ACTION,
         ActionEntriesRead(in.action.isSport, in.action.count), &kPersonActionRead},
        {offsetof(AlgoInput, animalAction.entry), sizeof(KyAnimalAction), KY_MAX_ANIMAL_ACTION,
         ActionEntriesRead(in.animalAction.isAnimalSport, in.animalAction.count), &kAnimalActionRead},
        {offsetof(AlgoInput, scene.entry), sizeof(KySceneEntry), KY_MAX_SCENE,
         static_cast<int32_t>(sceneCnt > KY_MAX_SCENE ? KY_MAX_SCENE : sceneCnt), &kSceneRead},
    };
}

std::vector<uint8_t> ByteUses(const AlgoInput& in) {
    std::vector<uint8_t> use(kRecordSize, kGroupReserved);
    auto mark = [&](size_t off, size_t len, uint8_t u) { std::memset(&use[off], u, len); };
    for (const Span& s : kHeadRead) mark(s.off, s.len, kRead);
    for (const ListUse& l : ListsOf(in)) {
        for (int32_t e = 0; e < l.capacity; ++e) {
            const size_t at = l.base + static_cast<size_t>(e) * l.entrySize;
            if (e >= l.counted) {
                mark(at, l.entrySize, kPastCount);
                continue;
            }
            mark(at, l.entrySize, kEntryReserved);
            for (const Span& s : *l.read) mark(at + s.off, s.len, kRead);
        }
    }
    return use;
}

// A record's worth of random bytes.
std::vector<unsigned char> RandomBytes(std::mt19937& rng) {
    std::vector<unsigned char> b(kRecordSize + 3);
    for (size_t i = 0; i < kRecordSize; i += 4) {
        const uint32_t r = rng();
        std::memcpy(&b[i], &r, 4);
    }
    return b;
}

// Bytes of one use set to random values (rng given) or to zero.
void Fill(AlgoInput& rec, const std::vector<uint8_t>& use, uint8_t which, std::mt19937* rng) {
    unsigned char* b = reinterpret_cast<unsigned char*>(&rec);
    uint32_t bits = 0;
    int left = 0;
    for (size_t i = 0; i < kRecordSize; ++i) {
        if (use[i] != which) continue;
        if (rng == nullptr) {
            b[i] = 0;
            continue;
        }
        if (left == 0) {
            bits = (*rng)();
            left = 4;
        }
        b[i] = static_cast<unsigned char>(bits);
        bits >>= 8;
        --left;
    }
}

// ---- the answers of one integration ----------------------------------------

struct Answer {
    int32_t rc = 0;
    std::vector<unsigned char> rec;  // the result record, pointer slots zeroed
    std::vector<float> conf;         // the class scores written into confList
    std::vector<float> animalConf;
    std::vector<std::string> lines;  // priority, tag and text of every log line
    bool actionsDone = false;        // the person action assessment finished
};

Answer Integrate(Kyvora& e, const AlgoInput& in, kytest::LogCapture& cap) {
    std::unique_ptr<IntegrateInfo> r(new IntegrateInfo);
    std::memset(r.get(), 0, sizeof(IntegrateInfo));
    cap.Clear();
    Answer a;
    a.rc = e.IntegrateInfo(&in, r.get());
    for (const kytest::LogLine& l : cap.Lines()) a.lines.push_back(std::to_string(l.prio) + " " + l.tag + " " + l.msg);
    // isSport and isAnimalSport are written by the action assessments just
    // before they fill the class score lists.
    const float* conf = Val(r->confList);
    const float* animalConf = Val(r->animalConfList);
    a.actionsDone = Val(r->isSport) != 0;
    if (a.actionsDone && conf != nullptr) a.conf.assign(conf, conf + Val(r->actionClsNum));
    if (Val(r->isAnimalSport) != 0 && animalConf != nullptr) {
        a.animalConf.assign(animalConf, animalConf + Val(r->actionAnimalClsNum));
    }
    kytest::FreeHostBuffers(*r);
    kytest::MaskPointers(*r);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(r.get());
    a.rec.assign(b, b + sizeof(IntegrateInfo));
    return a;
}

constexpr size_t kEntryFrom = offsetof(IntegrateInfo, actionEntry);
constexpr size_t kEntryTo = kEntryFrom + sizeof(IntegrateInfo::actionEntry);

std::string FirstDiff(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, size_t from,
                      size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (a[i] != b[i]) return "result byte " + std::to_string(i);
    }
    return "";
}

// Equal answers; with wholeRecord false the action entries of the result
// are left out (they carry bytes of the input the assessment never reads).
testing::AssertionResult SameAnswers(const Answer& a, const Answer& b, bool wholeRecord) {
    if (a.rc != b.rc) return testing::AssertionFailure() << "answer " << a.rc << " vs " << b.rc;
    std::string d = FirstDiff(a.rec, b.rec, 0, kEntryFrom);
    if (d.empty()) d = FirstDiff(a.rec, b.rec, kEntryTo, sizeof(IntegrateInfo));
    if (d.empty() && wholeRecord) d = FirstDiff(a.rec, b.rec, kEntryFrom, kEntryTo);
    if (!d.empty()) return testing::AssertionFailure() << d << " differs";
    if (a.conf != b.conf || a.animalConf != b.animalConf) return testing::AssertionFailure() << "class scores differ";
    if (a.lines != b.lines) {
        std::ostringstream s;
        s << "log lines differ (" << a.lines.size() << " vs " << b.lines.size() << ")";
        for (size_t i = 0; i < a.lines.size() && i < b.lines.size(); ++i) {
            if (a.lines[i] != b.lines[i]) {
                s << "\n  " << a.lines[i] << "\n  " << b.lines[i];
                break;
            }
        }
        return testing::AssertionFailure() << s.str();
    }
    return testing::AssertionSuccess();
}

// The result's action entries: the input's ten entries (pointers zeroed)
// when the person action assessment finished, else untouched.
testing::AssertionResult ActionEntriesCopied(const Answer& a, const AlgoInput& in) {
    std::vector<unsigned char> want(sizeof(IntegrateInfo::actionEntry), 0);
    if (a.actionsDone) {
        std::unique_ptr<IntegrateInfo> r(new IntegrateInfo);
        std::memcpy(r->actionEntry, in.action.entry, sizeof(r->actionEntry));
        kytest::MaskPointers(*r);
        std::memcpy(want.data(), r->actionEntry, want.size());
    }
    if (std::memcmp(want.data(), &a.rec[kEntryFrom], want.size()) != 0) {
        return testing::AssertionFailure() << "action entries of the result are not the input's";
    }
    return testing::AssertionSuccess();
}

// ---- the frames --------------------------------------------------------------

enum CountField { kPersons, kAnimals, kOthers, kActions, kAnimalActions, kScenes };
const char* const kFieldNames[] = {"object.personCnt",  "object.animalCnt",   "object.otherCnt",
                                   "action.count",      "animalAction.count", "scene.cnt"};

struct CountCase {
    CountField field;
    int64_t value;
    int flag;  // isSport / isAnimalSport for the action lists, -1: as the frame has it
};

void SetCount(AlgoInput& in, const CountCase& c) {
    const int32_t v = static_cast<int32_t>(c.value);
    switch (c.field) {
        case kPersons: in.object.personCnt = v; break;
        case kAnimals: in.object.animalCnt = v; break;
        case kOthers: in.object.otherCnt = v; break;
        case kActions:
            in.action.count = v;
            if (c.flag >= 0) in.action.isSport = static_cast<uint8_t>(c.flag);
            break;
        case kAnimalActions:
            in.animalAction.count = v;
            if (c.flag >= 0) in.animalAction.isAnimalSport = static_cast<uint8_t>(c.flag);
            break;
        case kScenes: in.scene.cnt = static_cast<uint32_t>(c.value); break;
    }
}

// Every count from below 0 to past its list, one at a time.
std::vector<CountCase> CountCases() {
    const int64_t kMin = std::numeric_limits<int32_t>::min();
    const int64_t kMax = std::numeric_limits<int32_t>::max();
    const std::vector<int64_t> signedValues = {kMin, -7, -1, 0, 1, 2, 3, 5, 9, 10, 11, 12, 1000, kMax};
    std::vector<CountCase> cases;
    for (CountField f : {kPersons, kAnimals, kOthers}) {
        for (int64_t v : signedValues) cases.push_back({f, v, -1});
    }
    for (CountField f : {kActions, kAnimalActions}) {
        for (int flag : {0, 1}) {
            for (int64_t v : signedValues) cases.push_back({f, v, flag});
        }
    }
    const std::vector<int64_t> sceneValues = {0, 1, 2, 4, 5, 6, 1000, 0x7fffffff, 0x80000000LL, 0xffffffffLL};
    for (int64_t v : sceneValues) cases.push_back({kScenes, v, -1});
    return cases;
}

// A frame of random but plausible subjects: boxes in and around the image,
// random flags, scores, key points and confidences, so that many branches of
// the assessment look at the fields.
std::unique_ptr<kysample::SampleFrame> RandomFrame(std::mt19937& rng, int n) {
    const int32_t W = 240;
    const int32_t H = 120;
    std::unique_ptr<kysample::SampleFrame> frame(new kysample::SampleFrame("random-" + std::to_string(n), W, H));
    kysample::SampleFrame& f = *frame;
    AlgoInput& in = f.in;
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto below = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    auto box = [&]() {
        const int32_t x1 = below(W + 40) - 20;
        const int32_t y1 = below(H + 40) - 20;
        return KyBox{x1, y1, x1 + 1 + below(W / 2), y1 + 1 + below(H / 2), below(100)};
    };
    auto person = [&](int32_t id) {
        KyPerson p = kysample::BarePerson(id, box(), box(), rng() % 4 != 0, rng() % 4 != 0);
        p.isSmile = static_cast<uint8_t>(rng() % 2);
        p.isChild = static_cast<uint8_t>(rng() % 3 == 0);
        p.isOpenEye = static_cast<uint8_t>(rng() % 2);
        p.isDecorous = static_cast<uint8_t>(rng() % 2);
        p.faceClarity = uniform(0.0f, 100.0f);
        p.smileScore = uniform(0.0f, 1.0f);
        p.openEyeScore = uniform(0.0f, 1.0f);
        p.decorousScore = uniform(0.0f, 1.0f);
        p.faceArea = uniform(0.0f, 0.3f);
        p.bodyArea = uniform(0.0f, 0.9f);
        p.pitch = below(120) - 60;
        p.yaw = below(120) - 60;
        p.roll = below(120) - 60;
        for (KyKeyPoint& k : p.bodyKPoints) k = KyKeyPoint{uniform(-10.0f, W + 10.0f), uniform(-10.0f, H + 10.0f), uniform(0.0f, 1.0f)};
        return p;
    };
    auto animal = [&](int32_t id) {
        KyAnimal a = kysample::BareAnimal(id, below(3), box(), box(), rng() % 4 != 0, rng() % 4 != 0);
        for (KyKeyPoint& k : a.keyPoints) k = KyKeyPoint{uniform(0.0f, W), uniform(0.0f, H), uniform(0.0f, 1.0f)};
        return a;
    };
    in.isFrontCamera = static_cast<uint8_t>(rng() % 2);
    in.angle = 90 * below(4);
    in.exposureTime = below(40000);
    in.luxIndex = uniform(0.0f, 800.0f);
    in.clarity = uniform(0.0f, 100.0f);
    in.symmetryScore = uniform(0.0f, 100.0f);
    in.isGyroMove = static_cast<uint8_t>(rng() % 2);
    in.frameTimeMs = 1000 * n;
    in.currentFrameTime = int64_t{1000000000} * n;
    in.object.personCnt = below(KY_MAX_PERSON + 1);
    for (int32_t i = 0; i < in.object.personCnt; ++i) in.object.person[i] = person(i + 1);
    in.object.animalCnt = below(KY_MAX_ANIMAL + 1);
    for (int32_t i = 0; i < in.object.animalCnt; ++i) in.object.animal[i] = animal(50 + i);
    in.object.otherCnt = below(KY_MAX_OTHER + 1);
    for (int32_t i = 0; i < in.object.otherCnt; ++i) {
        in.object.other[i].objectID = 80 + i;
        in.object.other[i].objectCls = below(5);
        in.object.other[i].box = box();
    }
    if (rng() % 2 == 0) {
        for (int32_t i = below(KY_MAX_ACTION) + 1; i > 0; --i) {
            std::vector<float> conf(8 + (rng() % 6 == 0 ? 1 : 0));
            for (float& c : conf) c = uniform(0.0f, 1.0f);
            const KyPerson p = (i <= in.object.personCnt) ? in.object.person[i - 1] : person(30 + i);
            kysample::AddPersonAction(f, p, conf, rng() % 2 == 0);
        }
    }
    if (rng() % 2 == 0) {
        for (int32_t i = below(KY_MAX_ANIMAL_ACTION) + 1; i > 0; --i) {
            std::vector<float> conf(1 + (rng() % 6 == 0 ? 1 : 0));
            for (float& c : conf) c = uniform(0.0f, 1.0f);
            kysample::AddAnimalAction(f, animal(60 + i), conf);
        }
    }
    static const int32_t labels[] = {1, 2, 3, 5, 8, 11, 12, 60, 107, 108, 116, 118, 121, 128, 136};
    for (int32_t i = below(KY_MAX_SCENE + 1); i > 0; --i) kysample::AddScene(f, labels[rng() % 15]);
    kysample::FixPointers(f);
    return frame;
}

// The sample frames, a full frame (every list at its capacity) and random frames.
kysample::SampleFrames BaseFrames(int randomFrames) {
    kysample::SampleFrames v = kysample::MakeSampleFrames();
    v.push_back(kysample::MakeFullFrame(240, 120));
    std::mt19937 rng(1223);
    for (int n = 1; n <= randomFrames; ++n) v.push_back(RandomFrame(rng, n));
    return v;
}

std::string Describe(const kysample::SampleFrame& f, const CountCase* c, int32_t mode, uint8_t use) {
    std::ostringstream s;
    s << "frame " << f.name << ", mode " << mode << ", " << kUseNames[use] << " random";
    if (c != nullptr) s << ", " << kFieldNames[c->field] << " " << c->value << " flag " << c->flag;
    return s.str();
}

const int32_t kModes[] = {KY_SCENE_MODE_DEFAULT, 0};

class InputCopy : public ::testing::Test {
protected:
    void SetUp() override {
        auto& sw = kyvora::GetCommonInternalSwitch();
        sw.bypass.store(0);
        sw.isDump.store(0);
        // Debug lines on, so the lines that depend on the input are compared too.
        sw.printLog.store(1);
        kyvora_host_set_device_root("/nonexistent-kyvora-root");
    }
    void TearDown() override {
        kyvora::GetCommonInternalSwitch().printLog.store(0);
        kyvora_host_set_device_root(nullptr);
    }
};

// One engine gets the frame with the bytes of one use random, the other with
// them zero: the same answers. The engines see the same sequence of frames,
// so whatever an engine keeps from frame to frame is compared as well.
TEST_F(InputCopy, BytesOutsideTheReadFieldsChangeNoAnswer) {
    const kysample::SampleFrames frames = BaseFrames(6);
    const std::vector<CountCase> cases = CountCases();
    std::mt19937 rng(20261223);
    kytest::LogCapture cap;
    size_t compared = 0;
    size_t actionsDone = 0;
    for (int32_t mode : kModes) {
        Kyvora withGarbage;
        Kyvora withZeros;
        ASSERT_EQ(withGarbage.Init(mode), KY_OK);
        ASSERT_EQ(withZeros.Init(mode), KY_OK);
        for (size_t i = 0; i < frames.size(); ++i) {
            const auto& f = frames[i];
            for (size_t k = 0; k <= cases.size(); ++k) {
                // The three uses in turn, so each count case meets each of
                // them over the frames.
                const uint8_t use = static_cast<uint8_t>(kPastCount + (i + k) % 3);
                const CountCase* c = k < cases.size() ? &cases[k] : nullptr;  // last: the frame as it is
                std::unique_ptr<AlgoInput> zeros(new AlgoInput(f->in));
                if (c != nullptr) SetCount(*zeros, *c);
                const std::vector<uint8_t> uses = ByteUses(*zeros);
                Fill(*zeros, uses, use, nullptr);
                std::unique_ptr<AlgoInput> garbage(new AlgoInput(*zeros));
                Fill(*garbage, uses, use, &rng);
                const Answer g = Integrate(withGarbage, *garbage, cap);
                const Answer z = Integrate(withZeros, *zeros, cap);
                ASSERT_TRUE(SameAnswers(g, z, false)) << Describe(*f, c, mode, use);
                ASSERT_TRUE(ActionEntriesCopied(g, *garbage)) << Describe(*f, c, mode, use);
                ASSERT_TRUE(ActionEntriesCopied(z, *zeros)) << Describe(*f, c, mode, use);
                ++compared;
                if (g.actionsDone) ++actionsDone;
            }
        }
        withGarbage.DeInit();
        withZeros.DeInit();
    }
    EXPECT_GT(compared, 3000u);
    EXPECT_GT(actionsDone, 50u) << "the person action assessment ran to its end on some frames";
}

// All counts and both action flags drawn at once, every byte outside the
// read fields random against zero.
TEST_F(InputCopy, RandomCountsWithEverythingUnreadRandom) {
    const kysample::SampleFrames frames = BaseFrames(60);
    const std::vector<CountCase> cases = CountCases();
    std::mt19937 rng(7);
    kytest::LogCapture cap;
    for (int32_t mode : kModes) {
        Kyvora withGarbage;
        Kyvora withZeros;
        ASSERT_EQ(withGarbage.Init(mode), KY_OK);
        ASSERT_EQ(withZeros.Init(mode), KY_OK);
        for (int n = 0; n < 800; ++n) {
            const kysample::SampleFrame& f = *frames[rng() % frames.size()];
            std::unique_ptr<AlgoInput> zeros(new AlgoInput(f.in));
            std::ostringstream what;
            what << "frame " << f.name << ", mode " << mode << ", draw " << n << ":";
            for (int field = kPersons; field <= kScenes; ++field) {
                if (rng() % 3 == 0) continue;  // keep the frame's own count
                std::vector<const CountCase*> of;
                for (const CountCase& c : cases) {
                    if (c.field == field) of.push_back(&c);
                }
                const CountCase& c = *of[rng() % of.size()];
                SetCount(*zeros, c);
                what << " " << kFieldNames[c.field] << "=" << c.value << "/" << c.flag;
            }
            const std::vector<uint8_t> uses = ByteUses(*zeros);
            for (uint8_t use : {kPastCount, kGroupReserved, kEntryReserved}) Fill(*zeros, uses, use, nullptr);
            std::unique_ptr<AlgoInput> garbage(new AlgoInput(*zeros));
            for (uint8_t use : {kPastCount, kGroupReserved, kEntryReserved}) Fill(*garbage, uses, use, &rng);
            const Answer g = Integrate(withGarbage, *garbage, cap);
            const Answer z = Integrate(withZeros, *zeros, cap);
            ASSERT_TRUE(SameAnswers(g, z, false)) << what.str();
            ASSERT_TRUE(ActionEntriesCopied(g, *garbage)) << what.str();
        }
        withGarbage.DeInit();
        withZeros.DeInit();
    }
}

// ---- the sparse copy ------------------------------------------------------------
//
// The engine copies the fixed fields and counts, then only the entries the
// assessment reads, or the whole record when that is most of it
// (Kyvora::mWholeCopyBytes). The tests force each way (0: always whole,
// the largest size: never) and fill the engine's record with random bytes
// before each frame, so anything not copied is garbage.

constexpr size_t kAlwaysWhole = 0;
constexpr size_t kNeverWhole = std::numeric_limits<size_t>::max();

void Poison(Kyvora& e, std::mt19937& rng) {
    std::memcpy(e.mInputCopy.get(), RandomBytes(rng).data(), kRecordSize);
}

// The bytes of the fields the assessment reads, with a turned angle put back.
testing::AssertionResult HoldsTheReadFields(const AlgoInput& copy, const AlgoInput& in) {
    std::unique_ptr<AlgoInput> c(new AlgoInput(copy));
    if (in.isFrontCamera != 0) {
        const int32_t want = static_cast<int32_t>((static_cast<int64_t>(in.angle) + 180) % 360);
        if (Val(c->angle) != want) return testing::AssertionFailure() << "angle not turned";
        c->angle = in.angle;
    }
    const std::vector<uint8_t> uses = ByteUses(in);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(c.get());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&in);
    for (size_t i = 0; i < kRecordSize; ++i) {
        if (uses[i] == kRead && a[i] != b[i]) return testing::AssertionFailure() << "read byte " << i << " not copied";
    }
    if (in.action.isSport != 0 &&
        std::memcmp(&c->action.entry, &in.action.entry, sizeof(in.action.entry)) != 0) {
        return testing::AssertionFailure() << "the ten person action entries are not all copied";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult IsWholeCopy(const AlgoInput& copy, const AlgoInput& in) {
    std::unique_ptr<AlgoInput> c(new AlgoInput(copy));
    c->angle = in.angle;
    if (std::memcmp(c.get(), &in, kRecordSize) != 0) return testing::AssertionFailure() << "not a whole copy";
    return testing::AssertionSuccess();
}

// A frame with random counts and everything outside its read fields random;
// now and then a few read bytes random too (NaN, infinities, huge values,
// negative counts), the pointers and the image size left alone.
std::unique_ptr<AlgoInput> Scrambled(const AlgoInput& base, const std::vector<CountCase>& cases, std::mt19937& rng) {
    std::unique_ptr<AlgoInput> in(new AlgoInput(base));
    for (int field = kPersons; field <= kScenes; ++field) {
        if (rng() % 2 == 0) continue;
        std::vector<const CountCase*> of;
        for (const CountCase& c : cases) {
            if (c.field == field) of.push_back(&c);
        }
        SetCount(*in, *of[rng() % of.size()]);
    }
    const std::vector<uint8_t> uses = ByteUses(*in);
    for (uint8_t use : {kPastCount, kGroupReserved, kEntryReserved}) Fill(*in, uses, use, &rng);
    if (rng() % 3 == 0) {
        std::vector<uint8_t> keep(kRecordSize, 0);
        auto protect = [&](size_t off, size_t len) { std::memset(&keep[off], 1, len); };
        protect(offsetof(AlgoInput, thumbnail), sizeof(uint8_t*));
        protect(offsetof(AlgoInput, width), 2 * sizeof(int32_t));
        for (int32_t e = 0; e < KY_MAX_ACTION; ++e) {
            protect(offsetof(AlgoInput, action.entry) + e * sizeof(KyPersonAction) + offsetof(KyPersonAction, confList),
                    sizeof(float*));
            protect(offsetof(AlgoInput, animalAction.entry) + e * sizeof(KyAnimalAction) +
                        offsetof(KyAnimalAction, confList),
                    sizeof(float*));
        }
        unsigned char* b = reinterpret_cast<unsigned char*>(in.get());
        for (int k = 0; k < 40; ++k) {
            const size_t i = rng() % kRecordSize;
            if (uses[i] == kRead && keep[i] == 0) b[i] = static_cast<unsigned char>(rng() >> 24);
        }
    }
    return in;
}

TEST_F(InputCopy, TheCopyHoldsEveryByteTheAssessmentReads) {
    const kysample::SampleFrames frames = BaseFrames(40);
    const std::vector<CountCase> cases = CountCases();
    std::mt19937 rng(99);
    Kyvora e;
    ASSERT_EQ(e.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
    for (size_t threshold : {kAlwaysWhole, kNeverWhole, e.mWholeCopyBytes}) {
        e.mWholeCopyBytes = threshold;
        for (int n = 0; n < 1000; ++n) {
            const std::unique_ptr<AlgoInput> in = Scrambled(frames[rng() % frames.size()]->in, cases, rng);
            Poison(e, rng);
            const AlgoInput* copy = e.TakeInputCopy(*in);
            ASSERT_EQ(copy, e.mInputCopy.get());
            ASSERT_TRUE(HoldsTheReadFields(*copy, *in)) << "draw " << n << ", threshold " << threshold;
            if (threshold == kAlwaysWhole) {
                ASSERT_TRUE(IsWholeCopy(*copy, *in)) << "draw " << n;
            }
        }
    }
    e.mWholeCopyBytes = Kyvora().mWholeCopyBytes;
    // With the default threshold an empty frame is copied in part, a full
    // frame whole.
    for (const auto& f : frames) {
        if (f->name != "empty" && f->name != "full") continue;
        Poison(e, rng);
        const AlgoInput* copy = e.TakeInputCopy(f->in);
        ASSERT_TRUE(HoldsTheReadFields(*copy, f->in)) << f->name;
        EXPECT_EQ(IsWholeCopy(*copy, f->in), f->name == "full") << f->name;
    }
    e.DeInit();
}

// The engines see the same frames; one copies each whole, the others copy
// only what is read (always, or below the default size) into a record of
// garbage: every answer, result byte, class score and log line is the same.
TEST_F(InputCopy, CopyingOnlyTheReadPartGivesTheWholeCopysAnswers) {
    const kysample::SampleFrames frames = BaseFrames(60);
    const std::vector<CountCase> cases = CountCases();
    std::mt19937 rng(4242);
    kytest::LogCapture cap;
    size_t done = 0;
    for (int32_t mode : kModes) {
        Kyvora whole;
        Kyvora sparse;
        Kyvora automatic;
        ASSERT_EQ(whole.Init(mode), KY_OK);
        ASSERT_EQ(sparse.Init(mode), KY_OK);
        ASSERT_EQ(automatic.Init(mode), KY_OK);
        whole.mWholeCopyBytes = kAlwaysWhole;
        sparse.mWholeCopyBytes = kNeverWhole;
        for (int n = 0; n < 1200; ++n) {
            const kysample::SampleFrame& f = *frames[rng() % frames.size()];
            const std::unique_ptr<AlgoInput> in = (n % 5 == 0) ? std::unique_ptr<AlgoInput>(new AlgoInput(f.in))
                                                               : Scrambled(f.in, cases, rng);
            Poison(sparse, rng);
            Poison(automatic, rng);
            const Answer w = Integrate(whole, *in, cap);
            const Answer s = Integrate(sparse, *in, cap);
            const Answer a = Integrate(automatic, *in, cap);
            ASSERT_TRUE(SameAnswers(w, s, true)) << "frame " << f.name << ", mode " << mode << ", draw " << n;
            ASSERT_TRUE(SameAnswers(w, a, true)) << "frame " << f.name << ", mode " << mode << ", draw " << n;
            if (w.rc == KY_OK) ++done;
        }
        whole.DeInit();
        sparse.DeInit();
        automatic.DeInit();
    }
    EXPECT_GT(done, 500u) << "most frames are integrated to the end";
}

// A copy that fails (here: the input overlapping the engine's record) writes
// the copy's error line and fails the call, whichever piece fails.
TEST_F(InputCopy, AFailedCopyWritesTheErrorLineAndFailsTheCall) {
    struct Case {
        size_t threshold;
        size_t offset;     // of the input in the engine's record
        int32_t persons;
        bool fails;
    };
    const Case cases[] = {
        {kNeverWhole, 100, 0, true},    // the first piece overlaps
        {kAlwaysWhole, 100, 0, true},
        {kNeverWhole, 300, 1, true},    // the persons overlap
        {kAlwaysWhole, 300, 0, true},   // the rest of the record overlaps
        {kNeverWhole, 300, 0, false},   // no piece overlaps
        {kNeverWhole, kRecordSize, 1, false},  // the input right after the record
        {kAlwaysWhole, kRecordSize, 0, false},
    };
    const std::unique_ptr<kysample::SampleFrame> frame(new kysample::SampleFrame("overlap", 240, 120));
    frame->in.object.person[0] = kysample::Person(1, kysample::Box(100, 20, 130, 50), kysample::Box(80, 10, 160, 118),
                                                  true, true, false);
    for (const Case& c : cases) {
        Kyvora e;
        ASSERT_EQ(e.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
        e.mWholeCopyBytes = c.threshold;
        std::vector<unsigned char> area(2 * kRecordSize, 0);
        AlgoInput* const own = e.mInputCopy.release();
        e.mInputCopy.reset(reinterpret_cast<AlgoInput*>(area.data()));
        AlgoInput* const host = reinterpret_cast<AlgoInput*>(area.data() + c.offset);
        std::memcpy(host, &frame->in, kRecordSize);
        host->object.personCnt = c.persons;
        kytest::LogCapture cap;
        kytest::Info info;
        const int32_t rc = e.IntegrateInfo(host, &info.rec());
        (void)e.mInputCopy.release();
        e.mInputCopy.reset(own);
        const std::string what = "offset " + std::to_string(c.offset) + ", threshold " + std::to_string(c.threshold);
        EXPECT_EQ(rc, c.fails ? 0 : KY_OK) << what;
        EXPECT_EQ(cap.HasLine("IntegrateInfo", 125, ANDROID_LOG_ERROR, "memcpy_s failed, err = "), c.fails)
            << what << "\n" << cap.Dump();
        e.DeInit();
    }
}

}  // namespace
