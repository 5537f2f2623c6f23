// cVentrelTrackerMoverQBK: the tracker's state as the library reports it, the
// measurement status and the status line.
#include "foundation/translation/trans_engine.h"
#include "platform/text.h"
#include "scanners/scanner.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/measurement_status.h"
#include "trackers/qbk/qbk_tracker_mover.h"

namespace {

// Runs an update's body; a failure is logged with the method's name and gives
// ORX_ERROR_UNKNOWN.
template <class Body>
ResultCode RunQBKUpdate(const char* method, Body body)
{
    // Success means only that the body did not throw; a body reports a failure by throwing. The
    // exception ends here, so the caller sees just a code and the details are in the log.
    try {
        body();
        return 0;
    } catch (const sQBKComError& e) {
        LogError("%s(%d) - %s -> 0x%lx", method, __LINE__, e.what, static_cast<uint32_t>(e.hr));
    } catch (const std::exception& e) {
        LogError("%s(%d) - %s", method, __LINE__, e.what());
    } catch (...) {
        LogError("%s(%d) - Unknown exception", method, __LINE__);
    }
    return ORX_ERROR_UNKNOWN;
}

// The scanner modes whose text the status line shows: idle and the failures.
bool QBKScannerModeShown(uint32_t mode)
{
    // The second test takes in each value from SCANNER_MODE_FAILURE to
    // SCANNER_MODE_OVER_TEMPERATURE, so it depends on the numbering: a mode inserted between the
    // two would be shown as well.
    return mode == SCANNER_MODE_IDLE ||
           (mode >= SCANNER_MODE_FAILURE && mode <= SCANNER_MODE_OVER_TEMPERATURE);
}

// `get` is handed the address of a local text, and CheckCall stands before the return, so a failed
// getter raises instead of passing on an empty or partial text.
std::u16string ReadQBKText(auto get, const char* what)
{
    std::u16string text;
    CheckCall(get(&text), what);
    return text;
}

}  // namespace

// All five texts are read before m_State is touched. If one getter fails, the earlier tracker info
// stays whole instead of being mixed with new values.
ResultCode cVentrelTrackerMoverQBK::UpdateTrackerInfo(qbk::ITracker* tracker)
{
    cComPtr<qbk::ITracker> owned(tracker);  // released here in every case
    return RunQBKUpdate("cVentrelTrackerMoverQBK::UpdateTrackerInfo", [&] {
        // A missing tracker is an error here: the throw is logged by RunQBKUpdate, the method
        // returns ORX_ERROR_UNKNOWN and the stored info is kept.
        if (!owned) throw sQBKComError{qbk::E_Pointer, "Tracker"};
        const auto name = ReadQBKText([&](std::u16string* t) { return owned->get_Name(t); }, "Name");
        const auto product =
            ReadQBKText([&](std::u16string* t) { return owned->get_ProductName(t); }, "ProductName");
        const auto serial =
            ReadQBKText([&](std::u16string* t) { return owned->get_SerialNumber(t); }, "SerialNumber");
        const auto comment = ReadQBKText([&](std::u16string* t) { return owned->get_Comment(t); }, "Comment");
        const auto firmware = ReadQBKText([&](std::u16string* t) { return owned->get_InstalledFirmware(t); },
                                          "InstalledFirmware");
        m_State.SetTrackerInfo(name, product, serial, comment, firmware);
    });
}

ResultCode cVentrelTrackerMoverQBK::UpdateTrackerCompensation(qbk::IUnknown* compensation)
{
    return RunQBKUpdate("cVentrelTrackerMoverQBK::UpdateTrackerCompensation", [&] {
        // Here null is a valid input, meaning that there is no compensation: the stored one is
        // cleared and the update succeeds.
        if (!compensation) {
            m_State.ClearCompensation();
            return;
        }
        // As with the tracker info, the number and the three texts are collected first and stored
        // in one call, so a failed read keeps the previous compensation.
        const auto c = AsInterface<qbk::ICompensation>(compensation, qbk::IID_Compensation, "Compensation");
        double number = 0;
        CheckCall(c->get_Number(&number), "Compensation.Number");
        const auto first =
            ReadQBKText([&](std::u16string* t) { return c->get_FirstText(t); }, "Compensation");
        const auto second =
            ReadQBKText([&](std::u16string* t) { return c->get_SecondText(t); }, "Compensation");
        const auto third =
            ReadQBKText([&](std::u16string* t) { return c->get_ThirdText(t); }, "Compensation");
        m_State.SetCompensation(first, second, third, number);
    });
}

ResultCode cVentrelTrackerMoverQBK::UpdateEnvironmentalValues(sQBKEnvironment environment)
{
    return RunQBKUpdate("cVentrelTrackerMoverQBK::UpdateEnvironmentalValues",
                        [&] { m_State.SetEnvironment(environment); });
}

// Replaces the stored list on success and on failure alike; the flag passed with it tells the two
// apart.
ResultCode cVentrelTrackerMoverQBK::UpdateMeasurementPreconditions(qbk::IUnknown* collection)
{
    return RunQBKUpdate("cVentrelTrackerMoverQBK::UpdateMeasurementPreconditions", [&] {
        // The list starts empty and takes the items one by one: a read that fails
        // leaves those read before it (and tells the widget nothing).
        std::vector<sQBKPrecondition> preconditions;
        // The inner try stores what was read, then rethrows so that RunQBKUpdate logs the cause.
        // With three items and a failing read at index 1, the state gets the one item of index 0
        // with false, and the method returns ORX_ERROR_UNKNOWN. If the collection itself cannot be
        // read, an empty list is stored.
        try {
            const auto list =
                AsInterface<qbk::ICollection>(collection, qbk::IID_PreconditionCollection, "Preconditions");
            int32_t count = 0;
            CheckCall(list->get_Count(&count), "Preconditions.Count");
            for (int32_t index = 0; index < count; ++index) {
                const auto p = GetInterface<qbk::IPrecondition>(
                    [&](qbk::IUnknown** o) { return list->get_Item(index, o); }, qbk::IID_Precondition,
                    "Precondition");
                // Filled by four separate calls and appended only after the last one succeeds, so
                // the list holds no half-read item.
                sQBKPrecondition precondition;
                CheckCall(p->get_FirstText(&precondition.mText), "Precondition");
                CheckCall(p->get_Number(&precondition.mNumber), "Precondition");
                CheckCall(p->get_SecondText(&precondition.mText2), "Precondition");
                CheckCall(p->get_ThirdText(&precondition.mText3), "Precondition");
                preconditions.push_back(std::move(precondition));
            }
        } catch (...) {
            m_State.SetPreconditions(std::move(preconditions), false);
            throw;
        }
        m_State.SetPreconditions(std::move(preconditions), true);
    });
}

// The value goes to m_Queue, where GetMeasurementStatus and GetMeasurementState read it back.
// GetStatusText does not use it; it asks the tracker directly.
ResultCode cVentrelTrackerMoverQBK::UpdateMeasurementStatus(int32_t status)
{
    m_Queue.SetMeasurementStatus(status);
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::GetMeasurementStatus(std::string& text, uint32_t& state)
{
    MeasurementStatusToState(m_Queue.MeasurementStatus(), m_State.Preconditions(), text, state);
    return 0;
}

// Same translation as GetMeasurementStatus, but for callers that want only the state: it passes an
// empty precondition list and drops the text.
ResultCode cVentrelTrackerMoverQBK::GetMeasurementState(uint32_t& state)
{
    std::string text;
    MeasurementStatusToState(m_Queue.MeasurementStatus(), {}, text, state);
    return 0;
}

ResultCode cVentrelTrackerMoverQBK::GetMoverStatistics(std::string& text)
{
    text = m_Queue.Statistics();
    return 0;
}

// Sources are tried in order: the probe's own status, then the tracker, then either the scanner or
// the preconditions. The first that applies decides the line. A return of 0 with `show` false
// means there is nothing to display.
ResultCode cVentrelTrackerMoverQBK::GetStatusText(bool& show, std::string& text, uint32_t& iconCode)
{
    // Comes before the outputs are set, so without communication the caller's variables keep their
    // values.
    if (!m_bCommunicationOK) return ORX_ERROR_NOT_INITIALIZED;
    // These defaults are the answer for each early return below, so they have to be set before the
    // first of them.
    show = false;
    text.clear();
    iconCode = kStatusIconTracker;
    const cTransEngine& trans = GlobalTransEngine();
    const sCurrentProbe probe = CurrentProbeCopy();
    // A probe status with a text of its own ends the search here, before a library call is made.
    if (const auto id = ProbeStatusTextId(probe.qwProbeId, probe.bScannerPresent, probe.dwStatusFlags)) {
        show = true;
        text = trans.GetString(*id);
        return 0;
    }
    // The status is read live, with no lock of the mover held across the library
    // calls; a tracker that cannot be read shows nothing rather than failing the caller.
    int32_t status = 0;
    // Only the integer status leaves this block; the interfaces are released at its end, before
    // the record lock is taken below.
    try {
        cComPtr<qbk::ITracker> tracker = Tracker();
        if (!tracker) return 0;
        const auto measurement =
            GetInterface<qbk::IMeasurement>([&](qbk::IUnknown** o) { return tracker->get_Measurement(o); },
                                            qbk::IID_Measurement, "Measurement");
        const auto statusObject = GetInterface<qbk::IMeasurementStatus>(
            [&](qbk::IUnknown** o) { return measurement->get_Status(o); }, qbk::IID_MeasurementStatus,
            "Status");
        CheckCall(statusObject->get_Value(&status), "Status.Value");
    } catch (const sQBKComError& e) {
        std::u16string description;
        m_Library.TakeErrorInfo(description);
        LogTrace("%s - %s -> 0x%lx", "cVentrelTrackerMoverQBK::GetStatusText", e.what,
                 static_cast<uint32_t>(e.hr));
        return 0;
    }
    // With status 1 and an idle scanner the scanner's text is shown; with status 1 and a scanner
    // in a mode that is not shown, or no scanner, the line stays hidden. With status 2 the scanner
    // is not asked and the precondition text follows.
    if (status != 2) {
        // A tracker that can measure leaves the line to an idle or failed scanner.
        // The scanner is the record lock's; no library call is made meanwhile.
        std::lock_guard recordLock(m_csRecord);
        if (CScanner* scanner = ScannerDriver(); scanner != nullptr) {
            // Taken inside the record lock, in that order. It covers both the mode and the text,
            // so the text belongs to the mode that was tested.
            std::lock_guard scannerLock(scanner->ScannerLock());
            if (QBKScannerModeShown(scanner->GetScannerMode())) {
                show = true;
                text = scanner->GetStatusText();
            }
        }
        return 0;
    }
    show = true;
    // No text from the stored preconditions is not an error: the line is still shown, with a
    // general translated text in its place.
    const auto shown = PreconditionStatusText(m_State.Preconditions());
    text = shown ? platform::Utf16ToUtf8(*shown) : trans.GetString(kStatusTextNoPrecondition);
    return 0;
}
