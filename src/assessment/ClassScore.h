// The class score of an action list: the mean of the confidences of class k
// that reach the class threshold, over the n entries, one class at a time or
// four side by side; and the reached classes of a kept confidence row, which
// the person-action legality check reads. A header so the tests can hold
// them against the plain branch-by-branch loops.
#ifndef KYVORA_ASSESSMENT_CLASSSCORE_H
#define KYVORA_ASSESSMENT_CLASSSCORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "assessment/Lanes.h"
#include "support/CompilerHints.h"
#include "support/Tolerance.h"

namespace kyvora {

// Entry k of a host confidence list; the host's buffer need not be aligned.
inline float HostConf(const float* list, int32_t k) {
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(list) + static_cast<size_t>(k) * sizeof(float),
                sizeof(float));
    return v;
}

namespace classscore {

// One entry's confidence of a class into its sum and reached count. A
// confidence below the threshold adds +0 instead of a branch: the sum starts
// at +0 and is -0 only when both terms are, so it is never -0, and adding +0
// leaves it as it is (a NaN too).
inline void Take1(float conf, float thr, float* sum, int32_t* cnt) {
    const bool take = lanes::Reaches1(conf, thr);
    *sum += take ? conf : 0.0f;
    *cnt += take ? 1 : 0;
}

// The mean of a class's sum, 0 when no confidence reached it.
inline float Finish1(float sum, int32_t cnt) { return cnt > 0 ? sum / static_cast<float>(cnt) : 0.0f; }

}  // namespace classscore

// Sums in list order, in float32; 0 when no confidence reaches thr, the
// number that do in *reached.
inline float ClassScore(const float* const* lists, int32_t n, int32_t k, float thr, int32_t* reached) {
    float sum = 0.0f;
    int32_t cnt = 0;
    for (int32_t e = 0; e < n; ++e) classscore::Take1(HostConf(lists[e], k), thr, &sum, &cnt);
    *reached = cnt;
    return classscore::Finish1(sum, cnt);
}

// The classes c in 1..lastCls whose kept confidence row[c] reaches thr[c]
// (cmp::Reaches), as bit c of the answer; 0 when lastCls < 1. row and thr
// hold at least nine values, lastCls is at most 8.
inline uint32_t ReachedClasses(const float* row, const float* thr, int32_t lastCls) {
    if (lastCls < 1) return 0u;
    const uint32_t lo = lanes::Bits4(lanes::Reaches4(lanes::Load4(row + 1), lanes::Load4(thr + 1)));
    const uint32_t hi = lanes::Bits4(lanes::Reaches4(lanes::Load4(row + 5), lanes::Load4(thr + 5)));
    return ((lo | (hi << 4)) << 1) & ((2u << lastCls) - 2u);
}

// The first class c of first..7 (first 0 or 1) whose score[c] is the
// highest above 0, into *cls with its score into *best; class 0 and +0 when
// none is above 0. What the class-by-class loop "if (score[c] > best)" from
// best = 0 answers: NaN is above nothing and never taken, a zero is not above
// 0, and of equal highest scores the first class is taken. The eight scores
// in two groups of four: the largest by three lane maxima, its first class
// by one compare a group.
inline void FirstHighestOfEight(const float* score, int32_t first, int32_t* cls, float* best) {
    using lanes::F4;
    using lanes::I4;
    const F4 lo = lanes::Load4(score);
    const F4 hi = lanes::Load4(score + 4);
    // NaN and the classes below first as +0, which is above nothing.
    const I4 taken = first > 0 ? I4{0, -1, -1, -1} : I4{-1, -1, -1, -1};
    const F4 a = reinterpret_cast<F4>(reinterpret_cast<I4>(lo) & (lo == lo) & taken);
    const F4 b = reinterpret_cast<F4>(reinterpret_cast<I4>(hi) & (hi == hi));
    const F4 m4 = a > b ? a : b;
    const F4 m2 = m4 > F4{m4[2], m4[3], m4[0], m4[1]} ? m4 : F4{m4[2], m4[3], m4[0], m4[1]};
    const float m = m2[0] > m2[1] ? m2[0] : m2[1];
    if (!(m > 0.0f)) {
        *cls = 0;
        *best = 0.0f;
        return;
    }
    // m is one of the scores, above 0: the first class equal to it.
    const uint32_t at = lanes::Bits4(a == lanes::Splat4(m)) | (lanes::Bits4(b == lanes::Splat4(m)) << 4);
    *cls = static_cast<int32_t>(__builtin_ctz(at));
    *best = m;
}

namespace classscore {

// Confidences k..k+3 of a host list.
inline lanes::F4 Conf4(const float* list, int32_t k) {
    return lanes::Load4(reinterpret_cast<const unsigned char*>(list) + static_cast<size_t>(k) * sizeof(float));
}

// One entry's confidences into a group's lane sums and reached counts.
inline void Take4(lanes::F4 conf, lanes::F4 thr, lanes::F4* sum, lanes::I4* cnt) {
    const lanes::I4 take = lanes::Reaches4(conf, thr);
    *sum += reinterpret_cast<lanes::F4>(reinterpret_cast<lanes::I4>(conf) & take);
    *cnt -= take;
}

// The four means of a group in one division (a lane without a reached
// confidence divides by 1 and is cleared to +0), into score and reached.
inline void Finish4(lanes::F4 sum, lanes::I4 cnt, float* score, int32_t* reached) {
    const lanes::I4 some = cnt > lanes::I4{0, 0, 0, 0};
    const lanes::F4 mean = sum / __builtin_convertvector(some ? cnt : lanes::I4{1, 1, 1, 1}, lanes::F4);
    const lanes::I4 kept = reinterpret_cast<lanes::I4>(mean) & some;
    std::memcpy(reached, &cnt, sizeof(cnt));
    std::memcpy(score, &kept, sizeof(kept));
}

}  // namespace classscore

// The class scores and reached counts of classes from..clsNum-1, each what
// ClassScore answers: four classes side by side, each lane summing its
// class's confidences in entry order, two groups of four in one pass over
// the entries (their sums are two chains the processor runs side by side);
// the classes past the last group of four one by one. thr holds at least
// clsNum thresholds, every list at least clsNum confidences. Inlined into
// each caller: a call of its own costs each action pass more than its loops.
KY_ALWAYS_INLINE void ClassScoresFrom(const float* const* lists, int32_t n, int32_t from, int32_t clsNum,
                                      const float* thr, float* score, int32_t* reached) {
    using classscore::Conf4;
    using classscore::Finish4;
    using classscore::Take4;
    int32_t k = from;
    for (; k + 8 <= clsNum; k += 8) {
        const lanes::F4 tLo = lanes::Load4(thr + k);
        const lanes::F4 tHi = lanes::Load4(thr + k + 4);
        lanes::F4 sumLo = lanes::Splat4(0.0f);
        lanes::F4 sumHi = lanes::Splat4(0.0f);
        lanes::I4 cntLo = {0, 0, 0, 0};
        lanes::I4 cntHi = {0, 0, 0, 0};
        for (int32_t e = 0; e < n; ++e) {
            Take4(Conf4(lists[e], k), tLo, &sumLo, &cntLo);
            Take4(Conf4(lists[e], k + 4), tHi, &sumHi, &cntHi);
        }
        Finish4(sumLo, cntLo, score + k, reached + k);
        Finish4(sumHi, cntHi, score + k + 4, reached + k + 4);
    }
    if (k + 4 <= clsNum) {
        const lanes::F4 t = lanes::Load4(thr + k);
        lanes::F4 sum = lanes::Splat4(0.0f);
        lanes::I4 cnt = {0, 0, 0, 0};
        for (int32_t e = 0; e < n; ++e) Take4(Conf4(lists[e], k), t, &sum, &cnt);
        Finish4(sum, cnt, score + k, reached + k);
        k += 4;
    }
    for (; k < clsNum; ++k) score[k] = ClassScore(lists, n, k, thr[k], &reached[k]);
}

// The class scores and reached counts of classes 0..clsNum-1.
KY_ALWAYS_INLINE void ClassScores(const float* const* lists, int32_t n, int32_t clsNum, const float* thr, float* score,
                                  int32_t* reached) {
    ClassScoresFrom(lists, n, 0, clsNum, thr, score, reached);
}

}  // namespace kyvora

#endif
