/* Written by abi_c99.c, a C99 translation unit of abi_test. */
#ifndef KYVORA_TESTS_ABI_C99_H
#define KYVORA_TESTS_ABI_C99_H

#include <kyvora/kyvora.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets a fixed set of fields (see abi_c99.c) of zeroed records. */
void kyabi_c_fill(AlgoInput *in, IntegrateInfo *info);

#ifdef __cplusplus
}
#endif

#endif
