/*
 * Sends a widget command with at most one parameter; a parameter of 0 still counts as one, only an
 * empty optional omits it.
 */
#include "trackers/mx_tracker_widget_source.h"

#include "trackerlink/mx_packet.h"

void cMXAPIWidgetSource::Send(int32_t command, std::optional<int32_t> parameter, bool wait)
{
    const sMXCommandPacket packet = parameter ? MXCommand(command, {*parameter}) : MXCommand(command);
    m_Link.SendPacket(packet.Bytes());
    if (wait) m_Link.WaitForAnswer(command, cMXAPI::kDefaultWaitMs);
}
