#pragma once
// The tracker-server link as the mover base uses it for laser tracking of the arm:
// an ILaserTrackerClient over cMXAPI. The main thread puts
// LaserTrackerLinkFactory into the mover context, so every mover holds a link to
// the server named by the LaserTracker settings.

#include <functional>
#include <memory>

#include "foundation/operator/error_box.h"
#include "movers/laser_tracker_client.h"
#include "trackerlink/mx_api.h"

class cLaserTrackerLink : public ILaserTrackerClient {
public:
    // `messageBox` shows the link's failures to the operator (null: only logged).
    cLaserTrackerLink(const CKeltSettings& settings, platform::Clock& clock, ui::IMessageBox* messageBox)
        : m_ErrorBox(messageBox),
          m_Link(sMXAPIOptions{.settings = settings, .clock = clock, .pErrorShow = &m_ErrorBox})
    {
    }

    ResultCode Init() override { return m_Link.Init(); }
    void Close() override { m_Link.Close(); }
    bool IsRunning() const override { return m_Link.IsRunning(); }
    ResultCode LastResultCode() const override { return m_Link.GetLastErrorCode(); }
    std::string LastErrorText() const override { return m_Link.LastErrorText(); }
    MXMeasurementRecordBytes LatestMeasurement() const override;

    cMXAPI& Link() { return m_Link; }

private:
    ui::cErrorBox m_ErrorBox;
    cMXAPI m_Link;
};

// Makes links to the server named by `settings`, timed on `clock`, showing
// failures with `messageBox`; all three must outlive the links.
std::function<std::unique_ptr<ILaserTrackerClient>()> LaserTrackerLinkFactory(const CKeltSettings& settings,
                                                                              platform::Clock& clock,
                                                                              ui::IMessageBox* messageBox);
