/*
 * Stores what arrives about the tracker and hands it back as copies, so a caller works on its own
 * snapshot while a later setter replaces the member. Each setter changes its record in one locked
 * step; the setters that tell the widget do so after their inner scope has ended.
 * WriteSerialisedForms goes through three of the records in turn and fills the fixed character
 * areas of the private information.
 */
#include "trackers/qbk/tracker_state.h"

// Calling an empty std::function throws, so the test is what lets the state be built without a
// widget.
void cQBKTrackerState::PostWidgetUpdate(uint32_t code)
{
    if (m_widgetUpdate) m_widgetUpdate(code);
}

void cQBKTrackerState::SetTrackerInfo(const std::u16string& name, const std::u16string& productName,
                                      const std::u16string& serialNumber, const std::u16string& comment,
                                      const std::u16string& firmware)
{
    {
        // One lock spans all five fields, so TrackerInfo cannot return the name of one tracker
        // with the serial number of another.
        std::lock_guard lock(m_csTrackerInfo);
        m_TrackerInfo.SetName(name);
        m_TrackerInfo.SetProductName(productName);
        m_TrackerInfo.SetSerialNumber(serialNumber);
        m_TrackerInfo.SetComment(comment);
        m_TrackerInfo.SetInstalledFirmare(firmware);
        m_TrackerInfo.GetSerialised();
    }
    // The mutex is not recursive: a callback that reads TrackerInfo() on this thread would lock it
    // twice if this stood inside the scope above.
    PostWidgetUpdate(kWidgetUpdateTrackerInfo);
}

sQBKTrackerInfo cQBKTrackerState::TrackerInfo()
{
    std::lock_guard lock(m_csTrackerInfo);
    return m_TrackerInfo;
}

void cQBKTrackerState::SetCompensation(const std::u16string& text1, const std::u16string& text2,
                                       const std::u16string& text3, double value)
{
    std::lock_guard lock(m_csCompensation);
    m_Compensation.SetText1(text1);
    m_Compensation.SetText2(text2);
    m_Compensation.SetText3(text3);
    m_Compensation.SetValue(value);
    m_Compensation.GetSerialised();
}

void cQBKTrackerState::ClearCompensation()
{
    SetCompensation({}, {}, {}, 0);
}

void cQBKTrackerState::SetEnvironment(const sQBKEnvironment& environment)
{
    {
        std::lock_guard lock(m_csEnvironment);
        m_Environment = environment;
        m_Environment.GetSerialised();
    }
    PostWidgetUpdate(kWidgetUpdateEnvironment);
}

sQBKEnvironment cQBKTrackerState::Environment()
{
    std::lock_guard lock(m_csEnvironment);
    return m_Environment;
}

void cQBKTrackerState::SetPreconditions(std::vector<sQBKPrecondition> preconditions, bool tellWidget)
{
    {
        std::lock_guard lock(m_csPreconditions);
        // The list is replaced whole, so a reader gets either the old list or the new one, not a
        // mix.
        m_Preconditions = std::move(preconditions);
    }
    if (tellWidget) PostWidgetUpdate(kWidgetUpdateMeasurementStatus);
}

std::vector<sQBKPrecondition> cQBKTrackerState::Preconditions()
{
    std::lock_guard lock(m_csPreconditions);
    return m_Preconditions;
}

// The locks are taken one after another, so the three areas can reflect different moments. They
// guard the records only; the caller must keep other threads away from `info`. A form too long for
// its area does not stop the others from being written.
void cQBKTrackerState::WriteSerialisedForms(sPrivArmInfo& info)
{
    {
        std::lock_guard lock(m_csTrackerInfo);
        CopySerialisedForm(m_TrackerInfo.GetSerialised(), info.szTrackerText1, 200);
    }
    {
        std::lock_guard lock(m_csCompensation);
        CopySerialisedForm(m_Compensation.GetSerialised(), info.szTrackerText2, 200);
    }
    std::lock_guard lock(m_csEnvironment);
    CopySerialisedForm(m_Environment.GetSerialised(), info.szTrackerText3, 80);
}
