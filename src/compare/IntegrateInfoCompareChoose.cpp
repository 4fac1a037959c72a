// Choose rules: whether one IntegrateInfo record is a keeper, in the default
// capture mode and in the For99 shot and video modes.
#define KY_LOG_TAG "IntegrateInfoCompareAlgo"
#include "compare/IntegrateInfoCompare.h"
#include "records/LabelTables.h"
#include "support/Log.h"

namespace kyvora {

namespace {

// Sets score and class together so that one cannot be left over from an earlier verdict. The
// result must not be null; the entry rules test it before they get here.
void Write(ChooseResult* result, float score, int32_t chooseCls) {
    result->score = score;
    result->chooseCls = chooseCls;
}

// The score of -1 lies below the score > 0 tests in the For99 shot rule, so a rejection survives
// the step there that turns positive scores into 1.
void Reject(ChooseResult* result) { Write(result, -1.0f, KY_CHOOSE_CLS_NONE); }

// Person action classes 1 to 8 have codes of their own; anything else is 6.
int32_t ActionChooseCls(int32_t actionCls) {
    // The sum needs the classes from KY_ACTION_JUMP to KY_ACTION_STRETCH to be consecutive. Class
    // 3 gives 3 + KY_CHOOSE_CLS_ACTION_BASE, while 0 and 9 both fall back to KY_CHOOSE_CLS_ACTION
    // instead of being shifted onto a code outside the action range.
    return (actionCls >= KY_ACTION_JUMP && actionCls <= KY_ACTION_STRETCH) ? actionCls + KY_CHOOSE_CLS_ACTION_BASE
                                                                           : KY_CHOOSE_CLS_ACTION;
}

// The sport test of the entry rules. On failure the frame is rejected with
// the trace line of the calling rule and true is returned.
bool SportTestFails(const ::IntegrateInfo* info, int32_t expoThd, float clarityThd, ChooseResult* result,
                    const char* func, int line) {
    const int32_t expo = info->exposureTime;
    const float clarity = info->clarity;
    const uint8_t gyro = info->isGyroMove;
    // One failed condition is enough. Both limits are inclusive: an exposure equal to expoThd and
    // a clarity equal to clarityThd still pass.
    if (expo > expoThd || clarity < clarityThd || gyro != 0) {
        KY_LOGD_FN(func, line,
                   "Expo time %d us is too long or Clarity %f is too low or isGyroMove %d is too high in sport "
                   "conditions.",
                   expo, static_cast<double>(clarity), static_cast<int>(gyro));
        Reject(result);
        return true;
    }
    return false;
}

// Inclusive range test, so it depends on the general scenes being numbered without other scenes in
// between. The compare rules hold their own copy of it, and the two must stay in step.
bool IsGeneralScene(int32_t sceneCls) { return sceneCls >= kSceneCasual && sceneCls <= kSceneLittleSad; }

}  // namespace

// Fills the members that ChooseInPersonScene and ChooseInAnimalScene read, so an entry rule has to
// call it before either of them. The copies live in the object and are overwritten by the next
// call, which means that two choose calls must not run on one object at the same time. The record
// is read without a null test.
void IntegrateInfoCompare::SelectThresholds(const ::IntegrateInfo* info) {
    if (info->isFrontCamera != 0) {
        staticPersonExpoTimeThd = mParams.staticPersonExpoTimeThdFront;
        staticAnimalExpoTimeThd = mParams.staticAnimalExpoTimeThdFront;
        staticSceneExpoTimeThd = mParams.staticSceneExpoTimeThdFront;
        actionPersonExpoTimeThd = mParams.actionPersonExpoTimeThdFront;
        actionAnimalExpoTimeThd = mParams.actionAnimalExpoTimeThdFront;
        nightExpoTimeThd = mParams.nightExpoTimeThdFront;
        nightLuxIndexThd = mParams.nightLuxIndexThdFront;
        clarityThd = mParams.clarityThdFront;
        faceClarityThd = mParams.faceClarityThdFront;
    } else {
        staticPersonExpoTimeThd = mParams.staticPersonExpoTimeThdBack;
        staticAnimalExpoTimeThd = mParams.staticAnimalExpoTimeThdBack;
        staticSceneExpoTimeThd = mParams.staticSceneExpoTimeThdBack;
        actionPersonExpoTimeThd = mParams.actionPersonExpoTimeThdBack;
        actionAnimalExpoTimeThd = mParams.actionAnimalExpoTimeThdBack;
        nightExpoTimeThd = mParams.nightExpoTimeThdBack;
        nightLuxIndexThd = mParams.nightLuxIndexThdBack;
        clarityThd = mParams.clarityThdBack;
        faceClarityThd = mParams.faceClarityThdBack;
    }
}

// Judges a frame in stages: action of a person, action of an animal, then for still frames an
// environment gate followed by the legality flags in order of precedence. A rejected frame still
// answers kOk, with the verdict in the result; kNullArg is kept for missing arguments.
int32_t IntegrateInfoCompare::ChooseVantleFrame(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(62, "Choose integrateInfo %p or result %p is null.\n", static_cast<const void*>(info),
                static_cast<void*>(result));
        return kNullArg;
    }
    // Has to precede the tests below, which would otherwise run on the thresholds of the previous
    // record, possibly those of the other camera.
    SelectThresholds(info);

    if (info->isSport != 0) {
        if (SportTestFails(info, actionPersonExpoTimeThd, clarityThd, result, __func__, 72)) return kOk;
        // The helper answers something other than kOk just for null pointers, which were ruled out
        // above, so this branch guards against later changes to the helper.
        if (ChooseInPersonScene(info, result) != kOk) {
            KY_LOGE(76, "Choose Frame in Person Scene error.");
            return kNullArg;
        }
        return kOk;
    }
    // Reached when isSport is 0, so a frame with both flags set is judged as a person in action.
    if (info->isAnimalSport != 0) {
        if (SportTestFails(info, actionAnimalExpoTimeThd, clarityThd, result, __func__, 80)) return kOk;
        if (ChooseInAnimalScene(info, result) != kOk) {
            KY_LOGE(84, "Choose Frame in Animal Scene error.");
            return kNullArg;
        }
        return kOk;
    }

    const int32_t mainPersonCnt = info->mainPersonCnt;
    const int32_t mainObjectCnt = info->mainObjectCnt;
    const int32_t expo = info->exposureTime;
    // Exactly one of the first three clauses can apply: main persons are judged by face clarity,
    // otherwise main objects, otherwise the bare scene, by frame clarity. Long exposure fails a
    // clause just when clarity is low too. With limits of 20000 us and 0.5 for a person, 30000 us
    // at face clarity 0.6 passes, 30000 us at 0.4 fails and 10000 us at 0.4 passes. Gyro movement
    // fails the frame by itself, and the night clause needs both of its limits exceeded.
    const bool envFails =
        (mainPersonCnt != 0 && expo > staticPersonExpoTimeThd && info->faceClarity < faceClarityThd) ||
        (mainPersonCnt == 0 && mainObjectCnt != 0 && expo > staticAnimalExpoTimeThd && info->clarity < clarityThd) ||
        (mainPersonCnt == 0 && mainObjectCnt == 0 && expo > staticSceneExpoTimeThd && info->clarity < clarityThd) ||
        info->isGyroMove != 0 || (expo > nightExpoTimeThd && info->luxIndex > nightLuxIndexThd);
    if (envFails) {
        KY_LOGD(98, "Basic environmental conditions are not met.");
        Reject(result);
        return kOk;
    }

    // The order of this chain is the precedence: a frame that is legal as a group photo gets the
    // fixed score 1 and its own class, even if it is also legal as a static person or animal.
    if (info->isGPForParentChildLegal != 0) {
        KY_LOGD(104, "GroupPhoto for Parent and Child is Suitable for VantleFrame, acceptable.");
        Write(result, 1.0f, KY_CHOOSE_CLS_PARENT_CHILD);
    } else if (info->isGPForAnimalLegal != 0) {
        KY_LOGD(108, "GroupPhoto for Human and Animal is Suitable for VantleFrame, acceptable.");
        Write(result, 1.0f, KY_CHOOSE_CLS_HUMAN_ANIMAL);
    } else if (info->isStaticPersonLegal != 0) {
        // The helper writes nothing when mainPersonCnt is 0 even though the frame is flagged
        // legal, so callers must initialise score and chooseCls before they call this rule.
        if (ChooseInPersonScene(info, result) != kOk) {
            KY_LOGE(112, "Choose Frame in Person Scene error.");
            return kNullArg;
        }
    } else if (info->isStaticAnimalLegal != 0) {
        // This helper too can return kOk without a verdict, for instance when validPersonCnt is
        // above 0; the caller's initial values then stand.
        if (ChooseInAnimalScene(info, result) != kOk) {
            KY_LOGE(116, "Choose Frame in Animal Scene error.");
            return kNullArg;
        }
    } else {
        KY_LOGD(120, "Nothing can be Chosen, unacceptable.");
        Reject(result);
    }
    return kOk;
}

// Scores a frame with people from the thresholds last set by SelectThresholds. Action frames take
// the action score; still frames take the face score after a test that depends on the number of
// main persons: none for one person, closeness for two, spread of positions for three or more.
int32_t IntegrateInfoCompare::ChooseInPersonScene(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(130, "PersonScene Choose integrateInfo %p or result %p is null.\n", static_cast<const void*>(info),
                static_cast<void*>(result));
        return kNullArg;
    }
    const int32_t mainPersonCnt = info->mainPersonCnt;
    const float faceScore = info->faceScore;

    if (info->isSport != 0) {
        const int32_t expo = info->exposureTime;
        const float clarity = info->clarity;
        const uint8_t gyro = info->isGyroMove;
        // Repeats the entry rule's sport test and adds a head count limit: 10 main persons pass,
        // 11 are rejected. The repeat matters for the For99 shot rule, which tests clarityThdShot
        // first, so an action frame there has to satisfy that limit and clarityThd as well.
        if (expo <= actionPersonExpoTimeThd && cmp::Reaches(clarity, clarityThd) && gyro == 0 &&
            mainPersonCnt <= 10) {
            if (info->isActionPersonLegal == 0) {
                KY_LOGD(140, "State of Person doesn't Meet Requirements in Action.");
                Reject(result);
            } else {
                const int32_t actionCls = info->actionCls;
                const float actionScore = info->actionScore;
                KY_LOGD(146, "Action class is %d, the action score is %f, acceptable.", actionCls,
                        static_cast<double>(actionScore));
                // The raw action score is passed on as the frame's score; the For99 shot rule
                // flattens it to 1 afterwards.
                Write(result, actionScore, ActionChooseCls(actionCls));
            }
        } else {
            KY_LOGD(151,
                    "Expo time %d us is too long or Clarity %f is too low or isGyroMove %d is too high or too much "
                    "person %d in sport conditions.",
                    expo, static_cast<double>(clarity), static_cast<int>(gyro), mainPersonCnt);
            Reject(result);
        }
        return kOk;
    }

    if (mainPersonCnt == 1) {
        // A score equal to the minimum is handled differently by head count. With faceScoreMin at
        // 0.6, a score of exactly 0.6 is rejected for one or two persons and passes this step for
        // three or more.
        if (faceScore > mParams.faceScoreMin) {
            KY_LOGD(158, "Main person count is %d and Face score %f is larger than thdMin, acceptable.", mainPersonCnt,
                    static_cast<double>(faceScore));
            Write(result, faceScore, KY_CHOOSE_CLS_PERSON);
        } else {
            KY_LOGD(161, "Main person count is %d and Face score %f is smaller than thdMin, unacceptable.",
                    mainPersonCnt, static_cast<double>(faceScore));
            Reject(result);
        }
    } else if (mainPersonCnt == 2) {
        // Upper limit for both the face and the object position measure: larger values count as
        // worse, and exceeding it in either one rejects the pair. It is converted once so that
        // both comparisons run in float.
        const float closeness = static_cast<float>(mParams.closenessThd);
        const float faceCloseness = info->faceCloseness;
        const float objectPosCloseness = info->objectPosCloseness;
        // The Near test extends the rejection to scores a rounding error above the minimum, so a
        // pair has to clear it distinctly.
        if (faceScore < mParams.faceScoreMin || cmp::Near(faceScore, mParams.faceScoreMin)) {
            KY_LOGD(166, "Main person count is %d and Face score %f is smaller than thdMin, unacceptable.",
                    mainPersonCnt, static_cast<double>(faceScore));
            Reject(result);
        } else if (faceCloseness > closeness) {
            KY_LOGD(171,
                    "Main person count is %d and Face score %f is larger than thdMin, but Closeness %f is too low, "
                    "unacceptable.",
                    mainPersonCnt, static_cast<double>(faceScore), static_cast<double>(faceCloseness));
            Reject(result);
        } else if (objectPosCloseness > closeness) {
            KY_LOGD(174,
                    "Main person count is %d and Face score %f is larger than thdMin, but Closeness %f is too low, "
                    "unacceptable.",
                    mainPersonCnt, static_cast<double>(faceScore), static_cast<double>(objectPosCloseness));
            Reject(result);
        } else {
            KY_LOGD(177,
                    "Main person count is %d and Face score %f is larger than thdMin, Closeness %f is good, "
                    "acceptable.\n",
                    mainPersonCnt, static_cast<double>(faceScore), static_cast<double>(faceCloseness));
            Write(result, faceScore, KY_CHOOSE_CLS_PERSONS);
        }
    } else if (mainPersonCnt >= 3) {
        if (faceScore < mParams.faceScoreMin) {
            KY_LOGD(182, "Main person count is %d but Face score %f is smaller than thdMin, unacceptable.",
                    mainPersonCnt, static_cast<double>(faceScore));
            Reject(result);
        } else {
            const float stdX = info->stdMultiPersonMass[0];
            const float stdY = info->stdMultiPersonMass[1];
            // Both axes have to stay within the limit. With multiStdThd at 0.2, a spread of (0.1,
            // 0.2) is accepted and (0.1, 0.3) is rejected. CompareComposition reads the same two
            // values differently, taking the smaller axis.
            if (cmp::AtMost(stdX, mParams.multiStdThd) && cmp::AtMost(stdY, mParams.multiStdThd)) {
                KY_LOGD(187, "Main person count is %d and Face score %f is larger than thdMin, and Std %f,%f is good, "
                        "acceptable.",
                        mainPersonCnt, static_cast<double>(faceScore), static_cast<double>(stdX),
                        static_cast<double>(stdY));
                Write(result, faceScore, KY_CHOOSE_CLS_PERSONS);
            } else {
                KY_LOGD(190,
                        "Main person count is %d and Face score %f is larger than thdMin, but Std %f,%f is too low, "
                        "unacceptable.",
                        mainPersonCnt, static_cast<double>(faceScore), static_cast<double>(stdX),
                        static_cast<double>(stdY));
                Reject(result);
            }
        }
    }
    // No main person: the result is left as the caller set it.
    return kOk;
}

// Tries the frame as an animal in action first and as a still animal second. Both routes depend on
// what the record says about people and on the thresholds from SelectThresholds, and a frame that
// fits neither route keeps the result it came with.
int32_t IntegrateInfoCompare::ChooseInAnimalScene(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(200, "Animal Scene Choose integrateInfo %p or result %p is null.\n", static_cast<const void*>(info),
                static_cast<void*>(result));
        return kNullArg;
    }
    // An animal action frame that misses one of these limits is not rejected here but moves on to
    // the still test below. From the default rule this cannot happen, as the same limits were
    // tested there; from the For99 shot rule it can, because that one tests clarityThdShot instead
    // of clarityThd.
    if (info->isAnimalSport != 0 && info->exposureTime <= actionAnimalExpoTimeThd &&
        cmp::Reaches(info->clarity, clarityThd) && info->isGyroMove == 0) {
        if (info->isActionAnimalLegal != 0) {
            const float actionAnimalScore = info->actionAnimalScore;
            KY_LOGD(207, "Animal Action Score is %f, acceptable.", static_cast<double>(actionAnimalScore));
            // Animals have no action classes of their own, so the general action code is used
            // whatever the movement.
            Write(result, actionAnimalScore, KY_CHOOSE_CLS_ACTION);
        } else {
            KY_LOGD(210, "State of Animal doesn't Meet Requirements in Action.");
            Reject(result);
        }
        return kOk;
    }
    // A single person, main or merely valid, keeps the frame out of the animal class. Clarity goes
    // into the trace but has no say in the verdict.
    if (info->mainPersonCnt == 0 && info->validPersonCnt == 0 && info->mainObjectCnt >= 1) {
        const int32_t mainObjectCnt = info->mainObjectCnt;
        const float clarity = info->clarity;
        KY_LOGD(216, "Main object count (animal) is %d, clarity is %f, acceptable.", mainObjectCnt,
                static_cast<double>(clarity));
        Write(result, 1.0f, KY_CHOOSE_CLS_ANIMAL);
    }
    // Otherwise the result is left as the caller set it.
    return kOk;
}

bool IntegrateInfoCompare::HasCaptureCapability(int32_t sceneCls) const {
    // A scene missing from the map counts the same as one stored with a value other than 1, so
    // with an empty map no scene has the capability.
    const auto it = mSceneMaps.captureCapability.find(sceneCls);
    return it != mSceneMaps.captureCapability.end() && it->second == 1;
}

// Follows the stages of ChooseVantleFrame with a stricter environment gate and more subject kinds,
// and gives accepted frames the score 1 instead of a graded one. The result can stay as the caller
// set it where the animal helper reaches no verdict.
int32_t IntegrateInfoCompare::ChooseVantleFrameFor99Shot(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(226, "Choose integrateInfo %p or result %p is null.\n", static_cast<const void*>(info),
                static_cast<void*>(result));
        return kNullArg;
    }
    SelectThresholds(info);

    if (info->isSport != 0) {
        // Uses the shot clarity limit here, while the helper that follows applies clarityThd. If
        // the two were 0.3 and 0.5, a clarity of 0.4 would pass this line and be rejected in
        // ChooseInPersonScene.
        if (SportTestFails(info, actionPersonExpoTimeThd, mParams.clarityThdShot, result, __func__, 234)) return kOk;
        if (ChooseInPersonScene(info, result) != kOk) {
            KY_LOGE(237, "Choose Frame in Person Scene error.");
            return kNullArg;
        }
        // Flattens a graded score to plain acceptance: 0.73 becomes 1, while 0 and the -1 of a
        // rejection stay as they are.
        if (result->score > 0.0f) result->score = 1.0f;
        return kOk;
    }
    if (info->isAnimalSport != 0) {
        if (SportTestFails(info, actionAnimalExpoTimeThd, mParams.clarityThdShot, result, __func__, 242)) return kOk;
        if (ChooseInAnimalScene(info, result) != kOk) {
            KY_LOGE(245, "Choose Frame in Animal Scene error.");
            return kNullArg;
        }
        if (result->score > 0.0f) result->score = 1.0f;
        return kOk;
    }

    const int32_t mainPersonCnt = info->mainPersonCnt;
    const int32_t mainObjectCnt = info->mainObjectCnt;
    // Unlike the default rule, low clarity fails the frame here without a long exposure. Face
    // clarity counts as soon as there is a face, main person or not. A frame without main persons
    // and main objects has to be symmetric to go on, which is how pure scenes reach the capability
    // test below.
    const bool envFails = (info->faceNum != 0 && info->faceClarity < faceClarityThd) ||
                          info->clarity < mParams.clarityThdShot || info->isGyroMove != 0 ||
                          (mainObjectCnt <= 0 && mainPersonCnt <= 0 && info->isSymmetric == 0) ||
                          (info->exposureTime > nightExpoTimeThd && info->luxIndex > nightLuxIndexThd);
    if (envFails) {
        KY_LOGD(262, "Basic environmental conditions are not met.");
        Reject(result);
        return kOk;
    }

    const int32_t sceneCls = info->sceneCls;
    if (info->isGPForParentChildLegal != 0) {
        KY_LOGD(267, "GroupPhoto for Parent and Child is Suitable for VantleFrame, acceptable.");
        Write(result, 1.0f, KY_CHOOSE_CLS_PARENT_CHILD);
    } else if (info->isGPForAnimalLegal != 0) {
        KY_LOGD(271, "GroupPhoto for Human and Animal is Suitable for VantleFrame, acceptable.");
        Write(result, 1.0f, KY_CHOOSE_CLS_HUMAN_ANIMAL);
    } else if (info->isStaticPersonLegal != 0 && mainPersonCnt >= 1) {
        // The product is taken in float32 before the comparison.
        const float minScore = mParams.faceScoreMin * mParams.faceScoreScaleThd;
        // The scale moves the bar for this mode alone. With faceScoreMin 0.5 and faceScoreScaleThd
        // 0.8 the bar is 0.4, so a face score of 0.45 is accepted here but rejected by the For99
        // video rule.
        if (cmp::Reaches(info->faceScore, minScore)) {
            Write(result, 1.0f, mainPersonCnt == 1 ? KY_CHOOSE_CLS_PERSON : KY_CHOOSE_CLS_PERSONS);
        } else {
            Reject(result);
        }
    } else if (info->isStaticPersonLegal != 0 && mainPersonCnt == 0 && info->validPersonCnt >= 1) {
        // People are present but none is a main person. This has to come before the scene test,
        // which could otherwise accept the frame for its background.
        Reject(result);
    } else if (mainPersonCnt == 0 && sceneCls == kSceneChild) {
        // A child scene without a main person is rejected ahead of the capability lookup, so an
        // entry for kSceneChild in the map cannot rescue it.
        Reject(result);
    } else if (HasCaptureCapability(sceneCls)) {
        Write(result, 1.0f, KY_CHOOSE_CLS_SCENE);
    } else if (info->isStaticAnimalLegal != 0) {
        // isAnimalSport is 0 on this path, so the helper either writes score 1 with the animal
        // class or leaves the result alone.
        if (ChooseInAnimalScene(info, result) != kOk) {
            KY_LOGE(292, "Choose Frame in Animal Scene error.");
            return kNullArg;
        }
        if (result->score > 0.0f) result->score = 1.0f;
    } else if (info->validOtherObjectCnt >= 1) {
        Write(result, 1.0f, KY_CHOOSE_CLS_OBJECTS);
    } else {
        KY_LOGD(300, "Nothing can be Chosen, unacceptable.");
        Reject(result);
    }
    return kOk;
}

// Gates on clarity and gyro movement alone, then takes the first matching subject kind. It does
// not go through the person and animal helpers, so each path past the null test writes a result,
// with a score of 1 or -1.
int32_t IntegrateInfoCompare::ChooseVantleFrameFor99Video(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(310, "Choose integrateInfo %p or result %p is null.\n", static_cast<const void*>(info),
                static_cast<void*>(result));
        return kNullArg;
    }
    SelectThresholds(info);

    if (info->clarity < mParams.clarityThdVideo || info->isGyroMove != 0) {
        KY_LOGD(317, "Basic environmental conditions are not met.");
        Reject(result);
        return kOk;
    }

    const int32_t mainPersonCnt = info->mainPersonCnt;
    if (info->isSport != 0) {
        const int32_t actionCls = info->actionCls;
        KY_LOGD(322, "Action class is %d, the action score is %f, acceptable.", actionCls,
                static_cast<double>(info->actionScore));
        // The action score is just traced: once the gate is passed, the sport flag alone makes the
        // frame a keeper, without a look at isActionPersonLegal.
        Write(result, 1.0f, ActionChooseCls(actionCls));
    } else if (info->isAnimalSport != 0) {
        KY_LOGD(326, "Animal action score is %f, acceptable.", static_cast<double>(info->actionAnimalScore));
        Write(result, 1.0f, KY_CHOOSE_CLS_ACTION);
    } else if (info->isGPForParentChildLegal != 0) {
        KY_LOGD(330, "GroupPhoto for Parent and Child is Suitable for VantleFrame, acceptable.");
        Write(result, 1.0f, KY_CHOOSE_CLS_PARENT_CHILD);
    } else if (info->isGPForAnimalLegal != 0) {
        KY_LOGD(334, "GroupPhoto for Human and Animal is Suitable for VantleFrame, acceptable.");
        Write(result, 1.0f, KY_CHOOSE_CLS_HUMAN_ANIMAL);
    } else if (mainPersonCnt >= 1) {
        // Applies faceScoreMin without the scale of the shot rule, and a score equal to it passes.
        if (cmp::Reaches(info->faceScore, mParams.faceScoreMin)) {
            Write(result, 1.0f, mainPersonCnt == 1 ? KY_CHOOSE_CLS_PERSON : KY_CHOOSE_CLS_PERSONS);
        } else {
            Reject(result);
        }
    } else if (mainPersonCnt == 0 && info->validPersonCnt >= 1) {
        Reject(result);
    } else if (IsGeneralScene(info->sceneCls)) {
        KY_LOGD(348, "Nothing can be Chosen, unacceptable.");
        Reject(result);
    } else {
        // Accepts whatever scene lies outside the general range, which includes class values that
        // no table knows.
        Write(result, 1.0f, KY_CHOOSE_CLS_SCENE);
    }
    return kOk;
}

}  // namespace kyvora
