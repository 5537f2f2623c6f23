// COrx: the status texts for the user: the most important thing to tell about the
// arm, and its power source.
#include "arm/mover/orx.h"
#include "foundation/translation/trans_engine.h"
#include "scanners/scanner.h"

namespace {

constexpr uint32_t kPowerWarningCode = 113;
constexpr uint32_t kHomePositionCode = 20142;
constexpr uint16_t kNoProbeOnProbeBoard = 0x99;

}  // namespace

// The profile and the scanner's text are copied to locals so that the model and scanner locks are
// released before the snapshot lock is taken, while the record lock is held throughout. Keep this
// order of locks when adding a source.
ResultCode COrx::GetStatusText(bool& show, std::string& text, uint32_t& iconCode)
{
    // The probe and the status message are the data read's (record lock); the
    // profile comes with the specs (model lock).
    std::lock_guard recordLock(m_csRecord);
    int32_t selectedProfile = -1;
    std::string profileName;
    {
        std::lock_guard modelLock(m_csKinetra);
        selectedProfile = m_lSelectedProfile;
        profileName = m_strProfileName;
    }
    // An idle scanner tells its own state, a failed one its error.
    std::string scannerText;
    if (CScanner* scanner = ScannerDriver(); scanner != nullptr) {
        std::lock_guard scannerLock(scanner->ScannerLock());
        const uint32_t scannerMode = scanner->GetScannerMode();
        if (scannerMode == SCANNER_MODE_IDLE) scannerText = scanner->GetStatusText();
        // The test relies on the failure modes being consecutive values, so a new failure mode
        // must lie between these two to have its text shown.
        if (scannerMode >= SCANNER_MODE_FAILURE && scannerMode <= SCANNER_MODE_OVER_TEMPERATURE)
            scannerText = scanner->m_sStatusText;
    }
    std::lock_guard snapshotLock(m_csSnapshot);
    // Returns before the outputs are touched, so the caller's earlier text and icon remain.
    if (!m_bCommunicationOK) return ORX_ERROR_NOT_INITIALIZED;
    show = true;
    text.clear();
    iconCode = 0;
    const cTransEngine& trans = GlobalTransEngine();
    const sCurrentProbe& probe = m_CurrentProbe;
    // The order of the tests below is the priority. For example, an axis that is not reset hides a
    // shown power message, and the scanner's text appears only with user specs, because the tests
    // on the mode come first.
    const uint32_t mode = m_dwSpecsMode;
    // The first rule that applies gives the text.
    if (m_pSnapshot->ArmInfo.bAllAxesReset == 0) {
        text = trans.GetString(30042);
    } else if (m_StatusMessage.bShown) {
        text = m_StatusMessage.strText;
        iconCode = kPowerWarningCode;
    } else if (probe.qwProbeId == kNoProbeId) {
        text = trans.GetString(30023);
    } else if (probe.btByte != 0) {
        text = probe.wWord == kNoProbeOnProbeBoard ? trans.GetString(30076)
                                                   : platform::Format(trans.GetString(30059), probe.wWord);
    } else if (!probe.bScannerPresent) {
        text = trans.GetString(30057);
    } else if ((probe.dwStatusFlags & 0x20) != 0) {
        text = trans.GetString(30099);
    } else if ((probe.dwStatusFlags & kProbeFlagQualified) == 0) {
        text = trans.GetString(60036);
    } else if ((probe.dwStatusFlags & kProbeFlagQualificationAcceptable) == 0) {
        text = trans.GetString(60037);
    } else if (m_bOverLimit && m_dwHomePositionState != 1) {
        // Home position state 1 suppresses the over-limit text, so that the state's own text
        // further down can be reached.
        text = trans.GetString(30027);
    } else if (m_qwForcedProbeId != 0) {
        text = trans.GetString(30024);
    } else if (mode == SPECS_MODE_FACTORY) {
        text = trans.GetString(30025);
    } else if (mode != SPECS_MODE_USER) {
        // The factory mode is already handled, so this covers no specs, a blob file and a files
        // folder.
        text = trans.GetString(30026);
    } else if (!scannerText.empty()) {
        text = scannerText;
    } else if (m_dwHomePositionState == 1) {
        text = trans.GetString(30077);
        iconCode = kHomePositionCode;
    } else if (selectedProfile >= 0) {
        // Profile 0 is a valid selection; only a negative number means that none is selected.
        text = platform::Format(trans.GetString(30093), profileName);
    } else {
        show = false;
    }
    return 0;
}

// The third value selects the power source's text. For source 3 the first value tells whether the
// second is usable as a percentage: the values 1, 80, 3 give "80 %", and 0, 80, 3 give a fixed
// text. A value other than 1, 2 or 3 falls to the default text.
ResultCode COrx::GetPowerStatusText(std::string& text)
{
    if (!m_bCommunicationOK) return ORX_ERROR_NOT_INITIALIZED;
    const cTransEngine& trans = GlobalTransEngine();
    const sStatusMessage& power = m_StatusMessage;
    switch (power.nValues[2]) {
        case 1:
            text = trans.GetString(10094);
            break;
        case 2:
            text = trans.GetString(30029);
            break;
        case 3:
            text =
                power.nValues[0] != 0 ? platform::Format("%lu %%", power.nValues[1]) : trans.GetString(30031);
            break;
        default:
            text = trans.GetString(10046);
            break;
    }
    return 0;
}
