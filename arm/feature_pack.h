#pragma once
// The arm's feature pack, from the Arm settings. It tells the Wi-Fi hardware
// generation: "FP2+" and "FP3+" arms need no bridge login on port 23 and keep
// their own bridge input size.

#include <cstdint>

enum eFeaturePack : int32_t {
    FEATURE_PACK_NONE = 0,
    FEATURE_PACK_FP1 = 1,
    FEATURE_PACK_FP2 = 2,
    FEATURE_PACK_FP2_PLUS = 3,
    FEATURE_PACK_FP3 = 4,
    FEATURE_PACK_FP3_PLUS = 5,
    FEATURE_PACK_FP4 = 6,
};

inline bool IsPlusFeaturePack(eFeaturePack pack)
{
    return pack == FEATURE_PACK_FP2_PLUS || pack == FEATURE_PACK_FP3_PLUS;
}
