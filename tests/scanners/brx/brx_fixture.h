/*
 * Builds the surroundings in which each BRX test runs and clears the state that would leak from
 * one test into the next. The members are plain objects that a test scripts directly; the driver
 * is wired to them at construction and started by InitDriver only when the test wants it running.
 * The kit object is shared by the whole process, so it is released both before and after each
 * test.
 */
#pragma once
// A BRX driver on the simulated sensor, a fake clock, its own scanning settings
// and a message box that records what it is shown.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "foundation/log/logging_level.h"
#include "foundation/operator/ui_services.h"
#include "platform/clock.h"
#include "scanners/brx/brx.h"
#include "scanners/settings/profile_brx.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/brx/simulated_brx_sensor.h"
#include "sim/scanner/scripted_scanner.h"
#include "tests/foundation/global_log_capture.h"

class cRecordingMessageBox : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string&, uint32_t flags) override
    {
        questions.push_back(text);
        questionFlags.push_back(flags);
        // Without scripted answers the operator says No (7), so a forgotten answer ends a retry
        // loop instead of prolonging it.
        if (answers.empty()) return 7;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Notices are kept apart from questions, so a test that counts questions is not disturbed by
    // them.
    void Notify(const std::string& text, const std::string&, uint32_t) override { notices.push_back(text); }

    std::deque<int> answers;
    std::vector<std::string> questions;
    std::vector<uint32_t> questionFlags;
    std::vector<std::string> notices;
};

class BrxTest : public testing::Test {
protected:
    void SetUp() override
    {
        COrxScannerCombinaison_BRX::ReleaseProcessObject();
        ASSERT_EQ(m_Settings.ReadMoverScanner(0, 13), 0u);
        // Gives all modes a latch count that SetCurrentMode accepts; it refuses values outside 1
        // to 10.
        SetLatchesPerStripe(2, 1);
    }
    // Runs before the members are destroyed, so the shared kit lets go of m_Sensor while it still
    // exists.
    void TearDown() override { COrxScannerCombinaison_BRX::ReleaseProcessObject(); }

    // Calculated parameters 8 and 9 of every mode of the sensor.
    void SetLatchesPerStripe(int32_t latches, int32_t step)
    {
        for (brxkit::sBrXMode& mode : m_Sensor.description.modes) {
            mode.CalculatedParameters.values[8] = latches;
            mode.CalculatedParameters.values[9] = step;
        }
    }
    // Takes the queued scanner frames out, oldest first.
    std::vector<sScannerFrame> TakeFrames()
    {
        std::vector<sScannerFrame> frames;
        sScannerFrame frame;
        // GetFirstFrame only copies the front frame; without the pop the loop would not end. The
        // frames have then left the queue, so the caller releases their points with FreeFrames.
        while (m_Driver.GetFirstFrame(&frame) == 0) {
            m_Driver.PopFrontFrame();
            frames.push_back(frame);
        }
        return frames;
    }
    static void FreeFrames(std::vector<sScannerFrame>& frames)
    {
        for (sScannerFrame& frame : frames) FreeFramePoints(frame);
    }
    // The cast to a reference throws if the current scanner is not a BRX profile.
    cScannerBrx& Profile() { return dynamic_cast<cScannerBrx&>(m_Settings.GetScanner()); }
    // Init with the driver's kinematic model; asserts success.
    void InitDriver()
    {
        // A failed assertion leaves only this helper: the calling test goes on, with the kinematic
        // pointers not set here.
        ASSERT_EQ(m_Driver.Init(), 0u) << m_Driver.m_sWarningText;
        m_Driver.m_pKinematicModel = &m_Kinematics;
        m_Driver.m_pKinematicModelLock = &m_KinematicsLock;
    }
    bool Logged(const std::string& text) const { return m_Log.Text().find(text) != std::string::npos; }

    testsupport::GlobalLogCapture m_Log;
    platform::FakeClock m_Clock;
    cLoggingLevel m_ServiceLevel;
    cScanningSettings m_Settings;
    cSimulatedBrXSensor m_Sensor;
    cRecordingMessageBox m_Box;
    cScriptedKinematics m_Kinematics;
    std::recursive_mutex m_KinematicsLock;
    // Declared last, so the members it points to are built before it and destroyed after it.
    CBRX m_Driver{sScannerServices{m_Clock, m_Settings, m_ServiceLevel}, sBRXServices{&m_Sensor, &m_Box}};
};
