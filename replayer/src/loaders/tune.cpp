// The tune block: one allocation, one release.
#include "exec.h"
#include "orv_loaders.h"
#include "orv_replay.h"

extern "C" {

int32_t stereopan_left[5] = {128, 96, 64, 32, 0};
int32_t stereopan_right[5] = {128, 160, 193, 225, 255};

void orv_FreeTune(orv_tune *ht)
{
    if (ht)
        FreeVec(ht);
}
}
