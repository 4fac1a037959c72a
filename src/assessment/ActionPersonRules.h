// The rules of the person-action legality check as bit masks over the action
// classes, so that all persons can be judged at once without a branch per
// class. The check answers legal through these when no person breaks the rule
// of a class it reached; only when one does it walks the persons and their
// classes rule by rule for the line of the first broken one.
#ifndef KYVORA_ASSESSMENT_ACTIONPERSONRULES_H
#define KYVORA_ASSESSMENT_ACTIONPERSONRULES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <kyvora/kyvora.h>

#include "composition/FrameComposition.h"
#include "records/ObjectInfo.h"

namespace kyvora {

// JUMP and RUN want a full-body portrait without any truncation.
constexpr uint32_t kFullBodyActions = (1u << KY_ACTION_JUMP) | (1u << KY_ACTION_RUN);
// SPLASH, THROW, TABLETENNIS, BADMINTON and STRETCH want a half- or
// full-body portrait without a head, elbow or wrist truncation.
constexpr uint32_t kUpperBodyActions = (1u << KY_ACTION_SPLASH) | (1u << KY_ACTION_THROW) |
                                       (1u << KY_ACTION_TABLETENNIS) | (1u << KY_ACTION_BADMINTON) |
                                       (1u << KY_ACTION_STRETCH);
// TURNAROUND wants a portrait with a head and key points, an open-eyed face
// and no head truncation.
constexpr uint32_t kTurnActions = 1u << KY_ACTION_TURNAROUND;

// The classes whose rule person p breaks, bit c for class c (classes 1..8).
inline uint32_t BrokenActionRules(const ObjectInfo& p) {
    const uint8_t* t = p.truncationType;
    const bool anyTrunc = (t[kTruncHead] | t[kTruncAnkle] | t[kTruncKnee] | t[kTruncElbow] | t[kTruncWrist]) != 0;
    const bool upperTrunc = (t[kTruncHead] | t[kTruncElbow] | t[kTruncWrist]) != 0;
    const int32_t pt = p.portraitType;
    const bool full = pt == kPortraitFull;
    const bool fullBroken = !full || anyTrunc;
    const bool upperBroken = (pt != kPortraitHalf && !full) || upperTrunc;
    const bool turnBroken = pt == kPortraitNoHead || pt == kPortraitFewPoints || pt == kPortraitNoPoints ||
                            p.hasFace == 0 || p.isOpenEye == 0 || t[kTruncHead] != 0;
    return (fullBroken ? kFullBodyActions : 0u) | (upperBroken ? kUpperBodyActions : 0u) |
           (turnBroken ? kTurnActions : 0u);
}

// 0 exactly when p breaks no rule (BrokenActionRules(p) == 0): a full-body
// portrait without any truncation and with an open-eyed face. One word in
// place of the three rules; the first four truncation bytes read as one word.
inline uint32_t ActionRulesOff(const ObjectInfo& p) {
    static_assert(kTruncHead == 0 && kTruncAnkle == 1 && kTruncKnee == 2 && kTruncElbow == 3 && kTruncWrist == 4,
                  "the five truncation bytes in a row");
    uint32_t firstFour = 0;
    std::memcpy(&firstFour, p.truncationType, sizeof(firstFour));
    return static_cast<uint32_t>(p.portraitType ^ kPortraitFull) | firstFour | p.truncationType[kTruncWrist] |
           static_cast<uint32_t>(p.hasFace == 0) | static_cast<uint32_t>(p.isOpenEye == 0);
}

// True exactly when p breaks no rule.
inline bool KeepsEveryActionRule(const ObjectInfo& p) { return ActionRulesOff(p) == 0; }

// True exactly when one of the cnt persons breaks a rule (ActionRulesOff of
// one of them is not 0), without a branch a person: the portrait type and
// the first four truncation bytes as one 8-byte word against that of a
// full-body portrait without truncation, the wrist byte or-ed, and the face
// and open-eye bytes as their product (0 exactly when one of them is; at most
// 255 * 255), whose least is 0 exactly when some person lacks one.
inline bool SomeActionRuleOff(const ObjectInfo* persons, int32_t cnt) {
    static_assert(offsetof(ObjectInfo, truncationType) == offsetof(ObjectInfo, portraitType) + sizeof(int32_t),
                  "the portrait type and the truncation bytes in a row");
    struct TypeAndFour {
        int32_t portraitType;
        uint8_t truncation[4];
    };
    static_assert(sizeof(TypeAndFour) == sizeof(uint64_t), "one 8-byte word");
    const TypeAndFour kept = {kPortraitFull, {0, 0, 0, 0}};
    uint64_t keptWord = 0;
    std::memcpy(&keptWord, &kept, sizeof(keptWord));
    uint64_t off = 0;
    uint32_t wrist = 0;
    uint32_t leastFace = 1;
    for (int32_t i = 0; i < cnt; ++i) {
        const ObjectInfo& p = persons[i];
        uint64_t word = 0;
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(&p) + offsetof(ObjectInfo, portraitType),
                    sizeof(word));
        off |= word ^ keptWord;
        wrist |= p.truncationType[kTruncWrist];
        const uint32_t face = static_cast<uint32_t>(p.hasFace) * static_cast<uint32_t>(p.isOpenEye);
        leastFace = face < leastFace ? face : leastFace;
    }
    return (off | wrist) != 0 || leastFace == 0;
}

}  // namespace kyvora

#endif
