/* Times KyAlgoIntegrateInfo (and KyAlgoChoose) on recorded frames from C,
 * the floor the Python package's overhead benchmark compares with.
 *
 *   kyvora_frame_timer FRAMES.bin ITERATIONS
 *
 * FRAMES.bin is written by python/bench/overhead.py: "KYFT1\n", then per
 * frame the AlgoInput record, u32 + the luma bytes, for each of the 10
 * person and 10 animal action entries u32 + that many floats, and the
 * IntegrateInfo record the host starts from. Prints one JSON line with the
 * mean nanoseconds per frame of integrate alone and of integrate + choose,
 * each the same work the package does per frame (copy in the start record,
 * integrate, free the three library buffers).
 */
#define _POSIX_C_SOURCE 199309L /* clock_gettime */
#include <kyvora/kyvora.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
    AlgoInput input;
    IntegrateInfo start;
    uint8_t *luma;
    float *conf[KY_MAX_ACTION + KY_MAX_ANIMAL_ACTION];
} Frame;

static int ReadAll(FILE *f, void *p, size_t n) { return fread(p, 1, n, f) == n; }

static void *ReadBlock(FILE *f, size_t unit, int *ok) {
    uint32_t n = 0;
    void *p = NULL;
    if (!ReadAll(f, &n, sizeof n)) {
        *ok = 0;
        return NULL;
    }
    if (n == 0) return NULL;
    p = malloc((size_t)n * unit);
    if (p == NULL || !ReadAll(f, p, (size_t)n * unit)) {
        free(p);
        *ok = 0;
        return NULL;
    }
    return p;
}

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

static int RunOnce(void *h, Frame *fr, IntegrateInfo *info, int choose) {
    ChooseResult res = {-2.0f, -1};
    int rc;
    memcpy(info, &fr->start, sizeof *info);
    rc = KyAlgoIntegrateInfo(h, &fr->input, info);
    free(info->confList);
    free(info->animalConfList);
    free(info->dumpImage);
    info->confList = NULL;
    info->animalConfList = NULL;
    info->dumpImage = NULL;
    if (rc == 1 && choose) rc = KyAlgoChoose(h, info, &res, 0);
    return rc;
}

int main(int argc, char **argv) {
    FILE *f;
    char magic[6];
    Frame *frames = NULL;
    size_t count = 0, i;
    long iterations;
    void *h = NULL;
    IntegrateInfo *info;
    double t0, integrateNs, bothNs;
    int pass, failures = 0;

    if (argc != 3 || (iterations = strtol(argv[2], NULL, 10)) <= 0) {
        fprintf(stderr, "usage: kyvora_frame_timer FRAMES.bin ITERATIONS\n");
        return 2;
    }
    if ((f = fopen(argv[1], "rb")) == NULL) {
        perror(argv[1]);
        return 2;
    }
    if (!ReadAll(f, magic, sizeof magic) || memcmp(magic, "KYFT1\n", 6) != 0) {
        fprintf(stderr, "kyvora_frame_timer: %s is not a frame file\n", argv[1]);
        return 2;
    }
    for (;;) {
        Frame fr;
        int ok = 1, k;
        memset(&fr, 0, sizeof fr);
        if (!ReadAll(f, &fr.input, sizeof fr.input)) break;
        fr.luma = ReadBlock(f, 1, &ok);
        for (k = 0; k < KY_MAX_ACTION + KY_MAX_ANIMAL_ACTION; ++k) fr.conf[k] = ReadBlock(f, sizeof(float), &ok);
        if (!ok || !ReadAll(f, &fr.start, sizeof fr.start)) {
            fprintf(stderr, "kyvora_frame_timer: %s is truncated\n", argv[1]);
            return 2;
        }
        fr.input.thumbnail = fr.luma;
        for (k = 0; k < KY_MAX_ACTION; ++k) fr.input.action.entry[k].confList = fr.conf[k];
        for (k = 0; k < KY_MAX_ANIMAL_ACTION; ++k)
            fr.input.animalAction.entry[k].confList = fr.conf[KY_MAX_ACTION + k];
        fr.start.confList = NULL;
        fr.start.animalConfList = NULL;
        fr.start.dumpImage = NULL;
        frames = realloc(frames, (count + 1) * sizeof *frames);
        if (frames == NULL) return 1;
        frames[count++] = fr;
    }
    fclose(f);
    if (count == 0) {
        fprintf(stderr, "kyvora_frame_timer: no frames in %s\n", argv[1]);
        return 2;
    }
    if (KyAlgoInit(&h, KY_SCENE_MODE_DEFAULT) != KY_OK) {
        fprintf(stderr, "kyvora_frame_timer: KyAlgoInit failed\n");
        return 1;
    }
    info = calloc(1, sizeof *info);
    if (info == NULL) return 1;
    /* Pass 0 warms the caches; passes 1 and 2 are timed. */
    integrateNs = bothNs = 0.0;
    for (pass = 0; pass < 3; ++pass) {
        long n = pass == 0 ? (iterations + 9) / 10 : iterations;
        long it;
        int choose = pass == 2;
        t0 = Now();
        for (it = 0; it < n; ++it)
            for (i = 0; i < count; ++i) failures += RunOnce(h, &frames[i], info, choose) != KY_OK;
        if (pass == 1) integrateNs = (Now() - t0) / ((double)n * (double)count);
        if (pass == 2) bothNs = (Now() - t0) / ((double)n * (double)count);
    }
    KyAlgoDeInit(h);
    printf("{\"frames\": %zu, \"iterations\": %ld, \"integrateNs\": %.1f, \"integrateChooseNs\": %.1f, "
           "\"failedCalls\": %d}\n",
           count, iterations, integrateNs, bothNs, failures);
    free(info);
    return 0;
}
