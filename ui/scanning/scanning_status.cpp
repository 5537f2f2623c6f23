/*
 * Turns the state of the mover and its scanner into one text, colour and icon. ReadStatusFacts
 * asks the devices and gathers their answers in a plain struct; ComputeStatusSummary then works
 * from that struct alone, so it needs no mover, scanner or lock. The facts must be read first,
 * while the scanner is accessible.
 */
#include "ui/scanning/scanning_status.h"

#include "movers/pcmm.h"
#include "platform/format.h"
#include "scanners/scanner.h"

namespace ui {
namespace {

// Measurement codes that leave the word to the scanner.
constexpr uint32_t kMeasurementIdle = 2;
constexpr uint32_t kMeasurementScanning = 3;
// Without a scanner the mode counts as above 10.
constexpr uint32_t kNoScannerMode = 11;

}  // namespace

sScanningStatusSummary ComputeStatusSummary(const sScanningStatusFacts& facts)
{
    // A measurement text returned early keeps the struct's defaults: red and icon 20104.
    sScanningStatusSummary summary;
    if (facts.bMeasurementStatus && facts.dwMeasurementCode != kMeasurementIdle &&
        facts.dwMeasurementCode != kMeasurementScanning) {
        summary.sText = facts.sMeasurementText;
        return summary;
    }
    summary.sText = facts.bScanner ? facts.sStatusText : "Nul pointer";
    // The line break puts a target text on a line of its own: status "Live", warning "Too close"
    // and target "P1" give "Live: Too close", then " P1".
    if (facts.bScanner && facts.bWarning) summary.sText += platform::Format(": %s\r\n", facts.sWarningText);
    // Mode 11 has no case below, so a missing scanner ends in the default: red, icon 20104.
    const uint32_t mode = facts.bScanner ? facts.dwScannerMode : kNoScannerMode;
    bool withTarget = false;
    switch (mode) {
        case 0:
        case 1:
        case 8:
        case 9:
            summary.crColour = kScanAmber;
            summary.nIcon = 20128;
            break;
        case 2:
        case 3:
            summary.crColour = kScanGreen;
            summary.nIcon = 20113;
            withTarget = mode == 2;
            break;
        case 4:
            summary.crColour = facts.bWarning ? kScanAmber : kScanYellow;
            summary.nIcon = facts.bWarning ? 20100 : 20166;
            withTarget = true;
            break;
        case 5:
            summary.crColour = kScanAmber;
            summary.nIcon = 20128;
            withTarget = true;
            break;
        case 6:
            summary.crColour = kScanYellow;
            summary.nIcon = 20180;
            break;
        case 7:
            summary.crColour = facts.bWarning ? kScanAmber : kScanYellow;
            summary.nIcon = facts.bWarning ? 20100 : 20128;
            break;
        case 10:
            summary.crColour = kScanRed;
            summary.nIcon = 20128;
            break;
        default:
            summary.crColour = kScanRed;
            summary.nIcon = 20104;
            break;
    }
    if (withTarget) summary.sText += platform::Format(" %s", facts.sTargetText);
    return summary;
}

sScanningStatusFacts ReadStatusFacts(CPCMM& mover, CScanner* scanner)
{
    sScanningStatusFacts facts;
    // A return of 0 counts as a status that was read; with any other value the scanner's mode
    // decides the summary.
    facts.bMeasurementStatus =
        mover.GetMeasurementStatus(facts.sMeasurementText, facts.dwMeasurementCode) == 0;
    if (scanner != nullptr) {
        facts.bScanner = true;
        facts.dwScannerMode = scanner->GetScannerMode();
        facts.sStatusText = scanner->GetStatusText();
        facts.bWarning = scanner->GetWarningText(facts.sWarningText);
    }
    // Cleared on failure, since the summary appends this text without a check.
    if (mover.GetTargetStatus(facts.sTargetText) != 0) facts.sTargetText.clear();
    return facts;
}

}  // namespace ui
