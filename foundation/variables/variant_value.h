#pragma once
// The part of an automation VARIANT that the system hands to the variable
// container: its type number and the value of that type. Property values of the
// machine-information queries arrive in this form.

#include <cstdint>
#include <string>

// VARIANT type numbers.
enum eVariantType : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I8 = 20,
};

struct sVariant {
    uint16_t vt = VT_EMPTY;
    int64_t llVal = 0;    // VT_I2, VT_I4, VT_I8, VT_BOOL
    double dblVal = 0.0;  // VT_R4, VT_R8
    std::string bstrVal;  // VT_BSTR
};
