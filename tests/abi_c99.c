/* The public header compiled as strict C99 (-std=c99 -pedantic-errors): its
 * layout checks then run as C99 negative-array typedefs. The fill function
 * writes fields through C's view of the records for abi_test.cpp. */
#include <kyvora/kyvora.h>

#include "abi_c99.h"

void kyabi_c_fill(AlgoInput *in, IntegrateInfo *info) {
    in->isFrontCamera = 0xA5;
    in->exposureTime = 0x11223344;
    in->currentFrameTime = 0x0102030405060708LL;
    in->luxIndex = 1.0f;
    in->object.person[9].bodyKPoints[13].conf = -2.0f;
    in->scene.entry[4].label = 118;
    info->sceneCls = 0x7F6E5D4C;
    info->faceScore = 0.5f;
    info->actionEntry[9].person.personID = -3;
    info->animalConfList = (float *)0;
}
