#pragma once
// The scanner probe kinds that choose a scanning-settings branch and a profile
// family, and the scanner models of each family.

#include <cstdint>

enum eScannerProbeKind : int32_t {
    SCANNER_KIND_QZ_ON_ARM = 12,
    SCANNER_KIND_BRX_ON_ARM = 13,
    SCANNER_KIND_WVN_ON_TRACKER = 24,
};

// BRX sensor types that have profiles of their own.
enum eBRXSensorModel : int32_t {
    BRX_SENSOR_12 = 12,
    BRX_SENSOR_41 = 41,
    BRX_SENSOR_51 = 51,
    BRX_SENSOR_61 = 61,
};

// QZ scanner generations 0 to 4.
inline constexpr int32_t kQzGenerationCount = 5;
