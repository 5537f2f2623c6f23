// cVentrelTrackerMoverQBK: the data cycle, the measurement pushes, the position of
// one measurement and the arm information.
#include <cstring>
#include <cwchar>

#include "foundation/translation/trans_engine.h"
#include "platform/format.h"
#include "platform/text.h"
#include "trackers/mx_tracker_errors.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/position_flags.h"
#include "trackers/qbk/qbk_tracker_mover.h"

namespace {

constexpr uint32_t kQBKTextDisconnected = 10081;
constexpr uint32_t kQBKTextNoMeasurementStatus = 10035;
constexpr uint32_t kQBKTextConnected = 30128;
constexpr std::size_t kQBKSerialChars = 40;

// The position record's three last words: the probe face, the LEDs used and the
// auxiliary word of the measurement.
constexpr std::size_t kQBKFaceWordOffset = 22532;
constexpr std::size_t kQBKLedsWordOffset = 22536;
constexpr std::size_t kQBKAuxiliaryWordOffset = 22540;

// Writes by byte offset into the position record; memcpy makes no demand on alignment or type. The
// size check matters because the words lie 4 bytes apart: an 8-byte value at 22532 would also
// overwrite the word at 22536.
template <class T>
void WriteQBKPositionWord(sPositionRecord& position, std::size_t offset, T value)
{
    static_assert(sizeof(T) == 4);
    std::memcpy(reinterpret_cast<std::byte*>(&position) + offset, &value, sizeof value);
}

// The serial text's number; 0 when it does not start with one.
uint32_t QBKSerialNumberValue(const std::u16string& serial)
{
    const std::string text = platform::Utf16ToUtf8(serial);
    // The fixed base 10 keeps leading zeros from meaning octal: "00123A" gives 123 and "A12" gives
    // 0.
    return static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

ResultCode cVentrelTrackerMoverQBK::PushMeasurement(qbk::IUnknown* measurement, bool dro)
{
    // The leading :: picks the free function; without it the name would find this method, which
    // hides the free one.
    return ::PushMeasurement(m_Queue, measurement, dro);
}

// Getting no measurement is no failure: the result is 0 either way, and `dequeued` tells whether
// m_CurrentRecord was refilled.
ResultCode cVentrelTrackerMoverQBK::DequeueMeasurement(bool& dequeued)
{
    std::lock_guard lock(m_csCurrentRecord);
    dequeued = m_Queue.PopMeasurement(m_CurrentRecord) == 0;
    return 0;
}

// Runs one cycle: apply a probe change, take a measurement from the queue, turn it into a
// position, fill in probe and mover data, then publish m_pLive to the caller and the snapshot. The
// record lock spans everything from the dequeue to the two copies, so both show the same state.
// The stationary measurement and the notices stay outside it.
bool cVentrelTrackerMoverQBK::GetData(sMachineState* state)
{
    constexpr const char* kMethod = "cVentrelTrackerMoverQBK::GetData";
    bool ok = false;
    // Before the record lock: the change waits for the tracker's answers and takes
    // the lock only while it writes the probe. It reports its own failures.
    if (m_lDisconnected.load() == 0) {
        uint8_t changed = 0;
        ManageProbeChange(changed);
    }
    {
        std::lock_guard recordLock(m_csRecord);
        ok = KELT_STORING_ERROR(kMethod, ok, [&]() -> bool {
            // Tested again because the tracker may have disconnected since the test above, which
            // ran without the lock.
            if (m_lDisconnected.load() != 0)
                RaiseError("%s", GlobalTransEngine().GetString(kQBKTextDisconnected));
            if (const ResultCode code = DequeueMeasurement(m_bNewRecord); code != 0)
                RaiseError("DequeueMeasurement -> 0x%lx (%s)", code, ::GetErrorText(code));
            if (BoostFrequency() || (m_bNewRecord && m_CurrentProbe.bScannerPresent)) {
                sPositionRecord& position = m_pLive->Position;
                {
                    std::lock_guard buttonLock(m_csButtons);
                    // Saved before LoopMeasurement resets m_pLive; it compares these with the new
                    // buttons to detect a press.
                    std::copy(std::begin(position.btButtons), std::end(position.btButtons),
                              m_btPreviousButtons.begin());
                }
                const int32_t type = m_CurrentProbe.nProbeType;
                if (IsScannerProbeType(type)) {
                    LoopScanner();
                } else {
                    if (const ResultCode code = LoopMeasurement(); code != 0)
                        RaiseError("LoopMeasurement -> 0x%lx (%s)", code, ::GetErrorText(code));
                    // Has to follow LoopMeasurement, which assigns the flags anew and could bring
                    // the bit back.
                    if (!ProbeTypeKeepsValidBit(type)) m_pLive->Position.dwPositionFlags &= ~kPositionValid;
                }
                UpdateIdleTime();
            } else if (m_context.pNewDataFlag != nullptr) {
                m_context.pNewDataFlag->store(false);
            }
            // The scanner's settings may have been read again since the last cycle.
            TellQueueTheProbe();
            if (!GetProbeData()) RaiseError("Can't get probe data");
            if (!GetMoverData()) RaiseError("Can't get mover data");
            SetLastErrorText({});
            ++m_dwConnectionCount;
            m_bCommunicationOK = true;
            m_bDataReceived = true;
            m_RateMeter.Update();
            return true;
        });
        FinishStatus(ok);
        // GetMoverData sets 1 for measurement states 2 and 3. The connected text then stands,
        // unless GetStatusText has something to show: that text replaces it and the status goes
        // back to 2.
        if (ok && m_pLive->ArmInfo.dwDataStatus == 1) {
            WriteStatusText(GlobalTransEngine().GetString(kQBKTextConnected));
            bool show = false;
            std::string text;
            uint32_t icon = 0;
            if (GetStatusText(show, text, icon) == 0 && show) {
                m_pLive->ArmInfo.dwDataStatus = 2;
                WriteStatusText(text);
            }
        }
        if (state != nullptr) *state = *m_pLive;
        CopyLiveToSnapshot();
    }
    // Takes the record lock itself, so it must come after the block that held it.
    MeasureStationaryIfAsked();
    ShowProbeChangeNotices();
    return ok;
}

// Builds the position from the current record while GetData holds the record lock. For one probe
// type it also watches the buttons, but merely notes a wanted stationary measurement in
// m_bStationaryAsked, for MeasureStationaryIfAsked to carry out.
ResultCode cVentrelTrackerMoverQBK::LoopMeasurement()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cVentrelTrackerMoverQBK::LoopMeasurement", result, [&]() -> ResultCode {
        m_pLive->Reset();
        sPositionRecord& position = m_pLive->Position;
        const int32_t type = m_CurrentProbe.nProbeType;
        {
            // `record` is a reference, so the lock has to last until the final read from it;
            // DequeueMeasurement refills the record under the same lock.
            std::lock_guard lock(m_csCurrentRecord);
            const sQBKMeasurementRecord& record = m_CurrentRecord;
            if (record.Type == sQBKMeasurementRecord::kNoRecord) {
                if (m_context.pNewDataFlag != nullptr) m_context.pNewDataFlag->store(false);
            } else {
                SignalNewData();
                position.dwPositionFlags = MeasurementPositionFlags(type, record);
                position.dProbePosition[0] = record.X;
                position.dProbePosition[1] = record.Y;
                position.dProbePosition[2] = record.Z;
                std::copy(record.Rotation.begin(), record.Rotation.end(),
                          std::begin(position.dProbeOrientation));
                WriteQBKPositionWord(position, kQBKFaceWordOffset, record.ProbeFaceID);
                WriteQBKPositionWord(position, kQBKLedsWordOffset, record.dwNbLEDsUsed);
                WriteQBKPositionWord(position, kQBKAuxiliaryWordOffset, record.dwAuxiliary);
                std::lock_guard buttonLock(m_csButtons);
                std::copy_n(m_btButtons.begin(), 3, std::begin(position.btButtons));
            }
        }
        position.dwAcquisitionWord = 1;
        if (type == PROBE_TYPE_TRACKER_1) {
            std::array<uint8_t, 4> buttons{};
            std::copy(std::begin(position.btButtons), std::end(position.btButtons), buttons.begin());
            std::lock_guard buttonLock(m_csButtons);
            if (IsButtonPress(buttons, m_btPreviousButtons)) {
                LogTrace("Button A/B pressed -> MeasureStationary...");
                // Taken once GetData released the record lock: the tracker may take its time.
                m_bStationaryAsked = true;
            }
        }
        return 0;
    });
}

// Carries out what LoopMeasurement noted. The result goes into the queue, so it can become a
// position in a later GetData cycle. As GetData's guarded part has ended, COM failures are caught
// and logged here and do not change that cycle's result.
void cVentrelTrackerMoverQBK::MeasureStationaryIfAsked()
{
    {
        std::lock_guard lock(m_csRecord);
        // The flag is read and cleared together under the lock, so a request is used up even when
        // the measurement then fails.
        if (!std::exchange(m_bStationaryAsked, false)) return;
    }
    try {
        cComPtr<qbk::ITracker> tracker = Tracker();
        if (!tracker) return;
        const auto measurement =
            GetInterface<qbk::IMeasurement>([&](qbk::IUnknown** o) { return tracker->get_Measurement(o); },
                                            qbk::IID_Measurement, "Measurement");
        cComPtr<qbk::IUnknown> stationary;
        CheckCall(measurement->MeasureStationary(stationary.Put()), "MeasureStationary");
        if (!stationary) {
            LogTrace("m_pTracker->Measurement->MeasureStationary() -> nullptr");
            return;
        }
        PushMeasurement(stationary.Get(), false);
    } catch (const sQBKComError& e) {
        LogError("%s(%d) - %s -> 0x%lx", "cVentrelTrackerMoverQBK::LoopMeasurement", __LINE__, e.what,
                 static_cast<uint32_t>(e.hr));
    }
}

bool cVentrelTrackerMoverQBK::GetMoverData()
{
    sArmInfo& info = m_pLive->ArmInfo;
    info.dwComponentIdCount = 1;
    info.qwComponentIds[0] = 1;
    const sQBKTrackerInfo trackerInfo = m_State.TrackerInfo();
    // The whole array is cleared first, so a shorter serial leaves no characters of a longer one
    // behind and ends with a zero.
    std::fill(std::begin(info.wszSerialNumber), std::end(info.wszSerialNumber), u'\0');
    const std::u16string serial = trackerInfo.mSerialNumber.substr(0, kQBKSerialChars - 1);
    std::copy(serial.begin(), serial.end(), std::begin(info.wszSerialNumber));
    // Taken from the full text, not from the copy cut to 39 characters.
    info.dwSerialNumber = QBKSerialNumberValue(trackerInfo.mSerialNumber);
    info.nMoverType = m_eMoverType;
    info.bRemoteMouse = m_RemoteMouse.IsOn() ? 1 : 0;
    info.bAllAxesReset = 1;
    std::fill(std::begin(info.btResetDone), std::end(info.btResetDone), uint8_t{1});
    info.bHeadLight = m_bHasHeadLight ? 1 : 0;
    info.dwEncoderBoardCount = 2;
    info.dwDataStatus = 2;
    std::string text;
    uint32_t state = 0;
    // A failed status query changes the text but not the status, which stays 2, and the method
    // still returns true.
    if (GetMeasurementStatus(text, state) != 0) {
        text = GlobalTransEngine().GetString(kQBKTextNoMeasurementStatus);
    } else if (state == 2 || state == 3) {
        info.dwDataStatus = 1;
    }
    WriteStatusText(text);
    m_State.WriteSerialisedForms(m_pLive->PrivArmInfo);
    return true;
}
