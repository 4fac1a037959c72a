/* A minimal host: drives the six functions on one synthetic frame and
 * prints the answers. */
#include <kyvora/kyvora.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* One handle serves the whole run: it is initialised first, fills two records from the same input,
   then judges one record and compares the pair, and is released last. */
int main(void) {
    void *handle = NULL;
    if (KyAlgoInit(&handle, 72) != 1) {
        fprintf(stderr, "KyAlgoInit failed\n");
        return 1;
    }
    AlgoInput *in = calloc(1, sizeof(AlgoInput));
    IntegrateInfo *a = calloc(1, sizeof(IntegrateInfo));
    IntegrateInfo *b = calloc(1, sizeof(IntegrateInfo));
    unsigned char *luma = malloc(240 * 120);
    if (!in || !a || !b || !luma) return 1;
    /* The left half is dark and the right half bright, with the edge at column 120; rows are 240
       bytes apart. */
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 240; ++x) luma[y * 240 + x] = (unsigned char)((x < 120) ? 40 : 200);
    in->width = 240;
    in->height = 120;
    in->thumbnail = luma;
    in->frameTimeMs = 1000;
    in->clarity = 80.0f;
    int r1 = KyAlgoIntegrateInfo(handle, in, a);
    /* Only the frame time changes between the two calls, by 600 ms. */
    in->frameTimeMs = 1600;
    int r2 = KyAlgoIntegrateInfo(handle, in, b);
    ChooseResult choose = {0.0f, 0};
    int rc = KyAlgoChoose(handle, a, &choose, 0);
    int32_t better = 0;
    int rm = KyAlgoCompare(handle, a, b, &better, 0);
    uint8_t similar = 0;
    int32_t distance = -1;
    int rs = KyAlgoSimilar(handle, a, b, &similar, &distance, 0, 0);
    printf("integrate: %d %d\n", r1, r2);
    printf("choose:    %d score %.3f class %d\n", rc, choose.score, choose.chooseCls);
    /* A negative answer prints A; zero and positive both print B. */
    printf("compare:   %d better %s\n", rm, better < 0 ? "A" : "B");
    printf("similar:   %d isSimilar %u distance %d\n", rs, similar, distance);
    /* The lists go before the records that hold their pointers. Members still null from calloc are
       harmless to free. */
    free(a->confList); free(a->animalConfList); free(a->dumpImage);
    free(b->confList); free(b->animalConfList); free(b->dumpImage);
    free(a); free(b); free(in); free(luma);
    KyAlgoDeInit(handle);
    return 0;
}
