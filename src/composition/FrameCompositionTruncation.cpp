#define KY_LOG_TAG "FrameCompositionAlgo"
#include <cstddef>
#include <cstring>

#include "composition/FrameComposition.h"
#include "composition/TruncationBatch.h"
#include "composition/TruncationPoints.h"
#include "support/CompilerHints.h"
#include "support/CpuFeatures.h"
#include "support/Log.h"
#include "support/Tolerance.h"

namespace kyvora {

using cmp::AtMost;
using cmp::Reaches;

using trunc::ChooseKnownPoints;
using trunc::ChoosePoints;
using trunc::ClosestEdge;
using trunc::ClosestEdgePairwise;
using trunc::ConfidenceMasks;
using trunc::Confident;
using trunc::Missing;
using trunc::PersonVerdict;
using trunc::PointChoice;

// Side 0 (left/top) fails when the box comes closer than the margin to the
// left or top border; side 1 likewise for the right or bottom border.
KY_ALWAYS_INLINE static bool SideFailsMargin(int32_t side, const KyBox& box, float mX, float mY, int32_t W, int32_t H) {
    if (side == 0) return mX > static_cast<float>(box.x1) || mY > static_cast<float>(box.y1);
    return mX > static_cast<float>(static_cast<int64_t>(W) - box.x2) ||
           mY > static_cast<float>(static_cast<int64_t>(H) - box.y2);
}

namespace {

using trunc::QuietContext;

constexpr uint32_t Bit(int i) { return 1u << i; }

// The number of bits set in a mask of 14 bits.
KY_ALWAYS_INLINE int32_t PopCount14(uint32_t m) {
    m = m - ((m >> 1) & 0x5555u);
    m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
    m = (m + (m >> 4)) & 0x0F0Fu;
    return static_cast<int32_t>((m + (m >> 8)) & 0x1Fu);
}

// GetPersonPortraitType on the mask of confident points.
KY_ALWAYS_INLINE int32_t PortraitTypeOfMask(uint32_t conf) {
    const int32_t n = PopCount14(conf);
    if (n == 0) return kPortraitNoPoints;
    if ((conf & Bit(KY_HEAD_POINT)) == 0) return (n < 5) ? kPortraitFewPoints : kPortraitNoHead;
    if (n <= 2) return kPortraitHead;
    if ((conf & (Bit(KY_ANKLE_POINT_L) | Bit(KY_ANKLE_POINT_R))) != 0) return kPortraitFull;
    if ((conf & (Bit(KY_HIP_POINT_L) | Bit(KY_HIP_POINT_R))) != 0) return kPortraitHalf;
    return kPortraitUpper;
}

// ChoosePoints on the key points ia and ib, with their confidences taken
// from the masks.
KY_ALWAYS_INLINE PointChoice PairChoice(const KyKeyPoint* kp, int ia, int ib, uint32_t conf, uint32_t miss,
                                        const QuietContext& c) {
    return ChooseKnownPoints(kp[ia], kp[ib], (conf & Bit(ia)) != 0, (conf & Bit(ib)) != 0, (miss & Bit(ia)) != 0,
                             (miss & Bit(ib)) != 0, c.W, c.H);
}

KY_ALWAYS_INLINE bool BothMissing(uint32_t miss, int ia, int ib) {
    return (miss & (Bit(ia) | Bit(ib))) == (Bit(ia) | Bit(ib));
}

// The verdict GetPersonPortraitType and the five checks give one person,
// without their debug lines: each key point's confidence is judged once, the
// margins are divided once per call, and both box sides are tested once.
PersonVerdict JudgeQuietly(const ObjectInfo& p, const QuietContext& c) {
    const KyKeyPoint* kp = p.bodyKPoints;
    uint32_t conf;
    uint32_t miss;
    ConfidenceMasks(kp, c.kPConf, conf, miss);
    const int32_t type = PortraitTypeOfMask(conf);
    const KyBox box = p.bodyBox;
    const bool fails0 = SideFailsMargin(0, box, c.mX, c.mY, c.W, c.H);
    const bool fails1 = SideFailsMargin(1, box, c.mX, c.mY, c.W, c.H);

    bool head = false;
    if (!BothMissing(miss, KY_HEAD_POINT, KY_NECK_POINT)) {
        const PointChoice h = PairChoice(kp, KY_HEAD_POINT, KY_NECK_POINT, conf, miss, c);
        const bool sideFails = (ClosestEdgePairwise(h.refX, h.refY, box) == 0) ? fails0 : fails1;
        const float ratio = static_cast<float>(h.frameDis) / c.Hf;
        if (AtMost(ratio, c.ratioFirst)) {
            if (sideFails) {
                head = true;
            } else if (type == kPortraitHalf || type == kPortraitFull) {
                head = AtMost(ratio, c.ratioSecond);
            } else if (type == kPortraitHead || type == kPortraitUpper) {
                head = AtMost(ratio, c.ratioThird);
            }
        } else {
            head = (miss & Bit(KY_HEAD_POINT)) != 0 && (conf & Bit(KY_NECK_POINT)) != 0 && sideFails;
        }
    }

    // Ankle and knee: a box near a border, the portrait type that shows the
    // part, and one of its points not missing.
    bool ankle = false;
    bool knee = false;
    if (fails0 || fails1) {
        if (type == kPortraitFull && !BothMissing(miss, KY_ANKLE_POINT_L, KY_ANKLE_POINT_R)) {
            const PointChoice a = PairChoice(kp, KY_ANKLE_POINT_L, KY_ANKLE_POINT_R, conf, miss, c);
            ankle = AtMost(static_cast<float>(a.frameDis) / c.Hf, c.ratioThird);
        }
        if (type == kPortraitHalf && !BothMissing(miss, KY_KNEE_POINT_L, KY_KNEE_POINT_R)) {
            const PointChoice k = PairChoice(kp, KY_KNEE_POINT_L, KY_KNEE_POINT_R, conf, miss, c);
            knee = AtMost(static_cast<float>(k.frameDis) / c.Hf, c.ratioThird);
        }
    }

    // Elbow and wrist: every type but a head alone or no head.
    bool elbow = false;
    bool wrist = false;
    if (type != kPortraitHead && type != kPortraitNoHead) {
        if (!BothMissing(miss, KY_ELBOW_POINT_L, KY_ELBOW_POINT_R)) {
            const PointChoice e = PairChoice(kp, KY_ELBOW_POINT_L, KY_ELBOW_POINT_R, conf, miss, c);
            elbow = AtMost(static_cast<float>(e.frameDis) / c.Hf, c.ratioSecond);
        }
        if (!BothMissing(miss, KY_WRIST_POINT_L, KY_WRIST_POINT_R)) {
            const PointChoice w = PairChoice(kp, KY_WRIST_POINT_L, KY_WRIST_POINT_R, conf, miss, c);
            wrist = AtMost(static_cast<float>(w.frameDis) / c.Hf, c.ratioSecond);
        }
    }

    using trunc::VerdictFlagShift;
    return static_cast<uint64_t>(type) | (static_cast<uint64_t>(head) << VerdictFlagShift(kTruncHead)) |
           (static_cast<uint64_t>(ankle) << VerdictFlagShift(kTruncAnkle)) |
           (static_cast<uint64_t>(knee) << VerdictFlagShift(kTruncKnee)) |
           (static_cast<uint64_t>(elbow) << VerdictFlagShift(kTruncElbow)) |
           (static_cast<uint64_t>(wrist) << VerdictFlagShift(kTruncWrist));
}

// The verdict into the record: its word, without flag 4 (byte 1, the
// type's second byte in the record), as the type and flags 0 to 3 in one
// store; flag 4 in a byte store of its own.
KY_ALWAYS_INLINE void StoreVerdict(ObjectInfo& p, PersonVerdict v) {
    static_assert(offsetof(ObjectInfo, truncationType) == offsetof(ObjectInfo, portraitType) + sizeof(int32_t),
                  "the flags follow the type");
    static_assert(kPortraitNoPoints < 256 && kPortraitHead >= 0, "a type in one byte");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint64_t bytes = v & ~uint64_t{0xFF00};
    std::memcpy(reinterpret_cast<unsigned char*>(&p) + offsetof(ObjectInfo, portraitType), &bytes, sizeof(bytes));
#else
    p.portraitType = trunc::VerdictPortraitType(v);
    for (int t = 0; t < 4; ++t) p.truncationType[t] = trunc::VerdictFlag(v, t);
#endif
    p.truncationType[4] = trunc::VerdictFlag(v, 4);
}

// The quiet verdicts of persons[0..count), one person at a time: the kept
// verdict, or the judgement, kept.
void JudgeOneByOne(trunc::PersonMemo& memo, ObjectInfo* persons, int32_t count, const QuietContext& c) {
    for (int32_t i = 0; i < count; ++i) {
        ObjectInfo& p = persons[i];
        const int32_t e = memo.Lookup(p);
        PersonVerdict v;
        if (e >= 0) {
            v = memo.Verdict(e);
        } else {
            v = JudgeQuietly(p, c);
            memo.Append(p, v);
        }
        StoreVerdict(p, v);
    }
}

#if defined(KY_TRUNC_BATCH)
constexpr int32_t kChunk = 32;

// The persons of one chunk not kept before it, *fresh[0..nFresh), judged
// four at a time with their keys written into the memo's free slots as
// they are read; then each made an entry in turn (a repeat of one made
// just before takes that entry) and given its verdict. The slots from
// Count() on must hold them all. The context is made only when someone is
// to be judged.
void JudgeFreshInSlots(trunc::PersonMemo& memo, ObjectInfo* const* fresh, int32_t nFresh) {
    if (nFresh == 0) return;
    const QuietContext c = memo.Context();
    const int32_t base = memo.Count();
#if defined(KY_TRUNC_VEX)
    const bool vex = cpu::HasAvx();
#endif
    for (int32_t f = 0; f < nFresh; f += 4) {
        // A short last group fills its lanes with its first person (and
        // its slot).
        const ObjectInfo* four[4];
        unsigned char* slots[4];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 4
#endif
        for (int l = 0; l < 4; ++l) {
            const int32_t g = (f + l < nFresh) ? f + l : f;
            four[l] = fresh[g];
            slots[l] = memo.Slot(base + g);
        }
        PersonVerdict v[4];
#if defined(KY_TRUNC_VEX)
        const uint32_t done =
            vex ? trunc::JudgeFourQuietlyVex(four, c, v, slots) : trunc::JudgeFourQuietly(four, c, v, slots);
#else
        const uint32_t done = trunc::JudgeFourQuietly(four, c, v, slots);
#endif
        // One copy of the loop: it runs once a person (four copies of it
        // cost more code lines than its loop steps cost instructions).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 1
#endif
        for (int l = 0; l < 4; ++l) {
            if (f + l >= nFresh) break;
            ObjectInfo& p = *fresh[f + l];
            const PersonVerdict pv = ((done >> l) & 1u) != 0 ? v[l] : JudgeQuietly(p, c);
            const int32_t e = memo.Commit(base + f + l, pv);
            StoreVerdict(p, memo.Verdict(e));
        }
    }
}

// The same verdicts with the persons not kept judged four at a time (one at
// a time where the four-lane form cannot take them). The memo gains the same
// entries in the same order as one by one: a new person's entry is made when
// it is met and its verdict filled in once judged, and a person repeating it
// takes that verdict then.
// With room in the memo for a whole chunk, its new persons' keys go
// straight into the memo as they are read for judging.
void JudgeInFours(trunc::PersonMemo& memo, ObjectInfo* persons, int32_t count) {
    for (int32_t start = 0; start < count; start += kChunk) {
        const int32_t end = (count - start > kChunk) ? start + kChunk : count;
        const int32_t firstNew = memo.Count();
        if (end - start <= trunc::PersonMemo::kCapacity - firstNew) {
            // Room for every person of the chunk: the kept ones take their
            // verdicts, the others are judged in the free slots.
            ObjectInfo* fresh[kChunk];
            int32_t nFresh = 0;
            if (firstNew == 0) {
                for (int32_t i = start; i < end; ++i) fresh[nFresh++] = &persons[i];
            } else {
#if defined(KY_TRUNC_WIDE)
                const bool wide = cpu::HasAvx2();
#else
                const bool wide = false;
#endif
                for (int32_t i = start; i < end;) {
                    // A run of persons repeating the kept entries in order
                    // (a list judged before, met again), then one person
                    // looked up.
                    int32_t first;
                    const int32_t run = memo.TakeRun(&persons[i], end - i, first, wide);
                    for (int32_t r = 0; r < run; ++r) StoreVerdict(persons[i + r], memo.Verdict(first + r));
                    i += run;
                    if (i >= end) break;
                    ObjectInfo& p = persons[i];
                    const int32_t e = memo.LookupPastRun(p);
                    if (e < 0) {
                        fresh[nFresh++] = &p;
                    } else {
                        StoreVerdict(p, memo.Verdict(e));
                    }
                    ++i;
                }
            }
            JudgeFreshInSlots(memo, fresh, nFresh);
            continue;
        }
        const QuietContext c = memo.Context();
        int32_t fresh[kChunk];       // persons met first in this chunk
        int32_t freshEntry[kChunk];  // their memo entries (-1: the memo is full)
        int32_t repeats[kChunk];     // persons repeating one of them
        int32_t repeatEntry[kChunk];
        int32_t nFresh = 0;
        int32_t nRepeats = 0;
        for (int32_t i = start; i < end; ++i) {
            ObjectInfo& p = persons[i];
            const int32_t e = memo.Lookup(p);
            if (e < 0) {
                fresh[nFresh] = i;
                freshEntry[nFresh] = memo.Append(p, 0);
                ++nFresh;
            } else if (e < firstNew) {
                StoreVerdict(p, memo.Verdict(e));
            } else {
                repeats[nRepeats] = i;
                repeatEntry[nRepeats] = e;
                ++nRepeats;
            }
        }
        for (int32_t f = 0; f < nFresh; f += 4) {
            // A short last group fills its lanes with its first person.
            const ObjectInfo* four[4];
            for (int l = 0; l < 4; ++l) four[l] = &persons[fresh[(f + l < nFresh) ? f + l : f]];
            PersonVerdict v[4];
            const uint32_t done = trunc::JudgeFourQuietly(four, c, v);
            for (int l = 0; l < 4 && f + l < nFresh; ++l) {
                ObjectInfo& p = persons[fresh[f + l]];
                const PersonVerdict pv = ((done >> l) & 1u) != 0 ? v[l] : JudgeQuietly(p, c);
                if (freshEntry[f + l] >= 0) memo.SetVerdict(freshEntry[f + l], pv);
                StoreVerdict(p, pv);
            }
        }
        for (int32_t r = 0; r < nRepeats; ++r) StoreVerdict(persons[repeats[r]], memo.Verdict(repeatEntry[r]));
    }
}
#endif

void JudgeAllQuietly(trunc::PersonMemo& memo, ObjectInfo* persons, int32_t count, int32_t W, int32_t H) {
#if defined(KY_TRUNC_BATCH)
    if (trunc::BatchFrameFits(W, H)) {
        JudgeInFours(memo, persons, count);
        return;
    }
#else
    (void)W;
    (void)H;
#endif
    JudgeOneByOne(memo, persons, count, memo.Context());
}

}  // namespace

int32_t FrameComposition::TruncationTypeForPerson(ObjectInfo* persons, int32_t count, int32_t width, int32_t height) {
    mFrameWidth = width;
    mFrameHeight = height;
    if (persons == nullptr) return kOk;
    if (PrintLogOn()) {
        // Every person judged by the single checks, each writing its lines.
        for (int32_t i = 0; i < count; ++i) {
            ObjectInfo& p = persons[i];
            p.portraitType = GetPersonPortraitType(p);
            mTruncationType[kTruncHead] = GetPersonTruncationTypeForHead(p) ? 1 : 0;
            mTruncationType[kTruncAnkle] = GetPersonTruncationTypeForAnkle(p) ? 1 : 0;
            mTruncationType[kTruncKnee] = GetPersonTruncationTypeForKnee(p) ? 1 : 0;
            mTruncationType[kTruncElbow] = GetPersonTruncationTypeForElbow(p) ? 1 : 0;
            mTruncationType[kTruncWrist] = GetPersonTruncationTypeForWrist(p) ? 1 : 0;
            for (int t = 0; t < 5; ++t) p.truncationType[t] = mTruncationType[t];
            KY_LOGD(96,
                    "PersonScene TruncationTypeForPerson personID: %d PortraitType %d TruncationType "
                    "head%d,knee%d,ankle%d,elbow%d,wrist%d.\n",
                    i, p.portraitType, p.truncationType[kTruncHead], p.truncationType[kTruncKnee],
                    p.truncationType[kTruncAnkle], p.truncationType[kTruncElbow], p.truncationType[kTruncWrist]);
        }
        return kOk;
    }
    // No lines to write: a person already judged under the same frame size
    // and parameters takes the verdict it had.
    mTruncationMemo.Bind(trunc::InputsOf(mParams, width, height));
    JudgeAllQuietly(mTruncationMemo, persons, count, width, height);
    if (count > 0) {
        // What the single checks leave behind: the last person's verdict.
        const ObjectInfo& last = persons[count - 1];
        mPortraitType = last.portraitType;
        static_assert(sizeof(mTruncationType) == sizeof(last.truncationType), "five flags");
        std::memcpy(mTruncationType, last.truncationType, sizeof(mTruncationType));
    }
    return kOk;
}

int32_t FrameComposition::GetPersonPortraitType(const ObjectInfo& person) {
    bool conf[KY_BODY_KPOINT_NUM];
    int32_t n = 0;
    for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) {
        conf[i] = Confident(person.bodyKPoints[i], mParams.kPConf);
        if (conf[i]) ++n;
    }
    int32_t type;
    if (n == 0) {
        type = kPortraitNoPoints;
    } else if (!conf[KY_HEAD_POINT]) {
        type = (n < 5) ? kPortraitFewPoints : kPortraitNoHead;
    } else if (n <= 2) {
        type = kPortraitHead;
    } else if (conf[KY_ANKLE_POINT_L] || conf[KY_ANKLE_POINT_R]) {
        // With the head confident and three or more points, the neck point
        // does not change the type: ankles give a full body, hips a half body.
        type = kPortraitFull;
    } else if (conf[KY_HIP_POINT_L] || conf[KY_HIP_POINT_R]) {
        type = kPortraitHalf;
    } else {
        type = kPortraitUpper;
    }
    mPortraitType = type;
    return type;
}

bool FrameComposition::GetPersonTruncationTypeForHead(const ObjectInfo& person) {
    const KyKeyPoint head = person.bodyKPoints[KY_HEAD_POINT];
    const KyKeyPoint neck = person.bodyKPoints[KY_NECK_POINT];
    if (Missing(head, mParams.kPConf) && Missing(neck, mParams.kPConf)) {
        KY_LOGD(140, "PersonScene No bodyKPoints[HEAD_POINT] for current person.");
        return false;
    }
    const int32_t W = mFrameWidth;
    const int32_t H = mFrameHeight;
    const PointChoice c = ChoosePoints(head, neck, mParams.kPConf, W, H);
    const KyBox box = person.bodyBox;
    const int32_t closestEdge = ClosestEdge(c.refX, c.refY, box);
    const float headDisRatio = static_cast<float>(c.frameDis) / static_cast<float>(H);
    const int32_t type = person.portraitType;
    KY_LOGD(151, "GetPersonTruncationTypeForHead headFrameDis: %d, headDisRatio: %f, closestEdge: %d, PortraitType.type: %d.",
            c.frameDis, headDisRatio, closestEdge, type);
    const float mX = static_cast<float>(W) / mParams.personTrunMarginW;
    const float mY = static_cast<float>(H) / mParams.personTrunMarginH;
    const bool sideFails = SideFailsMargin(closestEdge, box, mX, mY, W, H);
    if (AtMost(headDisRatio, mParams.kPDisRatioFirst)) {
        if (sideFails) return true;
        if (type == kPortraitHalf || type == kPortraitFull) return AtMost(headDisRatio, mParams.kPDisRatioSecond);
        if (type == kPortraitHead || type == kPortraitUpper) return AtMost(headDisRatio, mParams.kPDisRatioThird);
        return false;
    }
    return Missing(head, mParams.kPConf) && Confident(neck, mParams.kPConf) && sideFails;
}

namespace {

enum class LowerPart { kAnkle, kKnee };

}  // namespace

// Ankle and knee: judged only for a box that comes near a border, and only
// for the portrait type that shows that part.
static bool LowerLimbTruncated(const FrameComposition& fc, const ObjectInfo& person, LowerPart part) {
    const int32_t W = fc.mFrameWidth;
    const int32_t H = fc.mFrameHeight;
    const float mX = static_cast<float>(W) / fc.mParams.personTrunMarginW;
    const float mY = static_cast<float>(H) / fc.mParams.personTrunMarginH;
    const KyBox box = person.bodyBox;
    if (!SideFailsMargin(0, box, mX, mY, W, H) && !SideFailsMargin(1, box, mX, mY, W, H)) return false;
    const bool ankle = (part == LowerPart::kAnkle);
    const int32_t type = person.portraitType;
    const int32_t judged = ankle ? kPortraitFull : kPortraitHalf;
    if (type != judged && type != kPortraitFewPoints && type != kPortraitNoPoints) {
        if (ankle) {
            KY_LOGD_FN("GetPersonTruncationTypeForAnkle", 183,
                       "Person Ankle Truncation is not considered in these cases for current person.");
        } else {
            KY_LOGD_FN("GetPersonTruncationTypeForKnee", 213,
                       "Person Knee Truncation is not considered in these cases for current person.");
        }
        return false;
    }
    const KyKeyPoint a = person.bodyKPoints[ankle ? KY_ANKLE_POINT_L : KY_KNEE_POINT_L];
    const KyKeyPoint b = person.bodyKPoints[ankle ? KY_ANKLE_POINT_R : KY_KNEE_POINT_R];
    if (Missing(a, fc.mParams.kPConf) && Missing(b, fc.mParams.kPConf)) {
        if (ankle) {
            KY_LOGD_FN("GetPersonTruncationTypeForAnkle", 190, "Person No bodyKPoints.anklePoints for current person.\n");
        } else {
            KY_LOGD_FN("GetPersonTruncationTypeForKnee", 220, "Person No bodyKPoints.kneePoints for current person.");
        }
        return false;
    }
    if (type != judged) return false;
    const PointChoice c = ChoosePoints(a, b, fc.mParams.kPConf, W, H);
    const float disRatio = static_cast<float>(c.frameDis) / static_cast<float>(H);
    if (ankle) {
        KY_LOGD_FN("GetPersonTruncationTypeForAnkle", 199,
                   "Person GetPersonTruncationTypeForAnkle ankleFrameDis: %d, ankleDisRatio: %f, PortraitType.type: %d.",
                   c.frameDis, disRatio, type);
    } else {
        KY_LOGD_FN("GetPersonTruncationTypeForKnee", 229,
                   "Person GetPersonTruncationTypeForKnee kneeFrameDis: %d, kneeDisRatio: %f, PortraitType.type: %d.",
                   c.frameDis, disRatio, type);
    }
    return AtMost(disRatio, fc.mParams.kPDisRatioThird);
}

bool FrameComposition::GetPersonTruncationTypeForAnkle(const ObjectInfo& person) {
    return LowerLimbTruncated(*this, person, LowerPart::kAnkle);
}

bool FrameComposition::GetPersonTruncationTypeForKnee(const ObjectInfo& person) {
    return LowerLimbTruncated(*this, person, LowerPart::kKnee);
}

bool FrameComposition::GetPersonTruncationTypeForElbow(const ObjectInfo& person) {
    const int32_t type = person.portraitType;
    if (type == kPortraitHead || type == kPortraitNoHead) {
        KY_LOGD(250, "Person Elbow Truncation is not considered in these cases for current person.");
        return false;
    }
    const KyKeyPoint a = person.bodyKPoints[KY_ELBOW_POINT_L];
    const KyKeyPoint b = person.bodyKPoints[KY_ELBOW_POINT_R];
    if (Missing(a, mParams.kPConf) && Missing(b, mParams.kPConf)) {
        KY_LOGD(256, "Person No bodyKPoints.elbowPoints for current person.");
        return false;
    }
    const PointChoice c = ChoosePoints(a, b, mParams.kPConf, mFrameWidth, mFrameHeight);
    const float disRatio = static_cast<float>(c.frameDis) / static_cast<float>(mFrameHeight);
    KY_LOGD(261, "Person GetPersonTruncationTypeForElbow elbowFrameDis: %d, elbowDisRatio: %f, PortraitType.type: %d.",
            c.frameDis, disRatio, type);
    return AtMost(disRatio, mParams.kPDisRatioSecond);
}

bool FrameComposition::GetPersonTruncationTypeForWrist(const ObjectInfo& person) {
    const int32_t type = person.portraitType;
    if (type == kPortraitHead || type == kPortraitNoHead) {
        KY_LOGD(270, "PersonScene Wrist Truncation is not considered in these cases for current person.");
        return false;
    }
    const KyKeyPoint a = person.bodyKPoints[KY_WRIST_POINT_L];
    const KyKeyPoint b = person.bodyKPoints[KY_WRIST_POINT_R];
    if (Missing(a, mParams.kPConf) && Missing(b, mParams.kPConf)) {
        KY_LOGD(276, "PersonScene No bodyKPoints.wristPoints for current person.");
        return false;
    }
    const PointChoice c = ChoosePoints(a, b, mParams.kPConf, mFrameWidth, mFrameHeight);
    const float disRatio = static_cast<float>(c.frameDis) / static_cast<float>(mFrameHeight);
    KY_LOGD(281,
            "PersonScene GetPersonTruncationTypeForWrist wristFrameDis: %d, wristDisRatio: %f, PortraitType.type: %d.\n",
            c.frameDis, disRatio, type);
    return AtMost(disRatio, mParams.kPDisRatioSecond);
}

}  // namespace kyvora
