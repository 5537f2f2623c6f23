#pragma once
// A scripted scanner on a fake clock with its own scanning settings.

#include <gtest/gtest.h>

#include "foundation/log/logging_level.h"
#include "platform/clock.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/scanner/scripted_scanner.h"
#include "tests/foundation/global_log_capture.h"

class ScannerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_Settings.ReadMoverScanner(0, 12), 0u); }

    // A frame of `points` valid points with this trigger number, its points new[].
    static sScannerFrame ScannerFrame(int32_t trigger, uint32_t points = 2)
    {
        sScannerFrame frame;
        frame.NbPoints = frame.NbValidPoints = points;
        frame.pPoints = new sScannerLine[points]{};
        for (uint32_t i = 0; i < points; ++i) frame.pPoints[i].nValid = 1;
        frame.NbTriggers = 1;
        frame.TriggerNumber[0] = trigger;
        return frame;
    }
    // Offers a frame as a driver does: the offered count first.
    ResultCode Offer(int32_t trigger)
    {
        sScannerFrame frame = ScannerFrame(trigger);
        ++m_Scanner.m_dwFramesOffered;
        return m_Scanner.PushFrame(&frame);
    }
    void PushMover(uint32_t triggerIndex)
    {
        const sMoverFrame frame = cScriptedScanner::MoverFrame(triggerIndex, triggerIndex * 10);
        ASSERT_EQ(m_Scanner.PushMoverFrame(&frame), 0u);
    }
    // The trigger numbers of the queued scanner frames, oldest first.
    std::vector<int32_t> QueuedTriggers()
    {
        std::vector<int32_t> triggers;
        sScannerFrame frame;
        while (m_Scanner.GetFirstFrame(&frame) == 0) {
            triggers.push_back(frame.TriggerNumber[0]);
            m_Scanner.PopFrontFrame();
            FreeFramePoints(frame);
        }
        return triggers;
    }

    testsupport::GlobalLogCapture m_Log;
    platform::FakeClock m_Clock;
    cLoggingLevel m_ServiceLevel;
    cScanningSettings m_Settings;
    cScriptedScanner m_Scanner{sScannerServices{m_Clock, m_Settings, m_ServiceLevel}};
};
