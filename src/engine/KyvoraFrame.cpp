#define KY_LOG_TAG "KyvoraAlgo"
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/AverageHash.h"
#include "engine/HashDistance.h"
#include "engine/Kyvora.h"
#include "records/LabelTables.h"
#include "support/CompilerHints.h"
#include "support/Log.h"
#include "support/SafeMath.h"
#include "support/SecureMem.h"

namespace kyvora {

namespace {

constexpr size_t kHashBytes = sizeof(int32_t) * AverageHash::kCells;

// The hash lies at an odd offset of the packed record, so it is only ever
// moved as bytes.
unsigned char* HashBytes(::IntegrateInfo* info) {
    return reinterpret_cast<unsigned char*>(info) + offsetof(::IntegrateInfo, aHash);
}
const unsigned char* HashBytes(const ::IntegrateInfo* info) {
    return reinterpret_cast<const unsigned char*>(info) + offsetof(::IntegrateInfo, aHash);
}

// value < threshold as numbers (a threshold at or below 0 is never passed).
bool Below(uint64_t value, int64_t threshold) {
    return threshold > 0 && value < static_cast<uint64_t>(threshold);
}

// value > threshold as numbers (every value exceeds a negative threshold).
bool Above(uint64_t value, int64_t threshold) {
    return threshold < 0 || value > static_cast<uint64_t>(threshold);
}

// The pieces of the record the copy always takes: the frame facts with the
// thumbnail and the three object counts; the gyro flag, clarity and
// symmetry with the person action flag and count; the animal action flag
// and count; the scene count. Between them lie the lists and reserved ranges.
constexpr size_t kHeadEnd = offsetof(AlgoInput, object.person);
constexpr size_t kMiddleFrom = offsetof(AlgoInput, isGyroMove);
constexpr size_t kMiddleEnd = offsetof(AlgoInput, action.entry);
constexpr size_t kAnimalActionFrom = offsetof(AlgoInput, animalAction);
constexpr size_t kAnimalActionEnd = offsetof(AlgoInput, animalAction.entry);
constexpr size_t kSceneFrom = offsetof(AlgoInput, scene);
constexpr size_t kSceneEnd = offsetof(AlgoInput, scene.entry);
constexpr size_t kFixedBytes =
    kHeadEnd + (kMiddleEnd - kMiddleFrom) + (kAnimalActionEnd - kAnimalActionFrom) + (kSceneEnd - kSceneFrom);

// The error line of a failed piece; false.
bool CopyFailed(errno_t err) {
    KY_LOG_FN(ANDROID_LOG_ERROR, "IntegrateInfo", 125, "memcpy_s failed, err = %d.", err);
    return false;
}

// Copies bytes [from, from + size) of the input into the same place of the
// copy; false after the error line. For the lists: a call, which copies a
// few kilobytes faster than the inline loops of the small copies.
bool CopyPart(AlgoInput* copy, const AlgoInput& input, size_t from, size_t size) {
    if (size == 0) return true;
    const errno_t err = memcpy_s(reinterpret_cast<unsigned char*>(copy) + from, size,
                                 reinterpret_cast<const unsigned char*>(&input) + from, size);
    return err == EOK || CopyFailed(err);
}

// The same for the small fixed pieces, the common case inline.
template <size_t kFrom, size_t kSize>
bool CopyFixedPart(AlgoInput* copy, const AlgoInput& input) {
    static_assert(kSize > 0, "a piece of the record");
    unsigned char* const dst = reinterpret_cast<unsigned char*>(copy) + kFrom;
    const unsigned char* const src = reinterpret_cast<const unsigned char*>(&input) + kFrom;
    if (TryPlainCopy(dst, kSize, src, kSize)) return true;
    const errno_t err = memcpy_s(dst, kSize, src, kSize);
    return err == EOK || CopyFailed(err);
}

// A piece as CopyPart copies it, or by a plain copy when the two records lie
// apart (memcpy_s then copies every piece and answers EOK).
bool CopyPiece(AlgoInput* copy, const AlgoInput& input, size_t from, size_t size, bool apart) {
    if (KY_LIKELY(apart)) {
        std::memcpy(reinterpret_cast<unsigned char*>(copy) + from,
                    reinterpret_cast<const unsigned char*>(&input) + from, size);
        return true;
    }
    return CopyPart(copy, input, from, size);
}

// The fixed pieces by plain copies when the records lie apart, else each
// as CopyFixedPart copies it.
bool CopyFixedParts(AlgoInput* copy, const AlgoInput& input, bool apart) {
    if (KY_LIKELY(apart)) {
        unsigned char* const dst = reinterpret_cast<unsigned char*>(copy);
        const unsigned char* const src = reinterpret_cast<const unsigned char*>(&input);
        std::memcpy(dst, src, kHeadEnd);
        std::memcpy(dst + kMiddleFrom, src + kMiddleFrom, kMiddleEnd - kMiddleFrom);
        std::memcpy(dst + kAnimalActionFrom, src + kAnimalActionFrom, kAnimalActionEnd - kAnimalActionFrom);
        std::memcpy(dst + kSceneFrom, src + kSceneFrom, kSceneEnd - kSceneFrom);
        return true;
    }
    return CopyFixedPart<0, kHeadEnd>(copy, input) &&
           CopyFixedPart<kMiddleFrom, kMiddleEnd - kMiddleFrom>(copy, input) &&
           CopyFixedPart<kAnimalActionFrom, kAnimalActionEnd - kAnimalActionFrom>(copy, input) &&
           CopyFixedPart<kSceneFrom, kSceneEnd - kSceneFrom>(copy, input);
}

size_t Entries(int32_t count, int32_t capacity) {
    return static_cast<size_t>(count < 0 ? 0 : (count > capacity ? capacity : count));
}

}  // namespace

AlgoInput* Kyvora::TakeInputCopy(const AlgoInput& input) {
    if (mInputCopy == nullptr) {
        mInputCopy.reset(new (std::nothrow) AlgoInput());
        if (mInputCopy == nullptr) {
            KY_LOG_FN(ANDROID_LOG_ERROR, "IntegrateInfo", 120, "allocate input copy failed.");
            return nullptr;
        }
    }
    AlgoInput* const copy = mInputCopy.get();
    // The host's record and ours lie apart (the common case): every piece
    // by a plain copy, with no test of its own. With the platform's
    // library, every piece through it.
#if defined(KYVORA_HAVE_SECUREC)
    const bool apart = false;
#else
    const bool apart = Apart(copy, sizeof(AlgoInput), &input, sizeof(AlgoInput));
#endif
    // Counts and flags first; from here on they are read from the copy only,
    // so the entries taken are those the assessment reads even when the host
    // changes its record meanwhile.
    if (!CopyFixedParts(copy, input, apart)) return nullptr;
    // The entries the assessment reads, counts clamped as it clamps them.
    // With isSport the result takes all ten person action entries. An animal
    // action list is checked by its first entry's class count before its
    // count, then read up to a count of 1 to 10.
    const size_t persons = Entries(copy->object.personCnt, KY_MAX_PERSON) * sizeof(KyPerson);
    const size_t animals = Entries(copy->object.animalCnt, KY_MAX_ANIMAL) * sizeof(KyAnimal);
    const size_t others = Entries(copy->object.otherCnt, KY_MAX_OTHER) * sizeof(KyOtherObject);
    const size_t actions = (copy->action.isSport != 0) ? sizeof(copy->action.entry) : 0;
    const int32_t animalActionCnt = copy->animalAction.count;
    const size_t animalActions =
        (copy->animalAction.isAnimalSport == 0)
            ? 0
            : Entries(animalActionCnt >= 1 ? animalActionCnt : 1, KY_MAX_ANIMAL_ACTION) * sizeof(KyAnimalAction);
    const uint32_t sceneCnt = copy->scene.cnt;
    const size_t scenes = (sceneCnt > KY_MAX_SCENE ? KY_MAX_SCENE : sceneCnt) * sizeof(KySceneEntry);
    const size_t used = kFixedBytes + persons + animals + others + actions + animalActions + scenes;
    bool copied = false;
    if (used >= mWholeCopyBytes) {
        // Most of the record: the rest of it, in four pieces (as fast as one
        // copy of the whole record).
        copied = CopyPiece(copy, input, kHeadEnd, kMiddleFrom - kHeadEnd, apart) &&
                 CopyPiece(copy, input, kMiddleEnd, kAnimalActionFrom - kMiddleEnd, apart) &&
                 CopyPiece(copy, input, kAnimalActionEnd, kSceneFrom - kAnimalActionEnd, apart) &&
                 CopyPiece(copy, input, kSceneEnd, sizeof(AlgoInput) - kSceneEnd, apart);
    } else {
        copied = CopyPiece(copy, input, offsetof(AlgoInput, object.person), persons, apart) &&
                 CopyPiece(copy, input, offsetof(AlgoInput, object.animal), animals, apart) &&
                 CopyPiece(copy, input, offsetof(AlgoInput, object.other), others, apart) &&
                 CopyPiece(copy, input, offsetof(AlgoInput, action.entry), actions, apart) &&
                 CopyPiece(copy, input, offsetof(AlgoInput, animalAction.entry), animalActions, apart) &&
                 CopyPiece(copy, input, offsetof(AlgoInput, scene.entry), scenes, apart);
    }
    if (!copied) return nullptr;
    if (copy->isFrontCamera != 0) {
        // In 64 bits, so no host angle can overflow; equal to the 32-bit
        // remainder for every angle where that is defined.
        const int64_t angle = copy->angle;
        copy->angle = static_cast<int32_t>((angle + 180) % 360);
    }
    return copy;
}

void Kyvora::CopyFrameFacts(const AlgoInput& copy, ::IntegrateInfo* info) const {
    info->isFrontCamera = copy.isFrontCamera;
    info->width = copy.width;
    info->height = copy.height;
    info->exposureTime = copy.exposureTime;
    info->luxIndex = TruncToInt32(copy.luxIndex);
    info->hostValue64 = copy.hostValue64;
    info->currentFrameTime = copy.currentFrameTime;
    info->frameTimeMs = copy.frameTimeMs;
    info->hostValue32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(copy.hostValue32)));
    std::memcpy(info->hostWord, copy.hostWord, sizeof(info->hostWord));
    info->isGyroMove = copy.isGyroMove;
    info->clarity = copy.clarity;
    const float symmetryScore = copy.symmetryScore;
    info->symmetryScore = symmetryScore;
    info->isSymmetric = (mSymmetryScoreThd < symmetryScore) ? 1 : 0;
    info->cleared = 0;
}

int32_t Kyvora::IntegrateInfo(const AlgoInput* input, ::IntegrateInfo* integrateInfo) {
    if (input == nullptr || integrateInfo == nullptr) {
        KY_LOGE(114, "input %p or integrateInfo %p is null!", static_cast<const void*>(input),
                static_cast<void*>(integrateInfo));
        return kNullArg;
    }
    AlgoInput* const copy = TakeInputCopy(*input);
    if (copy == nullptr) return kFailed;

    CopyFrameFacts(*copy, integrateInfo);
    uint8_t* const thumbnail = copy->thumbnail;

    if (DumpOn() && integrateInfo->dumpImage == nullptr) {
        const int32_t width = integrateInfo->width;
        const int32_t height = integrateInfo->height;
        // No buffer for an empty or negative size, nor without an image to copy.
        if (width > 0 && height > 0 && thumbnail != nullptr) {
            const int64_t size = static_cast<int64_t>(height) * static_cast<int64_t>(width);
            uint8_t* dump = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
            integrateInfo->dumpImage = dump;
            if (dump != nullptr) {
                const errno_t err = memcpy_s(dump, static_cast<size_t>(size), thumbnail, static_cast<size_t>(size));
                if (err != EOK) {
                    KY_LOGE(160, "memcpy_s failed, err = %d.", err);
                    return kFailed;
                }
            }
        }
    }

    // The hash is refused before anything else is judged; it is computed
    // after the assessment, which then finds the input copy and its own
    // records still in the first-level cache rather than pushed out by the
    // pass over the plane. Neither reads what the other writes, the hash
    // writes no line once the plane is accepted, and a frame the assessment
    // fails still carries its hash, as before.
    int32_t hash[AverageHash::kCells];
    if (!HashAccepted(thumbnail, hash, copy->width, copy->height)) {
        KY_LOGE(168, "AHash12x12 verfied failed");
        return kFailed;
    }
    const int32_t assessed = mFrameInfoAssessment.IntegrateInfoAssessment(*copy, *integrateInfo);

    if (!AverageHash::Compute(thumbnail, copy->width, copy->height, hash)) {
        KY_LOGE(168, "AHash12x12 verfied failed");
        return kFailed;
    }
    // The common case inline (the host's record and the local hash lie apart).
    const errno_t hashErr = TryPlainCopy(HashBytes(integrateInfo), kHashBytes, hash, kHashBytes)
                                ? EOK
                                : memcpy_s(HashBytes(integrateInfo), kHashBytes, hash, kHashBytes);
    if (hashErr != EOK) {
        KY_LOGE(170, "memcpy_s failed, err = %d.", hashErr);
        return kFailed;
    }

    if (assessed != kOk) {
        KY_LOGE(175, "Assess object integrate info error: %d.", assessed);
        return kFailed;
    }

    if (PrintLogOn()) LogIntegrateInfo(*integrateInfo);
    return kOk;
}

void Kyvora::LogIntegrateInfo(const ::IntegrateInfo& r) {
    const float mass0 = r.stdMultiPersonMass[0];
    const float mass1 = r.stdMultiPersonMass[1];
    KY_LOG_FN(ANDROID_LOG_DEBUG, "IntegrateInfo", 228,
              "Kyvora integrateInfo:\t[isSport: %d]\t[isAnimalSport: %d]\t[isActionPersonLegal: %d]"
              "\t[isStaticPersonLegal: %d]\t[isGPForParentChildLegal: %d]\t[isGPForAnimalLegal: %d]"
              "\t[isActionAnimalLegal: %d]\t[isStaticAnimalLegal: %d]\t[currentFrameTime: %ld]"
              "\t[exposureTime: %d]\t[luxIndex: %d]\t[symmetryScore: %f]\t[clarity: %f]\t[isGyroMove: %d]"
              "\t[personCnt: %d %d %d %d %d]\t[faceScore: %f]\t{faceClarity: %f}\t{faceCloseness: %f}"
              "\t[compDis: %f %f %f %f %f {%f %f}]\t[actionPersonCnt: %d]\t[actionCls: %d]\t[actionScore: %f]"
              "\t[actionFaceScore: %f]\t[mainObjectCnt: %d]\t[actionAnimalCnt: %d]\t[actionAnimalScore: %f]"
              "\t[autoCls: %d]\t[assistCls: %d]\t[isTypicalScene: %d]",
              r.isSport, r.isAnimalSport, r.isActionPersonLegal, r.isStaticPersonLegal, r.isGPForParentChildLegal,
              r.isGPForAnimalLegal, r.isActionAnimalLegal, r.isStaticAnimalLegal,
              static_cast<long>(r.currentFrameTime), r.exposureTime, r.luxIndex, r.symmetryScore, r.clarity,
              r.isGyroMove, r.personCnt, r.mainPersonCnt, r.validPersonCnt, r.validNoMainCnt, r.noValidNoMainCnt,
              r.faceScore, r.faceClarity, r.faceCloseness, r.interestPointsDis, r.centerDis, r.thirdLinesDis,
              r.diagonalLinesDis, r.objectPosCloseness, mass0, mass1, r.actionPersonCnt, r.actionCls,
              r.actionScore, r.actionFaceScore, r.mainObjectCnt, r.actionAnimalCnt, r.actionAnimalScore,
              r.autoCls, r.assistCls, r.isTypicalScene);
}

// Below 20 pixels a side the cells of that side would be empty, so such
// sizes are refused like those below 12.
bool Kyvora::HashAccepted(const uint8_t* src, const int32_t* hash, int32_t width, int32_t height) {
    if (src != nullptr && hash != nullptr && AverageHash::IsUsable(width, height)) return true;
    KY_LOG_FN(ANDROID_LOG_ERROR, "AHash12x12", 535, "error: param src %p, width %d, height %d.",
              static_cast<const void*>(src), width, height);
    return false;
}

int32_t Kyvora::AHash12x12(const uint8_t* src, int32_t width, int32_t height, int32_t* hash) {
    if (!HashAccepted(src, hash, width, height)) return -1;
    return AverageHash::Compute(src, width, height, hash) ? 0 : -1;
}

int32_t Kyvora::Similar(const ::IntegrateInfo* a, const ::IntegrateInfo* b, uint8_t* isSimilar, int32_t* distance,
                        bool useTimeInterval, bool relaxThreshold) {
    if (a == nullptr || b == nullptr || isSimilar == nullptr || distance == nullptr) {
        KY_LOGE(598, "integrateInfoA %p or integrateInfoB %p is null!\n", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return kNullArg;
    }
    *isSimilar = (mCameraSceneMode == KY_SCENE_MODE_DEFAULT)
                     ? SimilarSceneMode72(*a, *b, distance)
                     : SimilarGeneral(*a, *b, distance, useTimeInterval, relaxThreshold);
    return kOk;
}

int32_t Kyvora::HashDistanceOf(const ::IntegrateInfo& a, const ::IntegrateInfo& b) {
    return HashDistance::DistanceOfBytes(HashBytes(&a), HashBytes(&b));
}

uint8_t Kyvora::SimilarSceneMode72(const ::IntegrateInfo& a, const ::IntegrateInfo& b, int32_t* distance) const {
    // Flags count as set when non-zero.
    const bool sportA = a.isSport != 0;
    const bool sportB = b.isSport != 0;
    const bool animalSportA = a.isAnimalSport != 0;
    const bool animalSportB = b.isAnimalSport != 0;
    if (sportA != sportB) {
        KY_LOGD_FN("Similar", 610, "Similar: A or B is not Sport, are not similar.");
        return 0;
    }
    if (animalSportA != animalSportB) {
        KY_LOGD_FN("Similar", 615, "Similar: A or B is not Animal Sport, are not similar.");
        return 0;
    }
    if (sportA || animalSportA) {
        if (sportA && a.actionCls != b.actionCls) {
            KY_LOGD_FN("Similar", 622, "Similar A and B have different types of sport, are not similar.");
            return 0;
        }
        // Nanoseconds to milliseconds.
        const uint64_t interval = AbsDiff(a.currentFrameTime, b.currentFrameTime) / 1000000u;
        if (Below(interval, mSimTimeMin)) {
            KY_LOGD_FN("Similar", sportA ? 630 : 644, "Similar timeInterval %ld < mSimTimeMin, A and B are similar.",
                       static_cast<long>(interval));
            return 1;
        }
        return 0;
    }
    const int32_t mainPersonCntA = a.mainPersonCnt;
    const int32_t mainPersonCntB = b.mainPersonCnt;
    const int32_t faceA = a.mainFaceID;
    const int32_t faceB = b.mainFaceID;
    const int32_t personA = a.mainPersonID;
    const int32_t personB = b.mainPersonID;
    if (mainPersonCntA != 0 && mainPersonCntB != 0 && (faceA == faceB || personA == personB)) {
        KY_LOGD_FN("Similar", 661,
                   "Similar mainFaceID or mianPersonID, A and B are similar. mainfaceID :A= %d B= %d, mainPersonID "
                   ":A= %d B= %d",
                   faceA, faceB, personA, personB);
        return 1;
    }
    const int32_t d = HashDistanceOf(a, b);
    *distance = d;
    const float score = (144.0f - static_cast<float>(d)) / 144.0f;
    KY_LOGD_FN("Similar", 670, "Similar score between A and B is %f.", score);
    return (score > mSimilarThd) ? 1 : 0;
}

uint8_t Kyvora::SimilarGeneral(const ::IntegrateInfo& a, const ::IntegrateInfo& b, int32_t* distance,
                               bool useTimeInterval, bool relaxThreshold) const {
    const uint64_t gap = AbsDiff(b.frameTimeMs, a.frameTimeMs);
    if (useTimeInterval) {
        if (Below(gap, mSimTimeMin)) return 1;
        if (Above(gap, mSimTimeMax)) return 0;
    }
    if (a.isSport != 0 || b.isSport != 0) {
        KY_LOGD_FN("Similar", 697, "Similar: A or B is not Sport, are not similar.");
        return 0;
    }
    if (a.isAnimalSport != 0 || b.isAnimalSport != 0) {
        KY_LOGD_FN("Similar", 702, "Similar: A or B is not Animal Sport, are not similar.");
        return 0;
    }
    const int32_t sceneCls = a.sceneCls;
    if (sceneCls != b.sceneCls) return 0;
    const int32_t d = HashDistanceOf(a, b);
    *distance = d;
    if (!useTimeInterval) {
        KY_LOGD_FN("Similar", 715, "shot similarity distance %d, currentFrameTime A %ld B %ld, sceneCls A %d B %d.", d,
                   static_cast<long>(a.currentFrameTime), static_cast<long>(b.currentFrameTime), sceneCls, sceneCls);
    }
    // In 64 bits, so no configured threshold can overflow.
    int64_t t = mHammingDisThd;
    if (sceneCls < kSceneCasual || sceneCls > kSceneLittleSad) t += mHammingDisThdAdd;
    if (relaxThreshold) t += mDelSimThdAdd;
    return (d < t) ? 1 : 0;
}

}  // namespace kyvora
