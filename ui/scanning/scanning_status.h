#pragma once
// The scanning widget's status summary: a text, a colour and an icon that the
// main bar and the header's status light show. The mover's measurement status
// comes first; otherwise the scanner's mode and status text decide.

#include <cstdint>
#include <string>

#include "ui/controls/skin_palette.h"

class CPCMM;
class CScanner;

namespace ui {

inline constexpr COLORREF kScanRed = 0x3741EF;     // RGB 239, 65, 55
inline constexpr COLORREF kScanGreen = 0x2F9E4E;   // RGB 78, 158, 47
inline constexpr COLORREF kScanAmber = 0x02BEFD;   // RGB 253, 190, 2
inline constexpr COLORREF kScanYellow = 0x09C7FF;  // RGB 255, 199, 9
inline constexpr COLORREF kScanWhite = 0xFDFDFD;   // RGB 253, 253, 253

// What the summary is made from, as read from the mover and its scanner.
struct sScanningStatusFacts {
    bool bMeasurementStatus = false;  // the mover's measurement status was read
    uint32_t dwMeasurementCode = 0;
    std::string sMeasurementText;
    bool bScanner = false;
    uint32_t dwScannerMode = 0;
    std::string sStatusText;
    bool bWarning = false;
    std::string sWarningText;
    std::string sTargetText;
};

struct sScanningStatusSummary {
    std::string sText;
    COLORREF crColour = kScanRed;
    uint32_t nIcon = 20104;
};

sScanningStatusSummary ComputeStatusSummary(const sScanningStatusFacts& facts);
// Reads the facts; `scanner` may be null. The caller holds the mover's scanner
// access (CPCMM::WithScanner).
sScanningStatusFacts ReadStatusFacts(CPCMM& mover, CScanner* scanner);

}  // namespace ui
