/*
 * Joins a link to a scripted socket and drains what it sent or measured, so each call returns only
 * what came since the last.
 */
#include "tests/trackerlink/support/scripted_link.h"

namespace trackerlinktest {

ScriptedLinkTest::ScriptedLinkTest()
{
    script->pTracker = &tracker;
    // Without a clock, an empty queue would read as a closed stream instead of a time-out.
    script->pClock = &clock;
    link = std::make_unique<cMXAPI>(sMXAPIOptions{
        .settings = settings, .clock = clock, .socketFactory = ScriptedSockets(script), .pWidget = &widget});
    EXPECT_EQ(link->Connect("127.0.0.1", 700), 0u);
}

std::vector<int32_t> ScriptedLinkTest::TakeSentIds()
{
    std::vector<int32_t> ids = tracker.CommandIds();
    tracker.ClearCommands();
    return ids;
}

std::vector<sMXMeasurementRecord> ScriptedLinkTest::TakeMeasurements()
{
    std::vector<sMXMeasurementRecord> records;
    sMXMeasurementRecord record;
    while (link->PopMeasurement(record) == 0) records.push_back(record);
    return records;
}

}  // namespace trackerlinktest
