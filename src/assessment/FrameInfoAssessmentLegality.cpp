// The six scene legality checks. Each runs its rules in a fixed order; the
// first failing rule makes the frame illegal for that scene and writes its
// own trace line, otherwise the check writes its "suitable" line.
#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include <algorithm>
#include <cmath>

#include "assessment/ActionAnimalRules.h"
#include "assessment/ActionPersonRules.h"
#include "assessment/ClassScore.h"
#include "assessment/FrameInfoAssessment.h"
#include "support/Log.h"
#include "support/Tolerance.h"

namespace kyvora {

namespace {

constexpr int32_t kMaxMainPersons = 10;
constexpr int32_t kMaxMainFaces = 10;
constexpr int32_t kMaxValidNoMain = 10;

// Counts handed in by the driver never exceed the record arrays; clamp anyway.
inline int32_t Clamp(int32_t n, int32_t cap) { return std::max(0, std::min(n, cap)); }

// [lo, hi] region of a frame side of length len with margin divisor div:
// [len / div, len - len / div], in float32.
struct Range {
    float lo;
    float hi;
    bool Contains(float v) const { return v >= lo && v <= hi; }
};
inline Range Region(int32_t len, float div) {
    const float f = static_cast<float>(len);
    return Range{f / div, f - f / div};
}

// The box keeps the crop margins: x1 >= lo, x2 <= hi horizontally, likewise vertically.
inline bool BoxInside(const KyBox& b, const Range& rx, const Range& ry) {
    return static_cast<float>(b.x1) >= rx.lo && static_cast<float>(b.x2) <= rx.hi &&
           static_cast<float>(b.y1) >= ry.lo && static_cast<float>(b.y2) <= ry.hi;
}

// Centre of a box in float32.
inline void BoxCenter(const KyBox& b, float* x, float* y) {
    *x = (static_cast<float>(b.x1) + static_cast<float>(b.x2)) / 2.0f;
    *y = (static_cast<float>(b.y1) + static_cast<float>(b.y2)) / 2.0f;
}

// Shared rules of the person checks. Each returns true when the rule holds
// and otherwise writes its line under the calling check's name.
struct Rules {
    const FrameInfoAssessment& a;
    const char* fn;

    bool Eyes(int32_t fm, int32_t fz, int line) const {
        // Every face looked at, without a stop at the first closed one (a
        // branch a face): the answer is the same, the loop shorter. The least
        // of 1 and the open-eye bytes is 0 exactly when one of them is.
        uint32_t least = 1;
        for (const FaceInfo* f = a.validNoMainFaces; f != a.validNoMainFaces + fz; ++f) {
            least = f->isOpenEye < least ? f->isOpenEye : least;
        }
        for (const FaceInfo* f = a.mainFaces; f != a.mainFaces + fm; ++f) {
            least = f->isOpenEye < least ? f->isOpenEye : least;
        }
        const bool open = least != 0;
        if (!open) KY_LOGD_FN(fn, line, "VaildPerson One or More People Close Their Eyes, illegal.");
        return open;
    }

    bool Decorous(int32_t fm, int line) const {
        for (int32_t i = 0; i < fm; ++i) {
            if (a.mainFaces[i].hasFace != 0 && a.mainFaces[i].isDecorous == 0) {
                KY_LOGD_FN(fn, line, "Face Pose For Main Person is not all Decorous, illegal.");
                return false;
            }
        }
        return true;
    }

    bool Corners(int32_t l, int lineCloseup, int lineBust) const {
        const Range rx = Region(a.mFrameWidth, a.mParams.centerMarginCheckeredNumW);
        const Range ry = Region(a.mFrameHeight, a.mParams.centerMarginCheckeredNumH);
        for (int32_t i = 0; i < l; ++i) {
            const ObjectInfo& p = a.mainPersons[i];
            if (p.portraitType == kPortraitHead) {
                if (!rx.Contains(p.bodyKPoints[KY_NECK_POINT].x) || !ry.Contains(p.bodyKPoints[KY_NECK_POINT].y)) {
                    KY_LOGD_FN(fn, lineCloseup,
                               "MainPerson Only One, Type FACIAL_CLOSEUP, too Close to Four Corners, illegal.");
                    return false;
                }
            } else if (p.portraitType == kPortraitUpper) {
                if (!rx.Contains(p.massPoint[0]) || !ry.Contains(p.massPoint[1])) {
                    KY_LOGD_FN(fn, lineBust,
                               "MainPerson Only One, Type BUST_PORTRAIT, too Close to Four Corners, illegal.");
                    return false;
                }
            }
        }
        return true;
    }

    // A0, the reference of the two area rules, is the largest main person's body area.
    bool BackEffects(int32_t l, int line) const {
        const float a0 = a.mainPersons[0].bodyArea;
        for (int32_t i = 0; i < l; ++i) {
            const ObjectInfo& p = a.mainPersons[i];
            if (p.hasFace == 0 && p.bodyArea / a0 > a.mParams.backAreaRatio) {
                KY_LOGD_FN(fn, line, "MainPerson Existence of Back Effects Frame, illegal.");
                return false;
            }
        }
        return true;
    }

    bool Bystanders(int32_t z, int line) const {
        const float a0 = a.mainPersons[0].bodyArea;
        for (int32_t i = 0; i < z; ++i) {
            if (a.validNoMainPersons[i].bodyArea / a0 > a.mParams.backAreaRatio) {
                KY_LOGD_FN(fn, line, "VaildNoMainPerson Existence Effects Frame, illegal.");
                return false;
            }
        }
        return true;
    }

    bool HeadTruncation(int32_t l, int line) const {
        for (int32_t i = 0; i < l; ++i) {
            if (a.mainPersons[i].truncationType[kTruncHead] != 0) {
                KY_LOGD_FN(fn, line, "MainPerson One or More People have HeadTruncation, illegal.");
                return false;
            }
        }
        return true;
    }

    bool BystanderFaces(int32_t fz, int lineCenter, int lineBox) const {
        if (fz <= 0) return true;  // no face to place: the regions are not needed
        const Range cx = Region(a.mFrameWidth, a.mParams.centerMarginIllegalW);
        const Range cy = Region(a.mFrameHeight, a.mParams.centerMarginIllegalH);
        const Range bx = Region(a.mFrameWidth, a.mParams.cropMarginIllegalW);
        const Range by = Region(a.mFrameHeight, a.mParams.cropMarginIllegalH);
        for (int32_t i = 0; i < fz; ++i) {
            const FaceInfo& f = a.validNoMainFaces[i];
            if (!cx.Contains(f.faceCenter[0]) || !cy.Contains(f.faceCenter[1])) {
                KY_LOGD_FN(fn, lineCenter, "VaildNoMainPerson Center of FaceBBox is Close to Edge , illegal.");
                return false;
            }
            if (!BoxInside(f.faceBox, bx, by)) {
                KY_LOGD_FN(fn, lineBox, "VaildNoMainPerson FaceBBox is Close to Edge , illegal.");
                return false;
            }
        }
        return true;
    }

    bool BiggestAnimalFace(int line) const {
        const ObjectInfo& m = a.mainAnimals[0];
        if (m.hasFace != 0 && m.isFaceDecorous == 0) {
            KY_LOGD_FN(fn, line, "Biggest Face for Animal is not Decorous, illegal.");
            return false;
        }
        return true;
    }
};

// Lines of the upper-body action types (SPLASH, THROW, TABLETENNIS,
// BADMINTON, STRETCH), written under the person-action check's name.
void LogUpperBodyPortrait(int32_t c, double conf) {
    const char* fn = "IsActionPersonLegal";
    switch (c) {
        case KY_ACTION_SPLASH:
            KY_LOGD_FN(fn, 1247, "ActionType SPLASH, actionConf: %f, non-upper-body portraits exist, Illegal.", conf);
            break;
        case KY_ACTION_THROW:
            KY_LOGD_FN(fn, 1265, "ActionType THROW, actionConf: %f, non-upper-body portraits exist, Illegal.", conf);
            break;
        case KY_ACTION_TABLETENNIS:
            KY_LOGD_FN(fn, 1301, "ActionType TABLETENNIS, actionConf: %f, non-upper-body portraits exist, Illegal.",
                       conf);
            break;
        case KY_ACTION_BADMINTON:
            KY_LOGD_FN(fn, 1319, "ActionType BADMINTON, actionConf: %f, non-upper-body portraits exist, Illegal.",
                       conf);
            break;
        default:
            KY_LOGD_FN(fn, 1359, "ActionType STRETCH, actionConf: %f, non-upper-body portraits exist, Illegal.", conf);
            break;
    }
}

void LogUpperBodyTruncation(int32_t c, double conf) {
    const char* fn = "IsActionPersonLegal";
    switch (c) {
        case KY_ACTION_SPLASH:
            KY_LOGD_FN(fn, 1253, "ActionType SPLASH, actionConf: %f, Unacceptable amputation of limbs, Illegal.", conf);
            break;
        case KY_ACTION_THROW:
            KY_LOGD_FN(fn, 1271, "ActionType THROW, actionConf: %f, Unacceptable amputation of limbs, Illegal.", conf);
            break;
        case KY_ACTION_TABLETENNIS:
            KY_LOGD_FN(fn, 1307, "ActionType TABLETENNIS, actionConf: %f, Unacceptable amputation of limbs, Illegal.",
                       conf);
            break;
        case KY_ACTION_BADMINTON:
            KY_LOGD_FN(fn, 1325, "ActionType BADMINTON, actionConf: %f, Unacceptable amputation of limbs, Illegal.",
                       conf);
            break;
        default:
            KY_LOGD_FN(fn, 1365, "ActionType STRETCH, actionConf: %f, Unacceptable amputation of limbs, Illegal.",
                       conf);
            break;
    }
}

}  // namespace

bool FrameInfoAssessment::IsStaticPersonLegal(int32_t l, int32_t z, int32_t fm, int32_t fz) {
    if (l < 1 || fm < 1) {
        KY_LOGD(1103, "mainPersonNum or mainPersonFaceNum < 1, illegal.");
        return false;
    }
    if (l > mParams.mainPersonNumMax) {
        KY_LOGD(1108, "Main person count is %d, too few or too much person.", l);
        return false;
    }
    l = Clamp(l, kMaxMainPersons);
    fm = Clamp(fm, kMaxMainFaces);
    z = Clamp(z, kMaxValidNoMain);
    fz = Clamp(fz, kMaxValidNoMain);
    const Rules r{*this, __func__};
    if (!r.Eyes(fm, fz, 1115)) return false;
    if (l == 1 && mainFaces[0].smileScore < mParams.smileConf) {
        KY_LOGD(1120, "MainPerson Only One, No Smiley Face, illegal.");
        return false;
    }
    if (!r.Corners(l, 1131, 1141)) return false;
    if (!r.BackEffects(l, 1152)) return false;
    if (!r.Bystanders(z, 1160)) return false;
    if (!r.HeadTruncation(l, 1167)) return false;
    if (!r.BystanderFaces(fz, 1178, 1187)) return false;
    if (!r.Decorous(fm, 1195)) return false;
    KY_LOGD(1199, "Current Frame Scene is suitable for Static Person, legal.");
    return true;
}

namespace {

// The person-action check once some action person breaks a rule of its
// own: legal when none of those breaks the rule of a class it reached, with
// the debug lines on the walk for the line of the first broken one. Out of
// line, so that the check's common path (every person keeps every rule)
// needs none of its registers.
__attribute__((noinline)) bool ActionPersonVerdict(const FrameInfoAssessment& a, int32_t cnt) {
    const char* fn = "IsActionPersonLegal";
    // Confidences come from the copy taken while the host's lists were valid.
    const int32_t lastCls = std::min(std::min(a.mParams.actionClsNum - 1, static_cast<int32_t>(KY_ACTION_STRETCH)),
                                     static_cast<int32_t>(FrameInfoAssessment::kActionConfKept - 1));
    static_assert(FrameInfoAssessment::kActionConfKept == 9 && KY_ACTION_STRETCH == 8,
                  "the kept row holds classes 0..8");
    // Legal when no person breaks the rule of a class 1..lastCls it reached
    // (the reached classes found four at a time); a person that keeps every
    // rule needs no look at its confidences.
    uint32_t broken = 0;
    for (int32_t i = 0; i < cnt; ++i) {
        if (KeepsEveryActionRule(a.actionPersons[i])) continue;
        broken |= ReachedClasses(a.actionPersonConf[i], a.actionConfThd.conf, lastCls) &
                  BrokenActionRules(a.actionPersons[i]);
    }
    if (broken == 0) {
        KY_LOGD_FN(fn, 1371, "Current Frame Scene is suitable for HumanAction, legal.");
        return true;
    }
    // A rule is broken, so the frame is illegal; the walk below only finds
    // the line of the first broken one, each person's reached classes in
    // class order.
    if (!PrintLogOn()) return false;
    for (int32_t i = 0; i < cnt; ++i) {
        const ObjectInfo& p = a.actionPersons[i];
        const uint8_t* t = p.truncationType;
        const bool anyTrunc = t[kTruncHead] || t[kTruncAnkle] || t[kTruncKnee] || t[kTruncElbow] || t[kTruncWrist];
        const bool upperTrunc = t[kTruncHead] || t[kTruncElbow] || t[kTruncWrist];
        for (uint32_t reached = ReachedClasses(a.actionPersonConf[i], a.actionConfThd.conf, lastCls); reached != 0;
             reached &= reached - 1u) {
            const int32_t c = __builtin_ctz(reached);
            const float conf = a.actionPersonConf[i][c];
            const double dc = static_cast<double>(conf);
            switch (c) {
                case KY_ACTION_JUMP:
                case KY_ACTION_RUN: {
                    const bool jump = c == KY_ACTION_JUMP;
                    if (p.portraitType != kPortraitFull) {
                        if (jump) {
                            KY_LOGD_FN(fn, 1228,
                                       "ActionType JUMP, actionConf: %f, non-full-body portraits exist, Illegal.", dc);
                        } else {
                            KY_LOGD_FN(fn, 1281,
                                       "ActionType RUN, actionConf: %f, non-full-body portraits exist, Illegal.", dc);
                        }
                        return false;
                    }
                    if (anyTrunc) {
                        if (jump) {
                            KY_LOGD_FN(fn, 1236,
                                       "ActionType JUMP, actionConf: %f, Unacceptable amputation of limbs, Illegal.",
                                       dc);
                        } else {
                            KY_LOGD_FN(fn, 1289,
                                       "ActionType RUN, actionConf: %f, Unacceptable amputation of limbs, Illegal.",
                                       dc);
                        }
                        return false;
                    }
                    break;
                }
                case KY_ACTION_SPLASH:
                case KY_ACTION_THROW:
                case KY_ACTION_TABLETENNIS:
                case KY_ACTION_BADMINTON:
                case KY_ACTION_STRETCH:
                    if (p.portraitType != kPortraitHalf && p.portraitType != kPortraitFull) {
                        LogUpperBodyPortrait(c, dc);
                        return false;
                    }
                    if (upperTrunc) {
                        LogUpperBodyTruncation(c, dc);
                        return false;
                    }
                    break;
                case KY_ACTION_TURNAROUND:
                    if (p.portraitType == kPortraitNoHead || p.portraitType == kPortraitFewPoints ||
                        p.portraitType == kPortraitNoPoints) {
                        KY_LOGD_FN(fn, 1337, "ActionType TURNAROUND, actionConf: %f, body portraits error, Illegal.",
                                   dc);
                        return false;
                    }
                    if (p.hasFace == 0 || p.isOpenEye == 0) {
                        KY_LOGD_FN(fn, 1341,
                                   "ActionType TURNAROUND, actionConf: %f, No Face Exist or Close Eyes, Illegal.", dc);
                        return false;
                    }
                    if (t[kTruncHead] != 0) {
                        KY_LOGD_FN(fn, 1346,
                                   "ActionType TURNAROUND, actionConf: %f, Unacceptable amputation of limbs, Illegal.",
                                   dc);
                        return false;
                    }
                    break;
                default: break;
            }
        }
    }
    KY_LOGD_FN(fn, 1371, "Current Frame Scene is suitable for HumanAction, legal.");
    return true;
}

}  // namespace

bool FrameInfoAssessment::IsActionPersonLegal(const IntegrateInfo* info) {
    if (info == nullptr) return false;
    if (info->isSport == 0) {
        KY_LOGD(1212, "IsSport is false, no Action Exist, Illegal.");
        return false;
    }
    if (info->actionCls == KY_ACTION_NONE) {
        KY_LOGW(1216, "ActionType Scene No Action Type can be Choose, Illegal.");
        return false;
    }
    // Confidences come from the copy taken while the host's lists were valid.
    const int32_t cnt = Clamp(info->actionPersonCnt, KY_MAX_ACTION);
    // Legal when no person breaks a rule of its own, found without a branch
    // a person; most frames' persons keep every rule.
    if (!SomeActionRuleOff(actionPersons, cnt)) {
        KY_LOGD(1371, "Current Frame Scene is suitable for HumanAction, legal.");
        return true;
    }
    return ActionPersonVerdict(*this, cnt);
}

bool FrameInfoAssessment::IsGPForParentChildLegal(int32_t l, int32_t fm, int32_t z, int32_t fz) {
    if (l < 2 || fm < 2) {
        KY_LOGD(1385, "mainPersonNum or mainPersonFaceNum <= 1, not belongs GP, illegal.");
        return false;
    }
    if (l > mParams.mainPersonNumMaxGP) {
        KY_LOGD(1389, "Main person count is %d, too few or too much person.", l);
        return false;
    }
    l = Clamp(l, kMaxMainPersons);
    fm = Clamp(fm, kMaxMainFaces);
    z = Clamp(z, kMaxValidNoMain);
    fz = Clamp(fz, kMaxValidNoMain);
    bool child = false;
    for (int32_t i = 0; i < fm && !child; ++i) child = mainFaces[i].isChild != 0;
    if (!child) {
        KY_LOGD(1399, "No Child in Frame, illegal.");
        return false;
    }
    const Rules r{*this, __func__};
    if (!r.Eyes(fm, fz, 1406)) return false;
    if (!r.Decorous(fm, 1413)) return false;
    if (!r.Corners(l, 1426, 1436)) return false;
    if (!r.BackEffects(l, 1448)) return false;
    if (!r.Bystanders(z, 1456)) return false;
    if (!r.HeadTruncation(l, 1464)) return false;
    if (!r.BystanderFaces(fz, 1476, 1485)) return false;
    KY_LOGD(1491, "Current Frame Scene is suitable for Parent-Child Croup-Photo, legal.");
    return true;
}

bool FrameInfoAssessment::IsGPForAnimalLegal(int32_t l, int32_t j, int32_t fm, int32_t z, int32_t fz) {
    if (l == 0 || j == 0) {
        KY_LOGD(1508, "mainPersonNum and mainAnimalNum is ZERO, illegal.");
        return false;
    }
    if (fm == 0) {
        KY_LOGD(1512, "mainPersonFaceNum is Zero, illegal.");
        return false;
    }
    l = Clamp(l, kMaxMainPersons);
    fm = Clamp(fm, kMaxMainFaces);
    z = Clamp(z, kMaxValidNoMain);
    fz = Clamp(fz, kMaxValidNoMain);
    const Rules r{*this, __func__};
    if (!r.Eyes(fm, fz, 1518)) return false;
    if (!r.BiggestAnimalFace(1523)) return false;
    bool decorous = false;
    for (int32_t i = 0; i < fm && !decorous; ++i) decorous = mainFaces[i].hasFace != 0 && mainFaces[i].isDecorous != 0;
    if (!decorous) {
        KY_LOGD(1534, "All Face Pose for Mian person is not Decorous, illegal.");
        return false;
    }
    if (!r.Bystanders(z, 1543)) return false;
    if (!r.BystanderFaces(fz, 1554, 1563)) return false;
    KY_LOGD(1588, "Current Frame Scene is suitable for Human-Animal Croup-Photo, legal.");
    return true;
}

bool FrameInfoAssessment::IsStaticAnimalLegal(int32_t l, int32_t j, int32_t z) {
    if (j == 0 || l != 0 || z != 0) {
        KY_LOGD(1651, "MainAnimalNum is ZERO or mainPersonNum(vaildNoMainPersonNum) is not ZERO, illegal.");
        return false;
    }
    const Rules r{*this, __func__};
    if (!r.BiggestAnimalFace(1656)) return false;
    KY_LOGD(1679, "Current Frame Scene is suitable for Static Animal, legal.");
    return true;
}

bool FrameInfoAssessment::IsActionAnimalLegal(const IntegrateInfo* info) {
    if (info == nullptr) return false;
    if (info->isAnimalSport == 0) {
        KY_LOGD(1596, "IsAnimalSport is false, no Animal Action Exist, Illegal.");
        return false;
    }
    const Range cx = Region(mFrameWidth, mParams.centerMarginIllegalW);
    const Range cy = Region(mFrameHeight, mParams.centerMarginIllegalH);
    const Range bx = Region(mFrameWidth, mParams.cropMarginIllegalW);
    const Range by = Region(mFrameHeight, mParams.cropMarginIllegalH);
    const int32_t cnt = Clamp(info->actionAnimalCnt, KY_MAX_ANIMAL_ACTION);
    if (ActionAnimalsKeepTheRules(actionAnimals, cnt, ActionAnimalRegions{cx.lo, cy.lo, bx.lo, by.lo, cx.hi, cy.hi,
                                                                          bx.hi, by.hi})) {
        KY_LOGD(1637, "Current Frame Scene is suitable for Animal Action, legal.");
        return true;
    }
    // An animal breaks a rule, so the frame is illegal; the walk below only
    // finds the line of the first broken one, rule by rule.
    if (!PrintLogOn()) return false;
    for (int32_t i = 0; i < cnt; ++i) {
        const ObjectInfo& r = actionAnimals[i];
        if (r.hasFace != 0) {
            const KyBox b = r.faceBox;
            float x = 0.0f;
            float y = 0.0f;
            BoxCenter(b, &x, &y);
            if (!cx.Contains(x) || !cy.Contains(y)) {
                KY_LOGD(1614, "Action Animal Center of FaceBBox is Close to Edge , illegal.");
                return false;
            }
            if (!BoxInside(b, bx, by)) {
                KY_LOGD(1618, "Action Animal FaceBBox is Close to Edge , illegal.");
                return false;
            }
        }
        if (r.hasBody != 0) {
            float x = 0.0f;
            float y = 0.0f;
            BoxCenter(r.bodyBox, &x, &y);
            if (!cx.Contains(x) || !cy.Contains(y)) {
                KY_LOGD(1632, "Action Animal Center of BodyBBox is Close to Edge , illegal.");
                return false;
            }
        }
    }
    KY_LOGD(1637, "Current Frame Scene is suitable for Animal Action, legal.");
    return true;
}

}  // namespace kyvora
