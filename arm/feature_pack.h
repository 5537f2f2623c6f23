#pragma once
// The arm's feature pack (Arm settings) tells the Wi-Fi hardware generation:
// "FP2+" and "FP3+" arms need no bridge login on port 23 and keep their own bridge
// input size.

#include "foundation/settings/sections/settings_arm.h"

inline bool IsPlusFeaturePack(eFeaturePack pack)
{
    return pack == FEATURE_PACK_FP2_PLUS || pack == FEATURE_PACK_FP3_PLUS;
}
