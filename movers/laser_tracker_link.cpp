/*
 * Turns the link's latest measurement into the plain byte record the mover base reads, and
 * supplies the factory that creates such links.
 */
#include "movers/laser_tracker_link.h"

#include <cstring>

static_assert(sizeof(sMXMeasurementRecord) == kMXMeasurementRecordSize);

MXMeasurementRecordBytes cLaserTrackerLink::LatestMeasurement() const
{
    const sMXMeasurementRecord record = m_Link.GetLatestMeasurement();
    MXMeasurementRecordBytes bytes{};
    // The data follows directly after lKind; bytes that neither copy reaches stay zero.
    std::memcpy(bytes.data(), &record.lKind, sizeof record.lKind);
    std::memcpy(bytes.data() + sizeof record.lKind, record.data.data(), record.data.size());
    return bytes;
}

std::function<std::unique_ptr<ILaserTrackerClient>()> LaserTrackerLinkFactory(const CKeltSettings& settings,
                                                                              platform::Clock& clock,
                                                                              ui::IMessageBox* messageBox)
{
    // Each call builds a separate link and returns it before Init has been called, which is left
    // to the holder.
    return [&settings, &clock, messageBox]() -> std::unique_ptr<ILaserTrackerClient> {
        return std::make_unique<cLaserTrackerLink>(settings, clock, messageBox);
    };
}
