#define KY_LOG_TAG "FrameCompositionAlgo"
#include "composition/FrameComposition.h"
#include "composition/TruncationPoints.h"
#include "support/Log.h"
#include "support/Tolerance.h"

namespace kyvora {

using cmp::AtMost;
using cmp::Reaches;

using trunc::ChoosePoints;
using trunc::ClosestEdge;
using trunc::Confident;
using trunc::Missing;
using trunc::PointChoice;

// Side 0 (left/top) fails when the box comes closer than the margin to the
// left or top border; side 1 likewise for the right or bottom border.
static bool SideFailsMargin(int32_t side, const KyBox& box, float mX, float mY, int32_t W, int32_t H) {
    if (side == 0) return mX > static_cast<float>(box.x1) || mY > static_cast<float>(box.y1);
    return mX > static_cast<float>(static_cast<int64_t>(W) - box.x2) ||
           mY > static_cast<float>(static_cast<int64_t>(H) - box.y2);
}

int32_t FrameComposition::TruncationTypeForPerson(ObjectInfo* persons, int32_t count, int32_t width, int32_t height) {
    mFrameWidth = width;
    mFrameHeight = height;
    if (persons == nullptr) return kOk;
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
