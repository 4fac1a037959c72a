// The stable descending sort of the assessment's subject lists (persons by
// body area, animals and faces by face area).
#ifndef KYVORA_ASSESSMENT_STABLESORT_H
#define KYVORA_ASSESSMENT_STABLESORT_H

#include <cstdint>

namespace kyvora {

// The order of a stable descending sort by the keys (insertion sort: equal
// keys keep their order, and a NaN key never breaks it): order[p] is the
// index of the key that goes to place p. At most kStableOrderMax keys.
// Returns false when the order is the given one.
constexpr int32_t kStableOrderMax = 32;
inline bool StableOrderDescending(const float* keys, int32_t n, int32_t* order) {
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    // The insertion moves a key only past a smaller one before it: without
    // such a neighbour pair the order stands (the common case).
    bool ascent = false;
    for (int32_t i = 1; i < n; ++i) ascent = ascent || keys[i - 1] < keys[i];
    if (!ascent) return false;
    bool moved = false;
    for (int32_t i = 1; i < n; ++i) {
        const int32_t cur = order[i];
        const float k = keys[cur];
        int32_t j = i;
        while (j > 0 && keys[order[j - 1]] < k) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = cur;
        moved = moved || j != i;
    }
    return moved;
}

// Stable descending sort by a float key, in the order above. The insertion
// runs on indices with each key read once; then each record moves at most
// once, and none moves when the order stands (the records are a few hundred
// bytes).
template <typename T, typename Key>
inline void StableSortDescending(T* items, int32_t n, Key key) {
    if (n < 2) return;
    if (n > kStableOrderMax) {
        for (int32_t i = 1; i < n; ++i) {
            T cur = items[i];
            const float k = key(cur);
            int32_t j = i;
            while (j > 0 && key(items[j - 1]) < k) {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = cur;
        }
        return;
    }
    float keys[kStableOrderMax];
    int32_t order[kStableOrderMax];
    for (int32_t i = 0; i < n; ++i) keys[i] = key(items[i]);
    if (!StableOrderDescending(keys, n, order)) return;
    // Each cycle of the permutation with one record held aside.
    bool placed[kStableOrderMax] = {};
    for (int32_t start = 0; start < n; ++start) {
        if (placed[start] || order[start] == start) continue;
        const T held = items[start];
        int32_t p = start;
        while (order[p] != start) {
            items[p] = items[order[p]];
            placed[p] = true;
            p = order[p];
        }
        items[p] = held;
        placed[p] = true;
    }
}

}  // namespace kyvora

#endif
