// COrx: the operations with which the scanner loop drives the arm's triggering
// and reads its frames, and the laser sensor's switch and status.
#include <cstring>

#include "arm/mover/orx.h"
#include "arm/mover/probes/probe_change_texts.h"
#include "foundation/log/log.h"
#include "scanners/scanner.h"
#include "scanners/scanner_factory.h"
#include "scanners/settings/scanning_settings.h"

using namespace probechange;

namespace {

// The flush gives up after ten rounds, which is 10 x 50 = 500 ms of pauses plus the time of the
// calls.
constexpr uint32_t kFlushRounds = 10;
constexpr uint32_t kFlushPauseMs = 50;
// Trigger-counter flags of a probe-management request.
constexpr uint8_t kCountTriggers = 3;
// The probe management while no scanner triggers: no probe, 1 reading.
constexpr uint8_t kUntriggeredMode = 33;

// Raises `call` with the link's code of its last failure.
[[noreturn]] void RaiseLinkFailure(COrxMotherboard& motherboard, const char* call)
{
    const uint32_t code = motherboard.GetLastErrorCode();
    RaiseError("%s -> 0x%lx (%s)", call, code, ::GetErrorText(code));
}

// The event sources that triggered scanner frames come from.
bool IsTriggerSource(uint32_t mode)
{
    // Source 3 is left out: the solvers use it for the probe board, so its events never count as a
    // scanner trigger.
    return mode == 1 || mode == 2 || mode == 4 || mode == 5;
}

}  // namespace

// Sends the current probe's own management bytes, read from its data block, to the arm.
// Scanning_DisableTriggering replaces them in the arm with fixed values but leaves the block
// alone, so calling this again restores the probe's mode.
ResultCode COrx::Scanning_EnableTriggering()
{
    // A plain RaiseError does not touch this variable, so the unknown error stands unless a more
    // specific code is stored, as RaiseErrorCode is given the variable to do.
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::Scanning_EnableTriggering", result, [&]() -> ResultCode {
        const auto block = m_CurrentProbe.ProbeData.View();
        const auto mode = probe_bytes::Read<uint8_t>(block, kEventManagementByte);
        LogTrace("ForceProbeManagement(byEventManagement=%lu)...", static_cast<uint32_t>(mode));
        // The trigger-counter flags go only to an event board that supports the counter; otherwise
        // the request carries 0.
        const uint8_t flags = m_pMotherboard->IsEventBoardTriggerCounterSupported() ? kCountTriggers : 0;
        if (!m_pMotherboard->ForceProbeManagement(probe_bytes::Read<uint8_t>(block, kProbeManagementByte),
                                                  mode, probe_bytes::Read<uint8_t>(block, kReadingsByte),
                                                  probe_bytes::Read<uint16_t>(block, kDelayByte), flags,
                                                  false, true))
            RaiseLinkFailure(*m_pMotherboard, "m_pMotherboard->ForceProbeManagement");
        return 0;
    });
}

ResultCode COrx::Scanning_DisableTriggering()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::Scanning_DisableTriggering", result, [&]() -> ResultCode {
        if (!m_pMotherboard->ForceProbeManagement(0, kUntriggeredMode, 1, 0, 0, false, true))
            RaiseLinkFailure(*m_pMotherboard, "m_pMotherboard->ForceProbeManagement");
        return 0;
    });
}

// Empties the arm's event queue until a round finds no synced event. For example, rounds that find
// 5, 2 and 0 synced events end in the third round, after two pauses of 50 ms.
ResultCode COrx::Scanning_FlushMoverEvents()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::Scanning_FlushMoverEvents", result, [&]() -> ResultCode {
        for (uint32_t round = 0; round < kFlushRounds; ++round) {
            if (!m_pMotherboard->GetEvents()) RaiseError("m_pMotherboard->GetEvents");
            // Counted before the queue is cleared, because afterwards the count would no longer
            // tell whether synced events were still arriving.
            const uint32_t synced = m_pMotherboard->GetNumberOfQueuedEvents(true);
            LogTrace("Arm events remaining - synced/total = %lu/%lu", synced,
                     m_pMotherboard->GetNumberOfQueuedEvents(false));
            if (!m_pMotherboard->ClearEventsQueue(true)) RaiseError("m_pMotherboard->ClearEventsQueue");
            if (synced == 0) return 0;
            m_context.clock.Sleep(kFlushPauseMs);
        }
        // Reached only when all ten rounds found synced events, which means that the arm is still
        // producing them.
        RaiseError("Unable to clear arm events buffer");
    });
}

// Answers 1 only for a new, synced position whose event source is the one that the current probe's
// management byte selects. Without an event board the answer is 0, and the return code is 0 in
// every case.
ResultCode COrx::Scanning_IsTriggeredPosAvailable(uint8_t& available)
{
    available = 0;
    if (m_Boards.event == nullptr || !m_bNewPosition || !m_pMotherboard->IsLastEventSynced()) return 0;
    // Only the low five bits hold the source to compare: a management byte of 0x22 gives 0x22 &
    // 0x1F = 2, which matches an event of source 2. Without the mask the upper bits would make the
    // comparison fail.
    const uint32_t mode =
        probe_bytes::Read<uint8_t>(m_CurrentProbe.ProbeData.View(), kEventManagementByte) & 0x1F;
    const bool fromTrigger =
        IsTriggerSource(mode) && mode == m_pMotherboard->GetLastPositionEventHeader().byEventSource;
    available = fromTrigger ? 1 : 0;
    return 0;
}

ResultCode COrx::Scanning_MoverProvidesTriggerCounter(uint8_t& provides)
{
    provides = m_pMotherboard->IsEventBoardTriggerCounterSupported() ? 1 : 0;
    return 0;
}

ResultCode COrx::Scanning_SetTriggerGenerator(uint32_t periodMs)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::Scanning_SetTriggerGenerator", result, [&]() -> ResultCode {
        // One byte carries the period, so periodMs must lie within 0 to 255.
        if (!m_pMotherboard->SetTriggerGenerator(static_cast<uint8_t>(periodMs)))
            RaiseLinkFailure(*m_pMotherboard, "m_pMotherboard->SetTriggerGenerator");
        return 0;
    });
}

ResultCode COrx::Scanning_FeedMoverFrame(uint32_t triggered, sMoverFrame& frame)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::Scanning_FeedMoverFrame", result, [&]() -> ResultCode {
        // Cleared before the first return, so a caller that gets ORX_ERROR_NOT_FOUND holds an
        // empty frame and not the data of an earlier one.
        frame = sMoverFrame{};
        // A position is fed once: an untriggered request without a new one has nothing.
        if (triggered == 0 && !m_bNewPosition) return ORX_ERROR_NOT_FOUND;
        frame.MoverInputType = MOVER_INPUT_ARM;
        frame.ArmInfoWord = m_dwEncoderBoardCount;
        // The raw sample is read into the live position record first and the frame gets a copy of
        // its leading bytes, so feeding a frame also changes what the live record holds.
        sPositionRecord& position = m_pLive->Position;
        uint32_t readings = 0;
        if (const ResultCode code = StoreRawArmPos(
                readings, std::span<std::byte, kArmSampleBlockSize>(
                              reinterpret_cast<std::byte*>(position.btArmSample), kArmSampleBlockSize));
            code != 0)
            RaiseErrorCode(result, code, "StoreRawArmPos -> 0x%lx (%s)", code, ::GetErrorText(code));
        frame.PositionWord = readings;
        std::memcpy(frame.ArmPosition, position.btArmSample, kArmPositionBlockSize);
        return 0;
    });
}

// Splits the low four bits of the event board's data byte, one button each: 0x05 gives button0 =
// 1, button1 = 0, button2 = 1 and button3 = 0. Without an event board the call raises before any
// of the four outputs is written.
ResultCode COrx::Scanning_GetButtonStates(uint8_t& button0, uint8_t& button1, uint8_t& button2,
                                          uint8_t& button3)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::Scanning_GetButtonStates", result, [&]() -> ResultCode {
        const sBoardInfo* event = m_pMotherboard->GetEventBoardData(0);
        if (event == nullptr) RaiseError("pSrc != NULL");
        const uint8_t byte = event->other.byEventBoardData;
        button0 = byte & 1;
        button1 = (byte >> 1) & 1;
        button2 = (byte >> 2) & 1;
        button3 = (byte >> 3) & 1;
        return 0;
    });
}

ResultCode COrx::SensorOnOff(bool)
{
    constexpr const char* kMethod = "COrx::SensorOnOff";
    ResultCode result = ORX_ERROR_UNKNOWN;
    const ResultCode final = KELT_GUARDED(kMethod, result, [&]() -> ResultCode {
        // The sensor toggles: the flag of the request is not used.
        LogTrace("%s ...", kMethod);
        ResultCode code = 0;
        if (CScanner* scanner = ScannerDriver(); scanner != nullptr) {
            code = scanner->SensorOnOff(0);
        } else {
            // A scanner of its own, only to switch the sensor.
            const sScannerServices services{
                .clock = m_context.clock, .settings = ScanningSettings(), .serviceLevel = m_ServiceLevel};
            // A context without a factory and a factory that creates nothing end alike in a null
            // pointer, so the one check below covers both.
            std::unique_ptr<CScanner> temporary =
                m_context.pScannerFactory != nullptr
                    ? m_context.pScannerFactory->CreateScanner(PROBE_TYPE_BRX_SCANNER, -1, services)
                    : nullptr;
            if (temporary == nullptr) RaiseError("No scanner driver for probe type %ld", 13L);
            temporary->SettingsChanged(0);
            code = temporary->SensorOnOff(0);
        }
        if (code != 0)
            RaiseErrorCode(result, code, "pScanner->SensorOnOff -> 0x%lx (%s)", code, ::GetErrorText(code));
        return 0;
    });
    // Placed after the guarded block so that it runs on success and on failure. From then on
    // SensorStatus no longer sets the requested state to 1 by itself.
    m_bScannerInitialized = false;
    return final;
}

// The requested state is both input and output: an initialised scanner forces it to 1, otherwise
// the caller's value counts. If that value is 0, the method returns success without writing the on
// state, so the caller must preset it.
ResultCode COrx::SensorStatus(uint8_t& requested, uint8_t& on)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::SensorStatus", result, [&]() -> ResultCode {
        if (m_bScannerInitialized)
            requested = 1;
        else if (requested == 0)
            return 0;
        CScanner* scanner = ScannerDriver();
        if (scanner == nullptr) {
            // Without a scanner driver there is no mode to ask for, so a requested sensor is
            // reported as on.
            on = 1;
            return 0;
        }
        const cMoverScanner* options = ScanningSettings().GetMoverScanner();
        if (options == nullptr) RaiseError("m_pMoverScanner != NULL");
        std::lock_guard scannerLock(scanner->ScannerLock());
        // On needs both conditions: the settings name this scanner kind and the driver is idle.
        // The mode is read under the scanner's lock.
        on = options->GetProbeKind() == PROBE_TYPE_BRX_SCANNER &&
             scanner->GetScannerMode() == SCANNER_MODE_IDLE;
        return 0;
    });
}
