// The stable descending sort of the assessment's subject lists (persons by
// body area, animals and faces by face area).
#ifndef KYVORA_ASSESSMENT_STABLESORT_H
#define KYVORA_ASSESSMENT_STABLESORT_H

#include <cstdint>

namespace kyvora {

// Stable descending sort by a float key (insertion sort: equal keys keep
// their order, and a NaN key never breaks it). The insertion runs on
// indices with each key read once; then each record moves at most once, and
// none moves when the order stands (the records are a few hundred bytes).
template <typename T, typename Key>
inline void StableSortDescending(T* items, int32_t n, Key key) {
    constexpr int32_t kMaxItems = 32;  // more than any list sorted here
    if (n < 2) return;
    if (n > kMaxItems) {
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
    float keys[kMaxItems];
    int32_t order[kMaxItems];  // order[p]: the index of the record that goes to p
    for (int32_t i = 0; i < n; ++i) {
        keys[i] = key(items[i]);
        order[i] = i;
    }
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
    if (!moved) return;
    // Each cycle of the permutation with one record held aside.
    bool placed[kMaxItems] = {};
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
