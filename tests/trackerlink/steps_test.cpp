// The commands, waits and steps of the link, one thread in fake time: sending
// while a command is pending, the waits' outcomes, the initialisation steps, the
// probe evaluation and the measurement profiles.
#include <gtest/gtest.h>

#include "sim/tracker/sim_tracker_packets.h"
#include "tests/trackerlink/support/scripted_link.h"

namespace trackerlinktest {
namespace {

using simtracker::eSimTrackerFault;
using simtracker::sSimTrackerConfig;

// A command as recorded: its id and its i32 parameters.
struct sSent {
    int32_t id;
    std::vector<int32_t> parameters;
    // Lists of commands are compared as a whole, so ids, parameters and order must all match.
    bool operator==(const sSent&) const = default;
};

// GoogleTest prints a failed comparison through this operator and finds it because it sits in the
// namespace of sSent. A comma follows each parameter, so {120, {52, 0}} reads as 120(52,0,).
std::ostream& operator<<(std::ostream& out, const sSent& sent)
{
    out << sent.id << "(";
    for (int32_t value : sent.parameters) out << value << ",";
    return out << ")";
}

// Adds to the scripted link a record of commands with their parameters and a way to mount a probe.
// Recorded commands pile up until they are taken, so a test that checks a single call has to empty
// the record before it.
class StepsTest : public ScriptedLinkTest {
protected:
    std::vector<sSent> TakeSent()
    {
        std::vector<sSent> sent;
        for (const simtracker::sSimCommand& command : tracker.Commands()) {
            sSent entry{command.id, {}};
            // Parameters are read as four-byte values at offsets 0, 4, 8 and so on. A rest of
            // fewer than four bytes is dropped: 10 bytes give two values.
            for (std::size_t at = 0; at + 4 <= command.parameters.size(); at += 4)
                entry.parameters.push_back(command.I32(at));
            sent.push_back(entry);
        }
        // Without this the next call would return these commands again, in front of the new ones.
        tracker.ClearCommands();
        return sent;
    }
    // Makes the link see a probe of `kind` (the tracker reports the same).
    void MountProbe(int32_t kind, int32_t triggerBoard = 1)
    {
        // Profiles 5 to 7 make the link ask with command 119 again, so the tracker's own answer
        // has to agree with the packet fed below. The other settings of the tracker are kept.
        sSimTrackerConfig config = tracker.Config();
        config.probeInfo[3] = kind;
        tracker.SetConfig(config);
        Feed(simtracker::cPacketWriter(0).I32(119).I32(0).PadTo(28).I32(kind).PadTo(72).Finish());
        // The answer to 128 carries the trigger board. With 0 here, profile 7 leaves out command
        // 115.
        Feed(simtracker::cPacketWriter(0).I32(128).I32(0).I32(triggerBoard).PadTo(32).Finish());
    }
};

TEST_F(StepsTest, OneCommandIsPendingAtATime)
{
    // The unanswered command stays pending, which is what the second send has to run into.
    tracker.AddFault({.kind = eSimTrackerFault::NoAnswer, .command = MX_C_GetSystemStatus});
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetSystemStatus).Bytes()));
    EXPECT_FALSE(link->SendPacket(MXCommand(MX_C_GetEnvironmentParams).Bytes()));
    EXPECT_TRUE(Logged("There is a pending command!"));
    EXPECT_EQ(TakeSent(), (std::vector<sSent>{{1, {}}})) << "the second command is not sent";
    EXPECT_TRUE(link->IsCommandPending());

    // The wait is measured on the fake clock, so it can be checked to the millisecond and costs no
    // real two seconds.
    const uint32_t start = clock.TickCount();
    EXPECT_EQ(link->WaitForAnswer(MX_C_GetSystemStatus, 2000), static_cast<ResultCode>(ORX_ERROR_TIMEOUT));
    EXPECT_EQ(clock.TickCount() - start, 2000u);
    EXPECT_TRUE(Logged("Error|cMXAPI::WaitForAnswer - Command=1 -> Time-out 2000"));
    // The time-out gives up the pending command. If it stayed pending, the link could not send
    // again after one lost answer.
    EXPECT_FALSE(link->IsCommandPending());
    EXPECT_TRUE(link->SendPacket(MXCommand(MX_C_GetEnvironmentParams).Bytes()));
    EXPECT_EQ(link->WaitForAnswer(MX_C_GetEnvironmentParams, 2000), 0u);
}

TEST_F(StepsTest, WaitOutcomes)
{
    // Below 10 ms: no pass at all, even with the answer there.
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetSystemStatus).Bytes()));
    // The wait ends before it has looked for data, so the answer is still unread and has to be
    // taken in by the next line before another command is sent.
    EXPECT_EQ(link->WaitForAnswer(MX_C_GetSystemStatus, 9), static_cast<ResultCode>(ORX_ERROR_TIMEOUT));
    link->CheckIfDataAvailable();

    // An answer with a status other than 0 ends the wait at once with its own code, so a caller
    // can tell a refused command from a lost one.
    tracker.AddFault({.kind = eSimTrackerFault::Status, .command = MX_C_GetReflector, .status = 4});
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetReflector).Bytes()));
    EXPECT_EQ(link->WaitForAnswer(MX_C_GetReflector, 2000), kMXAnswerStatusError);

    // An error packet never completes a command, nor does an error answer to a list.
    tracker.AddFault({.kind = eSimTrackerFault::ErrorPacket, .command = MX_C_GetTipAdapter});
    // The error packet is received but matches no pending command, so the wait runs through its
    // full 2000 ms.
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetTipAdapter).Bytes()));
    EXPECT_EQ(link->WaitForAnswer(MX_C_GetTipAdapter, 2000), static_cast<ResultCode>(ORX_ERROR_TIMEOUT));
    tracker.AddFault({.kind = eSimTrackerFault::Status, .command = MX_C_GetReflectors, .status = 2});
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetReflectors).Bytes()));
    EXPECT_EQ(link->WaitForAnswer(MX_C_GetReflectors, 2000), static_cast<ResultCode>(ORX_ERROR_TIMEOUT));

    // A list is complete with its last item.
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_GetReflectors).Bytes()));
    EXPECT_EQ(link->WaitForAnswer(MX_C_GetReflectors, 2000), 0u);
    // The count of one covers the whole test: the refused list above must not have reported itself
    // complete.
    EXPECT_EQ(link->GetReflectors().size(), 2u);
    EXPECT_EQ(widget.Count(MX_WU_ReflectorListComplete), 1u);
}

// A measurement can overtake the answer to the command that started it. The data then ends the
// wait, and the answer that follows must not complete the command a second time.
TEST_F(StepsTest, MeasurementDataCompletesAPendingStart)
{
    sSimTrackerConfig config;
    config.dataBeforeAnswer = true;
    Configure(config);
    // Completions are compared with this earlier count, so those from setting up the link do not
    // matter.
    const uint32_t completedBefore = widget.Count(MX_WU_CommandCompleted);
    ASSERT_TRUE(link->SendPacket(MXCommand(MX_C_StartMeasurement).Bytes()));
    EXPECT_EQ(link->WaitForAnswer(MX_C_StartMeasurement, 2000), 0u);
    EXPECT_EQ(link->GetMeasurementCount(), 1u);
    link->CheckIfDataAvailable();  // the start's own answer, late
    EXPECT_EQ(widget.Count(MX_WU_CommandCompleted), completedBefore + 1) << "a command completes once";
}

// 10038 is the Winsock error for an operation on something that is not a socket. The failed send
// must leave nothing pending, or the next command would be refused as well.
TEST_F(StepsTest, SendingWithoutAConnectionFails)
{
    link->Close();
    EXPECT_FALSE(link->SendPacket(MXCommand(MX_C_GetSystemStatus).Bytes()));
    EXPECT_TRUE(Logged("Sending data failed -> 10038"));
    EXPECT_EQ(link->GetLastErrorCode(), 10038u);
    EXPECT_FALSE(link->IsCommandPending());
}

// Laser states 2 and 5 stop the step as not ready, each with its own text, after command 1 alone.
// With laser state 3 the step succeeds, and initialization state 0 makes it send command 7 too.
TEST_F(StepsTest, SystemStatusStep)
{
    const struct {
        int32_t laser;
        int32_t initialization;
        ResultCode result;
        std::vector<int32_t> sent;
        std::string text;
    } cases[] = {
        {2, 5, ORX_ERROR_NOT_READY, {1}, "Laser is heating up, please wait"},
        {5, 5, ORX_ERROR_NOT_READY, {1}, "Laser is not ready, please wait"},
        {3, 5, 0, {1}, "OnGetSystemStatusAnswer() call"},
        {3, 0, 0, {1, 7}, "OnGetSystemStatusAnswer() call"},
    };
    for (const auto& c : cases) {
        sSimTrackerConfig config;
        config.laserState = c.laser;
        config.initializationState = c.initialization;
        Configure(config);
        EXPECT_EQ(link->InitSystem_CheckSystemStatus(), c.result) << c.laser;
        EXPECT_EQ(TakeSentIds(), c.sent) << c.laser;
        EXPECT_EQ(link->GetStatusText(), c.text) << c.laser;
    }
}

// The bounds themselves are still accepted: -10 to 60 for temperature, 330 to 1400 for pressure
// and 0 to 100 for humidity. So 60.0 is kept and 60.1 replaced. One value out of bounds replaces
// all three, and so does state 1, even with good values.
TEST_F(StepsTest, EnvironmentOutsideItsBoundsIsReplacedByTheDefaults)
{
    const struct {
        int32_t state;
        double temperature, pressure, humidity;
        bool defaults;
    } cases[] = {
        {2, 60.0, 330.0, 100.0, false}, {2, -10.0, 1400.0, 0.0, false}, {2, 60.1, 1000.0, 50.0, true},
        {2, -10.1, 1000.0, 50.0, true}, {2, 20.0, 329.9, 50.0, true},   {2, 20.0, 1400.1, 50.0, true},
        {2, 20.0, 1000.0, 100.1, true}, {2, 20.0, 1000.0, -0.1, true},  {1, 20.0, 1000.0, 50.0, true},
    };
    for (const auto& c : cases) {
        sSimTrackerConfig config;
        config.environmentState = c.state;
        config.temperature = c.temperature;
        config.pressure = c.pressure;
        config.humidity = c.humidity;
        Configure(config);
        // Drops what was recorded so far, so that the search below sees only the commands of
        // InitSystem_Configure.
        TakeSent();
        ASSERT_EQ(link->InitSystem_Configure(), 0u) << c.temperature;
        const auto set = tracker.State().environmentSet;
        bool sent = false;
        for (const sSent& command : TakeSent()) sent = sent || command.id == MX_C_SetEnvironmentParams;
        EXPECT_EQ(sent, c.defaults) << c.state << " " << c.temperature << " " << c.pressure << " "
                                    << c.humidity;
        // The stored values are looked at only where a replacement is expected; in the other cases
        // it is enough that no command to set them was sent.
        if (c.defaults) {
            ASSERT_TRUE(set.has_value());
            EXPECT_EQ(*set, (std::array<double, 3>{20.0, 1013.0, 70.0}));
        }
    }
}

// Each configuration starts from the defaults and changes one condition, so a failure points to
// that condition.
TEST_F(StepsTest, ConfigurationChecks)
{
    sSimTrackerConfig noBoard;
    noBoard.triggerBoard = 0;
    Configure(noBoard);
    EXPECT_EQ(link->InitSystem_Configure(), kMXBadEnvironment);
    EXPECT_EQ(link->GetStatusText(), "There is no trigger board available");
    // The check of the trigger board ends the step: nothing is sent after command 128.
    EXPECT_EQ(TakeSentIds(), (std::vector<int32_t>{1, 128}));

    sSimTrackerConfig quickRelease;
    quickRelease.longParameters[60] = 1;
    Configure(quickRelease);
    EXPECT_EQ(link->InitSystem_Configure(), kMXBadEnvironment);
    EXPECT_EQ(link->GetStatusText(), "Quick release is open, please close it");
    // The open quick release is found through a long system parameter, and that query must be the
    // last command sent.
    EXPECT_EQ(TakeSentIds().back(), MX_C_GetLongSystemParameter);

    // Both parameters change together, and both flags must follow them in either direction.
    for (const bool relatch : {true, false}) {
        sSimTrackerConfig config;
        config.longParameters[410] = relatch ? 1 : 0;
        config.longParameters[411] = relatch ? 7 : 0;
        Configure(config);
        ASSERT_EQ(link->InitSystem_Configure(), 0u);
        EXPECT_EQ(link->IsRelatchAvailable(), relatch);
        EXPECT_EQ(link->IsRelatchActive(), relatch);
    }
}

// A failed wait reaches the caller as ORX_ERROR_UNKNOWN, whatever its own outcome was: first a
// time-out, then an answer with a bad status. The cause is found only in the log, which holds the
// failed condition as text.
TEST_F(StepsTest, FailedWaitsRaiseTheirTexts)
{
    tracker.AddFault({.kind = eSimTrackerFault::NoAnswer, .command = MX_C_GetMeasurementStatusInfo});
    EXPECT_EQ(link->OnProbeChanged(), static_cast<ResultCode>(ORX_ERROR_UNKNOWN));
    EXPECT_TRUE(Logged("Error|cMXAPI::WaitForAnswer - Command=122 -> Time-out 5000"));
    EXPECT_TRUE(Logged("WaitForAnswer(MX_C_GetMeasurementStatusInfo, 5000) == ORX_ERROR_SUCCESS"));
    EXPECT_TRUE(Logged("cMXAPI::OnProbeChanged("));

    tracker.AddFault({.kind = eSimTrackerFault::Status, .command = MX_C_RestoreStartupConditions});
    EXPECT_EQ(link->InitSystem_Clear(), static_cast<ResultCode>(ORX_ERROR_UNKNOWN));
    EXPECT_TRUE(Logged("WaitForAnswer(MX_C_RestoreStartupConditions) == ORX_ERROR_SUCCESS"));
}

// Each probe kind accepts its own profiles: kind 1 takes 1 and 2, kind 2 takes 3 and 4, kind 4
// takes 5 and 7, kind 5 takes 6. Profile 4 on kind 1 is refused without fallback and becomes
// profile 1 with it. Kind 0 with fallback succeeds but applies and sends nothing.
TEST_F(StepsTest, MeasurementProfiles)
{
    using Sent = std::vector<sSent>;
    const struct {
        int32_t kind;
        int32_t profile;
        bool fallback;
        int32_t triggerBoard;
        ResultCode result;
        int32_t applied;
        Sent sent;
    } cases[] = {
        {1, 1, false, 1, 0, 1, {{41, {}}, {96, {1}}, {24, {0}}}},
        {1, 2, false, 1, 0, 2, {{41, {}}, {96, {1}}, {24, {1}}}},
        {2, 3, false, 1, 0, 3, {{120, {52, 0}}, {96, {1}}, {24, {0}}, {106, {}}}},
        {2, 4, false, 1, 0, 4, {{120, {52, 0}}, {96, {1}}, {24, {1}}, {106, {}}}},
        {4, 5, false, 1, 0, 5, {{119, {}}, {106, {}}, {120, {52, 1}}, {96, {1}}, {24, {6}}}},
        {5, 6, false, 1, 0, 6, {{119, {}}, {106, {}}, {120, {52, 1}}, {96, {1}}, {24, {7}}}},
        {4,
         7,
         false,
         1,
         0,
         7,
         {{119, {}}, {106, {}}, {120, {52, 1}}, {24, {7}}, {115, {0, 0, 0, 1}}, {96, {2}}}},
        {4, 7, false, 0, 0, 7, {{119, {}}, {106, {}}, {120, {52, 1}}, {24, {7}}, {96, {2}}}},
        {1, 4, false, 1, ORX_ERROR_UNKNOWN, 0, {}},
        {1, 4, true, 1, 0, 1, {{41, {}}, {96, {1}}, {24, {0}}}},
        {2, 7, true, 1, 0, 3, {{120, {52, 0}}, {96, {1}}, {24, {0}}, {106, {}}}},
        {0, 1, true, 1, 0, 0, {}},
        {3, 5, false, 1, ORX_ERROR_UNKNOWN, 0, {}},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.kind) + "/" + std::to_string(c.profile);
        // A new link for each case starts with no profile and a counter of 0; a profile left from
        // the case before would change what is sent and counted.
        link = std::make_unique<cMXAPI>(sMXAPIOptions{.settings = settings,
                                                      .clock = clock,
                                                      .socketFactory = ScriptedSockets(script),
                                                      .pWidget = &widget});
        ASSERT_EQ(link->Connect("127.0.0.1", 700), 0u);
        MountProbe(c.kind, c.triggerBoard);
        // Leaves only the commands of SetMeasurementProfile for the comparison below.
        TakeSent();
        EXPECT_EQ(link->SetMeasurementProfile(c.profile, c.fallback), c.result) << name;
        EXPECT_EQ(TakeSent(), c.sent) << name;
        EXPECT_EQ(link->GetCurrentProfile(), c.applied) << name;
        // The counter moves only when a profile was applied, so refused cases and the case without
        // a probe leave it at 0.
        EXPECT_EQ(link->GetProfileChangeCounter(), c.applied == 0 ? 0 : 1) << name;
    }
    EXPECT_TRUE(Logged("Incompatible profile 4"));

    // The current profile again: nothing sent, nothing counted.
    ASSERT_EQ(link->SetMeasurementProfile(5, false), static_cast<ResultCode>(ORX_ERROR_UNKNOWN));
    // The link is still that of the last case, with kind 3 mounted, which is why profile 5 was
    // refused just above. Kind 1 allows profile 2.
    MountProbe(1);
    ASSERT_EQ(link->SetMeasurementProfile(2, false), 0u);
    TakeSent();
    EXPECT_EQ(link->SetMeasurementProfile(2, false), 0u);
    EXPECT_TRUE(TakeSent().empty());
    // Of the three calls on this link since the table only the first setting of profile 2 counts;
    // the refusal and the repetition do not.
    EXPECT_EQ(link->GetProfileChangeCounter(), 1);

    // A failed command leaves the profile as it was.
    tracker.AddFault({.kind = eSimTrackerFault::Status, .command = MX_C_SetMeasurementMode});
    EXPECT_EQ(link->SetMeasurementProfile(1, false), static_cast<ResultCode>(ORX_ERROR_UNKNOWN));
    EXPECT_TRUE(Logged("WaitForAnswer(MX_C_SetMeasurementMode) == ORX_ERROR_SUCCESS"));
    // Profile and counter change only once the commands have succeeded, so after a failure they
    // still tell the last profile that was applied in full.
    EXPECT_EQ(link->GetCurrentProfile(), 2);
    EXPECT_EQ(link->GetProfileChangeCounter(), 1);
}

// Bit 0x800 of the status info means a reflector and bit 0x80 a probe that has to be asked for
// with 119. With both set (0x880) the reflector wins and 119 is not sent. The kind then selects
// the profile, whose commands follow in the same list: for kind 4 the second 119 is already the
// first command of profile 5.
TEST_F(StepsTest, ProbeEvaluation)
{
    const struct {
        const char* name;
        int32_t statusInfo;
        int32_t kind;
        int32_t probeInfoStatus;
        ResultCode result;
        int32_t probeKind;
        int32_t profile;
        std::vector<int32_t> sent;
        int32_t counted;
    } cases[] = {
        {"reflector", 0x800, 2, 0, 0, 1, 1, {122, 41, 96, 24}, 1},
        {"reflector wins", 0x880, 2, 0, 0, 1, 1, {122, 41, 96, 24}, 1},
        {"wand", 0x80, 2, 0, 0, 2, 3, {122, 119, 120, 96, 24, 106}, 1},
        {"mast", 0x80, 4, 0, 0, 4, 5, {122, 119, 119, 106, 120, 96, 24}, 1},
        {"no probe", 0x80, 2, 75, 0, 0, 0, {122, 119}, 1},
        {"probe info refused", 0x80, 2, 9, ORX_ERROR_UNKNOWN, 0, 0, {122, 119}, 0},
        {"unsupported kind", 0x80, 3, 0, ORX_ERROR_UNSUPPORTED_VALUE, 3, 0, {122, 119}, 1},
        {"nothing", 0, 2, 0, 0, 0, 0, {122}, 1},
    };
    for (const auto& c : cases) {
        sSimTrackerConfig config;
        config.measurementStatusInfo = c.statusInfo;
        config.probeInfo[3] = c.kind;
        // Status 75 counts as no probe: the call succeeds and the change is counted. Another
        // status such as 9 is a failure and is not counted. An unsupported kind also fails, but
        // its kind is kept and the change counted.
        config.probeInfoStatus = c.probeInfoStatus;
        Configure(config);
        // The probe kind, the profile and the counter must not carry over from the case before.
        link = std::make_unique<cMXAPI>(sMXAPIOptions{.settings = settings,
                                                      .clock = clock,
                                                      .socketFactory = ScriptedSockets(script),
                                                      .pWidget = &widget});
        ASSERT_EQ(link->Connect("127.0.0.1", 700), 0u);
        TakeSentIds();
        EXPECT_EQ(link->OnProbeChanged(), c.result) << c.name;
        EXPECT_EQ(link->GetProbeKind(), c.probeKind) << c.name;
        EXPECT_EQ(link->GetCurrentProfile(), c.profile) << c.name;
        EXPECT_EQ(TakeSentIds(), c.sent) << c.name;
        EXPECT_EQ(link->GetProbeChangeCounter(), c.counted) << c.name;
    }
    // The refused status is logged in hexadecimal, here from the case with status 9.
    EXPECT_TRUE(Logged("GetMeasurementProbeInfo -> 0x9"));
}

// The link changes the display by reading the whole block of system settings, altering the value
// at index 5 and sending the block back. The read has to come first, or the other settings would
// be overwritten with values the tracker did not report.
TEST_F(StepsTest, RealTimePositionDisplay)
{
    for (const bool on : {true, false}) {
        ASSERT_EQ(link->SetDisplayRTPos(on), 0u);
        const auto sent = TakeSent();
        // Stops here on a wrong count, because the lines below index both commands.
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].id, MX_C_GetSystemSettings);
        EXPECT_EQ(sent[1].id, MX_C_SetSystemSettings);
        const auto stored = tracker.Config().systemSettings;
        EXPECT_EQ(sent[1].parameters, std::vector<int32_t>(stored.begin(), stored.end()));
        EXPECT_EQ(sent[1].parameters[5], on ? 1 : 0);
    }
}

}  // namespace
}  // namespace trackerlinktest
