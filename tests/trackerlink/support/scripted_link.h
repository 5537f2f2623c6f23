#pragma once
// A link without its thread, connected to a scripted socket that a simulated
// tracker answers at once, on a fake clock that a read of an empty stream moves
// by one slice: the test thread sends, waits and reads, all in fake time.

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"
#include "sim/tracker/sim_tracker.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/trackerlink/support/link_fixture.h"
#include "tests/trackerlink/support/scripted_socket.h"
#include "trackerlink/mx_api.h"

namespace trackerlinktest {

class ScriptedLinkTest : public ::testing::Test {
protected:
    ScriptedLinkTest();

    // Replaces the tracker's configuration.
    void Configure(const simtracker::sSimTrackerConfig& config) { tracker.SetConfig(config); }
    // Hands `packet` to the link as if it had been read.
    bool Feed(const simtracker::Bytes& packet) { return link->ReceiveData(std::as_bytes(std::span(packet))); }
    // Ids of the commands sent since the last call.
    std::vector<int32_t> TakeSentIds();
    std::vector<sMXMeasurementRecord> TakeMeasurements();
    bool Logged(const std::string& text) const { return log.Text().find(text) != std::string::npos; }

    testsupport::GlobalLogCapture log;
    platform::FakeClock clock;
    CKeltSettings settings;
    simtracker::cSimTracker tracker;
    std::shared_ptr<sScript> script = std::make_shared<sScript>();
    cRecordingWidget widget;
    std::unique_ptr<cMXAPI> link;
};

}  // namespace trackerlinktest
