#pragma once
// The records clients exchange with the arm's probe calibration, packed as they
// travel (little-endian, texts in the ANSI code page, zero-terminated):
//  - sProbeCalibrationRequest (532 bytes): the probe, a parameter handed to the
//    calibration unchanged and the folder of the calibration data;
//  - sProbeCalibrationResult (532 bytes): the probe of the request, an error text
//    (empty on success; byte 264 is always 0) and the residual deviation;
//  - sProbeCalibrationValidation (316 bytes): the probe, the residual deviation the
//    client accepts and the name for the calibrated probe component.
// Fields may be unaligned: copy them out, never take their address.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct sProbeCalibrationRequest {
    uint64_t qwProbeId = 0;  // must be the mounted probe
    int32_t nCalibrationParameter = 0;
    char szFolder[520] = {};  // at most 259 characters are used
};

struct sProbeCalibrationResult {
    uint64_t qwProbeId = 0;
    char szErrorText[257] = {};  // at most 256 characters and the terminator
    uint8_t btReserved[3] = {};
    double dResidualDeviation = 0.0;
    uint8_t btReserved2[256] = {};
};

struct sProbeCalibrationValidation {
    uint64_t qwProbeId = 0;
    double dResidualDeviation = 0.0;
    char szName[300] = {};
};

#pragma pack(pop)

static_assert(sizeof(sProbeCalibrationRequest) == 532);
static_assert(offsetof(sProbeCalibrationRequest, nCalibrationParameter) == 8);
static_assert(offsetof(sProbeCalibrationRequest, szFolder) == 12);
static_assert(sizeof(sProbeCalibrationResult) == 532);
static_assert(offsetof(sProbeCalibrationResult, szErrorText) == 8);
static_assert(offsetof(sProbeCalibrationResult, dResidualDeviation) == 268);
static_assert(sizeof(sProbeCalibrationValidation) == 316);
static_assert(offsetof(sProbeCalibrationValidation, dResidualDeviation) == 8);
static_assert(offsetof(sProbeCalibrationValidation, szName) == 16);

// The longest folder text of a request that is used, in characters.
inline constexpr std::size_t kCalibrationFolderMaxChars = 259;
