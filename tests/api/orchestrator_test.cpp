#include "api/orchestrator.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/client_adaptation.h"
#include "api/messages/chunk_types.h"
#include "movers/machine_state.h"
#include "platform/named/named_objects.h"
#include "tests/api/orchestrator_test_support.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

namespace {

using namespace Halvik::KeltService::APIServer;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::Envelope;
using testsupport::SentMessage;

std::vector<int32_t> Types(const std::vector<SentMessage>& messages)
{
    std::vector<int32_t> types;
    for (const SentMessage& message : messages) types.push_back(message.Type());
    return types;
}

class OrchestratorTest : public testing::Test, public testsupport::OrchestratorFixture {
protected:
    void SetUp() override { ASSERT_TRUE(orchestrator.Initialise()); }
    void TearDown() override { orchestrator.Terminate(); }

    // Returns once the orchestrator thread has finished a whole pass that began
    // after this call (its script check included): a request of a helper client is
    // handled in one pass, a second one only in a later pass.
    void CompleteOnePass()
    {
        if (!m_bSyncClient) {
            ASSERT_EQ(Register(kSyncWindow), 0);
            m_bSyncClient = true;
        }
        for (int i = 0; i < 2; ++i) {
            const std::size_t seen = requests.Requests().size();
            ASSERT_EQ(Receive(kSyncWindow, Envelope(2999, kSyncWindow)), 0);
            ASSERT_TRUE(requests.WaitFor(seen + 1));
        }
    }

    static constexpr uint32_t kSyncWindow = 0xFFF0;
    bool m_bSyncClient = false;
};

TEST_F(OrchestratorTest, RegistrationAnswersFirstThenQueuesTheArmAndProbeRequests)
{
    auto record = std::make_unique<sMachineState>();
    record->Reset();
    // What the main thread does for these two requests.
    requests.onRequest = [&](const sClientRequest& request) {
        cChunk data;
        cChunk priv;
        data.Bind(request.lRequestId == 2013 ? KELTCI_ARM : KELTCI_PROBE, record.get());
        priv.Bind(request.lRequestId == 2013 ? KELTCI_PRIV_ARM : KELTCI_PRIV_PROBE, record.get());
        orchestrator.SendMessageToClient(request.lClientId, data, &priv);
    };
    ASSERT_EQ(Register(0x100), 0);
    ASSERT_TRUE(listener->WaitForSentTo(0x100, 3));

    const auto sent = listener->SentTo(0x100);
    EXPECT_THAT(Types(sent), ElementsAre(KELTCI_RESULT, KELTCI_ARM, KELTCI_PROBE));
    EXPECT_EQ(sent[0].Header().nRequestId, 2000);
    EXPECT_EQ(sent[0].Header().nResult, 0);
    EXPECT_EQ(sent[0].bytes.size(), sizeof(sChunkHeader));

    ASSERT_TRUE(requests.WaitFor(2));
    const auto handled = requests.Requests();
    ASSERT_EQ(handled.size(), 2u);
    for (std::size_t i = 0; i < handled.size(); ++i) {
        EXPECT_EQ(handled[i].lRequestId, i == 0 ? 2013 : 2014);
        EXPECT_EQ(handled[i].lClientId, 0);
        EXPECT_THAT(handled[i].lParams, testing::Each(0));
        EXPECT_TRUE(handled[i].Payload.empty());
        EXPECT_TRUE(handled[i].bUnicodeCharset);
    }
    ASSERT_TRUE(events.WaitFor(1));
    const sClientEvent connected = events.Events()[0];
    EXPECT_EQ(connected.lClientId, 0);
    EXPECT_EQ(connected.lEventId, CLIENT_EVENT_CONNECTED);
    EXPECT_EQ(connected.lClientType, 0);
}

// The registration payload is read only from 272 bytes on; the token proves the type.
TEST_F(OrchestratorTest, RegistrationTakesItsPayloadOnlyWhenWhole)
{
    struct Case {
        const char* name;
        std::size_t payloadSize;
        int32_t type;
        const char* description;  // behind "ClientId=<n>, Listener=Fake, Handle=<n>, "
        bool moverNeeded;
    };
    const Case cases[] = {
        {"no payload", 0, 2, "API v0.0.0.0, Flags=0x5, Type=Unknown, Unicode=1", false},
        {"271 bytes", 271, 2, "API v0.0.0.0, Flags=0x5, Type=Unknown, Unicode=1", false},
        {"272 bytes, no valid token", 272, 0, "API v4.1.0.0, Flags=0x3, Type=Unknown, Unicode=0", true},
        {"272 bytes, tool box", 272, 3, "API v4.1.0.0, Flags=0x3, Type=Toolbox, Unicode=0", false},
        {"272 bytes, Galvor", 272, 5, "API v4.1.0.0, Flags=0x3, Type=Galvor, Unicode=0", true},
    };
    int32_t clientId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::GlobalLogCapture log;
        const uint32_t window = 0x200 + static_cast<uint32_t>(clientId);
        const sClientRegistration registration = testsupport::Registration(clock, c.type, 0x04010000, 3, 0);
        ASSERT_EQ(Receive(window, Envelope(2000, window, c.payloadSize, &registration, 5)), 0);
        EXPECT_THAT(log.Lines(),
                    Contains("Trace|Halvik::KeltService::APIServer::cOrchestrator::OnReceiveData - "
                             "New client: ClientId=" +
                             std::to_string(clientId) + ", Listener=Fake, Handle=" + std::to_string(window) +
                             ", " + c.description));
        bool needed = !c.moverNeeded;
        EXPECT_EQ(orchestrator.IsMoverNeededByClients(needed), 0u);
        EXPECT_EQ(needed, c.moverNeeded);
        EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 1);
        EXPECT_EQ(orchestrator.GetNbConnectedClients(true), c.type == 3 && c.payloadSize >= 272 ? 0 : 1);
        ASSERT_EQ(Receive(window, Envelope(2001, window)), 0);
        EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 0);
        ++clientId;
    }
}

TEST_F(OrchestratorTest, TokenGivesItsTypeOnlyWithinAMinuteOfTheLocalTime)
{
    struct Case {
        int type;
        int minutesOff;
        int expected;
    };
    const Case cases[] = {
        {1, 0, 1},
        {2, 0, 2},
        {3, 0, 3},
        {4, 0, 4},
        {5, 0, 5},
        {6, 0, 6},
        {6, -1, 6},
        {6, 1, 6},
        {6, -2, 0},
        {6, 2, 0},
        {2, 24 * 60, 0},       // the same time on another day
        {2, 31 * 24 * 60, 0},  // in another month
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.minutesOff << " min");
        platform::FakeClock tokenClock(clock.Now() + c.minutesOff * 60000LL);
        const sClientRegistration registration = testsupport::Registration(tokenClock, c.type);
        eClientType type = CLIENT_TYPE_IXO;
        EXPECT_EQ(orchestrator.GetClientType(registration, type), 0u);
        EXPECT_EQ(type, c.expected);
    }
    sClientRegistration random{};
    const uint8_t token[8] = {0x13, 0x57, 0x9b, 0xdf, 0x02, 0x46, 0x8a, 0xce};
    std::memcpy(random.btToken, token, sizeof token);
    eClientType type = CLIENT_TYPE_IXO;
    EXPECT_EQ(orchestrator.GetClientType(random, type), 0u);
    EXPECT_EQ(type, CLIENT_TYPE_UNKNOWN);
}

TEST_F(OrchestratorTest, ClientTypeNames)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "Unknown"}, {1, "Internal"}, {2, "Quenbrel"}, {3, "Toolbox"}, {4, "Galvor_trivane_software"},
        {5, "Galvor"},  {6, "Ixo"},      {7, "?"},        {-1, "?"},
    };
    for (const auto& [type, name] : cases) EXPECT_STREQ(cOrchestrator::GetClientTypeName(type), name) << type;
}

// The orchestrator gets messages as the listener read them (sizes and data are
// checked there, see ListenerWMReceiveTest): it refuses one without its listener
// or session and queues a 60-byte request with no payload.
TEST_F(OrchestratorTest, AReadMessageNeedsItsListenerAndSession)
{
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(Register(0x300), 0);
    ASSERT_TRUE(requests.WaitFor(2));
    cSessionBase* session = listener->FindOrCreateSession(0x300);
    const std::vector<uint8_t> bytes = Envelope(2100, 0x300);
    const sReceivedRequest received = testsupport::Received(bytes);
    EXPECT_EQ(orchestrator.OnReceiveData(nullptr, session, received), 1);
    EXPECT_EQ(orchestrator.OnReceiveData(listener, nullptr, received), 1);
    EXPECT_EQ(orchestrator.OnReceiveData(listener, session, received), 0);
    ASSERT_TRUE(requests.WaitFor(3));
    EXPECT_EQ(requests.Requests().size(), 3u);
    EXPECT_EQ(requests.Requests()[2].lRequestId, 2100);
    EXPECT_TRUE(requests.Requests()[2].Payload.empty());

    const auto lines = log.Lines();
    EXPECT_THAT(lines, Contains(testing::AllOf(HasSubstr("cOrchestrator::OnReceiveData("),
                                               HasSubstr(") - listener != nullptr"))));
    EXPECT_THAT(lines, Contains(testing::AllOf(HasSubstr("cOrchestrator::OnReceiveData("),
                                               HasSubstr(") - session != nullptr"))));
}

TEST_F(OrchestratorTest, RequestsCarryTheEnvelopeAndACopyOfThePayload)
{
    ASSERT_EQ(RegisterAs(0x400, 0, 0, 0x04010000, 0), 0);
    ASSERT_TRUE(requests.WaitFor(2));
    std::vector<uint8_t> bytes = Envelope(5007, 0x400, 5);
    const uint8_t payload[5] = {9, 8, 7, 6, 5};
    std::memcpy(bytes.data() + 60, payload, sizeof payload);
    ASSERT_EQ(Receive(0x400, bytes), 0);
    std::fill(bytes.begin(), bytes.end(), 0);  // the request holds its own copy
    ASSERT_TRUE(requests.WaitFor(3));
    const sClientRequest request = requests.Requests()[2];
    EXPECT_EQ(request.lClientId, 0);
    EXPECT_EQ(request.lRequestId, 5007);
    EXPECT_THAT(request.lParams, ElementsAre(10, 11, 12, 13, 14, 15, 16));
    EXPECT_THAT(request.Payload, ElementsAre(9, 8, 7, 6, 5));
    EXPECT_FALSE(request.bUnicodeCharset);
}

TEST_F(OrchestratorTest, RequestOfAnUnregisteredWindowIsDroppedWithoutAnswer)
{
    ASSERT_EQ(Receive(0x500, Envelope(2010, 0x500)), 0);
    EXPECT_EQ(Receive(0x500, Envelope(0, 0x500)), 0);  // ChunkID 0: nothing
    CompleteOnePass();
    for (const sClientRequest& request : requests.Requests()) EXPECT_NE(request.lRequestId, 2010);
    EXPECT_TRUE(listener->SentTo(0x500).empty());
}

TEST_F(OrchestratorTest, SecondRegistrationOfAWindowIsRefusedWithoutAnswer)
{
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(Register(0x600), 0);
    ASSERT_TRUE(listener->WaitForSentTo(0x600, 1));
    EXPECT_EQ(Register(0x600), 1);
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 1);
    EXPECT_THAT(log.Lines(), Contains(testing::AllOf(HasSubstr("Error|Halvik::KeltService::APIServer::"
                                                               "cOrchestrator::OnReceiveData("),
                                                     HasSubstr(") - Handle 0 already registered!"))));
    CompleteOnePass();
    EXPECT_EQ(listener->SentTo(0x600).size(), 1u);
}

TEST_F(OrchestratorTest, UnregisteringRemovesTheClientAndItsSession)
{
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(RegisterAs(0x700, 3), 0);
    const std::size_t sessions = listener->GetSessionCount();
    ASSERT_EQ(Receive(0x700, Envelope(2001, 0x700)), 0);
    EXPECT_EQ(listener->GetSessionCount(), sessions - 1);
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 0);
    ASSERT_TRUE(events.WaitFor(2));
    const sClientEvent disconnected = events.Events()[1];
    EXPECT_EQ(disconnected.lClientId, 0);
    EXPECT_EQ(disconnected.lEventId, CLIENT_EVENT_DISCONNECTED);
    EXPECT_EQ(disconnected.lClientType, CLIENT_TYPE_TOOLBOX);
    EXPECT_THAT(log.Lines(), Contains("Trace|Halvik::KeltService::APIServer::cOrchestrator::OnDisconnect - "
                                      "Client 0 (Toolbox) disconnected"));
    cChunk chunk = testsupport::TaggedChunk(KELTCI_RESULT, 1);
    EXPECT_NE(orchestrator.SendMessageToClient(0, chunk), 0u);
}

TEST_F(OrchestratorTest, UnregisteringAWindowThatNeverRegisteredChangesNothing)
{
    testsupport::GlobalLogCapture log;
    ASSERT_EQ(Register(0x800), 0);
    ASSERT_TRUE(events.WaitFor(1));
    EXPECT_EQ(Receive(0x801, Envelope(2001, 0x801)), 1);
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 1);
    EXPECT_THAT(log.Lines(), Contains(testing::AllOf(HasSubstr("Error|Halvik::KeltService::APIServer::"
                                                               "cOrchestrator::OnDisconnect("),
                                                     HasSubstr(") - ClientId -1 not found"))));
    CompleteOnePass();
    for (const sClientEvent& event : events.Events()) EXPECT_EQ(event.lEventId, CLIENT_EVENT_CONNECTED);
}

// Who gets which message, by client type, flags, API version and character set.
TEST_F(OrchestratorTest, MessagesAreAdaptedToEachClient)
{
    struct Client {
        uint32_t window;
        int32_t type;
        uint32_t flags;
        uint32_t apiVersion;
        uint8_t charset;
    };
    const Client clients[] = {
        {0x1000, 1, 1, 0x04010000, 1},  // privileged, wants the companions
        {0x1001, 2, 0, 0x04010000, 1},  // privileged, no companions
        {0x1002, 0, 1, 0x04000000, 0},  // old, narrow, not privileged
        {0x1003, 5, 1, 0x04010000, 1},  // not privileged
    };
    for (const Client& c : clients)
        ASSERT_EQ(RegisterAs(c.window, c.type, c.flags, c.apiVersion, c.charset), 0);
    for (const Client& c : clients) ASSERT_TRUE(listener->WaitForSentTo(c.window, 1));

    auto record = std::make_unique<sMachineState>();
    record->Reset();
    record->ArmInfo.nMoverType = 20;
    record->ProbeInfo.nProbeType = 12;
    record->ScannerHeader.dwLineCount = 2;
    record->ScannerHeader.dwValidLineCount = 1;
    record->ScannerLines[1].nValid = 1;

    cChunk arm;
    arm.Bind(KELTCI_ARM, record.get());
    EXPECT_EQ(orchestrator.SendMessageToAllClients(arm), 0u);
    cChunk position;
    cChunk privPosition;
    position.Bind(KELTCI_POSITION, record.get());
    privPosition.Bind(KELTCI_PRIV_POSITION, record.get());
    EXPECT_EQ(orchestrator.SendMessageToAllClients(position, &privPosition), 0u);
    cChunk scanner;
    scanner.Bind(KELTCI_SCANNER_DATA, record.get());
    ASSERT_TRUE(scanner.MakeScannerData());
    EXPECT_EQ(orchestrator.SendMessageToAllClients(scanner, nullptr, 200), 0u);
    cChunk privArm;
    privArm.Bind(KELTCI_PRIV_ARM, record.get());
    EXPECT_EQ(orchestrator.SendMessageToAllClients(privArm), 0u);
    sReferenceEvent reference{};
    reference.qwReferenceId = 77;
    EXPECT_EQ(orchestrator.SendReferenceToAllClients(reference), 0u);

    const std::vector<int32_t> expected[] = {
        {KELTCI_RESULT, KELTCI_ARM, KELTCI_POSITION, KELTCI_PRIV_POSITION, KELTCI_PRIV_SCANNER_DATA,
         KELTCI_PRIV_ARM, KELTCI_REFERENCE_EVENT},
        {KELTCI_RESULT, KELTCI_ARM, KELTCI_POSITION, KELTCI_PRIV_SCANNER_DATA, KELTCI_PRIV_ARM,
         KELTCI_REFERENCE_EVENT},
        {KELTCI_RESULT, KELTCI_ARM, KELTCI_POSITION, KELTCI_SCANNER_DATA, KELTCI_REFERENCE_EVENT},
        {KELTCI_RESULT, KELTCI_ARM, KELTCI_POSITION, KELTCI_SCANNER_DATA, KELTCI_REFERENCE_EVENT},
    };
    for (std::size_t i = 0; i < std::size(clients); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(listener->WaitForSentTo(clients[i].window, expected[i].size()));
        // Requests 2013 and 2014 are not answered by the recording handler.
        const auto sent = listener->SentTo(clients[i].window);
        EXPECT_EQ(Types(sent), expected[i]);
        const SentMessage& armMessage = sent[1];
        const bool narrow = clients[i].charset == 0;
        EXPECT_EQ(armMessage.bytes.size(),
                  sizeof(sChunkHeader) + (narrow ? sizeof(sArmInfoA) : sizeof(sArmInfo)));
        int32_t moverType = 0;
        std::memcpy(&moverType, armMessage.bytes.data() + sizeof(sChunkHeader) + (narrow ? 60 : 100), 4);
        EXPECT_EQ(moverType, clients[i].apiVersion < 0x04010000 ? 0 : 20);
        EXPECT_EQ(sent.back().bytes.size(), sizeof(sChunkHeader) + 528);
        // Scanner data waits 200 ms for the window, as it was sent; the rest 2000 ms.
        for (const SentMessage& message : sent) {
            const bool scannerData =
                message.Type() == KELTCI_SCANNER_DATA || message.Type() == KELTCI_PRIV_SCANNER_DATA;
            EXPECT_EQ(message.timeoutMs, scannerData ? 200u : 2000u) << message.Type();
        }
    }
    // The 1003 payload holds the one valid line.
    EXPECT_EQ(listener->SentTo(0x1003)[3].bytes.size(), sizeof(sChunkHeader) + 292 + 96);
}

TEST_F(OrchestratorTest, WhileTheDataCollectorScriptRunsOnlyInternalAndToolBoxClientsGetPositions)
{
    for (int32_t type = 0; type <= 6; ++type) ASSERT_EQ(RegisterAs(0x2000 + type, type), 0);
    auto record = std::make_unique<sMachineState>();
    record->Reset();

    auto event =
        platform::NamedEvent::Create(cOrchestrator::kScriptRunningEventName, platform::ResetMode::Manual,
                                     true, platform::ObjectAccess::Owner);
    ASSERT_NE(event, nullptr);
    clock.Advance(std::chrono::milliseconds(cOrchestrator::kScriptCheckPeriodMs));
    CompleteOnePass();
    // The pass that handles the last request may check the event only after it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return orchestrator.IsScriptRunning(); }));

    cChunk position;
    position.Bind(KELTCI_POSITION, record.get());
    EXPECT_EQ(orchestrator.SendMessageToAllClients(position), 0u);
    cChunk marker = testsupport::TaggedChunk(KELTCI_RESULT, 1);
    EXPECT_EQ(orchestrator.SendMessageToAllClients(marker), 0u);
    for (int32_t type = 0; type <= 6; ++type) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(listener->WaitForSentTo(0x2000 + type, type == 1 || type == 3 ? 3 : 2));
        const auto sent = Types(listener->SentTo(0x2000 + type));
        if (type == 1 || type == 3)
            EXPECT_THAT(sent, ElementsAre(KELTCI_RESULT, KELTCI_POSITION, KELTCI_RESULT));
        else
            EXPECT_THAT(sent, ElementsAre(KELTCI_RESULT, KELTCI_RESULT));
    }
}

// The digest is built once per kind of client and shared by the clients of that
// kind: whatever their order, each client gets the one adapted for its own kind.
TEST_F(OrchestratorTest, EveryClientGetsThePositionAdaptedForItsKindWhateverTheOrder)
{
    const int32_t types[] = {CLIENT_TYPE_UNKNOWN, CLIENT_TYPE_INTERNAL, CLIENT_TYPE_UNKNOWN,
                             CLIENT_TYPE_TOOLBOX, CLIENT_TYPE_UNKNOWN};
    for (uint32_t i = 0; i < std::size(types); ++i) ASSERT_EQ(RegisterAs(0x3000 + i, types[i]), 0);
    // Unqualified: a client that is not privileged gets the flags masked.
    auto record = std::make_unique<sMachineState>();
    record->Reset();
    record->Position.dwPositionFlags = 0xFFFFFFFF;
    record->ProbeInfo.dwProbeFlags = 0;
    options.syncedOnlyIfQualified = true;
    const auto expected = [&](bool privileged) {
        auto adapted = std::make_unique<sPositionRecord>(record->Position);
        AdaptPosition(*adapted, record->ProbeInfo, privileged, true);
        cChunk chunk;
        chunk.MakePositionDigest(*adapted);
        const auto payload = chunk.Payload();
        return std::vector<uint8_t>(payload.begin(), payload.end());
    };
    ASSERT_NE(expected(true), expected(false));

    // Two messages: the second must not go out with the first one's bytes.
    for (const uint32_t flags : {0xFFFFFFFFu, 0x0000FFFFu}) {
        record->Position.dwPositionFlags = flags;
        cChunk position;
        position.Bind(KELTCI_POSITION, record.get());
        EXPECT_EQ(orchestrator.SendMessageToAllClients(position), 0u);
    }
    for (uint32_t i = 0; i < std::size(types); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(listener->WaitForSentTo(0x3000 + i, 3));
        const auto sent = listener->SentTo(0x3000 + i);
        const bool privileged = IsPrivilegedClient(types[i]);
        for (std::size_t m = 1; m < 3; ++m) {
            record->Position.dwPositionFlags = m == 1 ? 0xFFFFFFFF : 0x0000FFFF;
            ASSERT_EQ(sent[m].Type(), KELTCI_POSITION);
            EXPECT_EQ(std::vector<uint8_t>(sent[m].bytes.begin() + sizeof(sChunkHeader), sent[m].bytes.end()),
                      expected(privileged))
                << m;
        }
    }
}

// The flag is set by a signalled event, kept while the event exists unsignalled,
// and cleared once no process holds the event.
TEST_F(OrchestratorTest, ScriptRunningFlagFollowsTheNamedEvent)
{
    auto event =
        platform::NamedEvent::Create(cOrchestrator::kScriptRunningEventName, platform::ResetMode::Manual,
                                     false, platform::ObjectAccess::Owner);
    ASSERT_NE(event, nullptr);
    struct Step {
        const char* name;
        std::function<void()> change;
        bool expected;
    };
    const Step steps[] = {
        {"exists, not signalled", [] {}, false},
        {"signalled", [&] { event->Set(); }, true},
        {"reset", [&] { event->Reset(); }, true},
        {"closed", [&] { event.reset(); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        clock.Advance(std::chrono::milliseconds(cOrchestrator::kScriptCheckPeriodMs));
        CompleteOnePass();
        // The pass that handles the last request may check the event only after it.
        EXPECT_TRUE(testsupport::WaitFor([&] { return orchestrator.IsScriptRunning() == step.expected; }));
    }
}

TEST_F(OrchestratorTest, VideoFramesGoToSubscribedClientsOnly)
{
    testsupport::GlobalLogCapture log;
    testsupport::TempFolder folder;
    const std::string image = (folder.Path() / "frame.jpg").string();
    const std::string missing = (folder.Path() / "missing.jpg").string();
    {
        std::ofstream file(image, std::ios::binary);
        file << "JPEGDATA";
    }
    ASSERT_EQ(Register(0x3000), 0);
    ASSERT_EQ(Register(0x3001), 0);
    ASSERT_TRUE(listener->WaitForSentTo(0x3001, 1));

    // Nobody subscribed: the file is not even read.
    EXPECT_EQ(orchestrator.SendVideoFrameToAllClients(missing), 0u);
    EXPECT_EQ(orchestrator.VideoFrameSuscribeOnOff(1, true), 0u);
    EXPECT_NE(orchestrator.VideoFrameSuscribeOnOff(9, true), 0u);
    EXPECT_NE(orchestrator.SendVideoFrameToAllClients(missing), 0u);
    EXPECT_THAT(log.Lines(), Contains(HasSubstr(") - CreateFile -> 2")));
    EXPECT_EQ(orchestrator.SendVideoFrameToAllClients(image), 0u);
    EXPECT_EQ(orchestrator.SendVideoFrameToClient(image, 0, 42), 0u);

    ASSERT_TRUE(listener->WaitForSentTo(0x3001, 2));
    ASSERT_TRUE(listener->WaitForSentTo(0x3000, 2));
    const struct {
        uint32_t window;
        int32_t value;
    } frames[] = {{0x3001, 0}, {0x3000, 42}};
    for (const auto& frame : frames) {
        const auto sent = listener->SentTo(frame.window);
        ASSERT_EQ(sent.size(), 2u);
        const SentMessage& message = sent[1];
        EXPECT_EQ(message.Type(), KELTCI_VIDEO_FRAME);
        ASSERT_EQ(message.bytes.size(), sizeof(sChunkHeader) + sizeof(sVideoFrameHeader) + 8);
        sVideoFrameHeader header{};
        std::memcpy(&header, message.bytes.data() + sizeof(sChunkHeader), sizeof header);
        EXPECT_EQ(header.nRequestValue, frame.value);
        EXPECT_EQ(header.dwImageSize, 8u);
        EXPECT_EQ(std::string(message.bytes.end() - 8, message.bytes.end()), "JPEGDATA");
    }
}

TEST_F(OrchestratorTest, ResultChunkCarriesRequestResultAndPayload)
{
    ASSERT_EQ(Register(0x4000), 0);
    const uint8_t payload[3] = {1, 2, 3};
    EXPECT_EQ(orchestrator.SendResultChunk(0, 2009, CLIENT_RESULT_UNKNOWN_SETTING, payload), 0u);
    ASSERT_TRUE(listener->WaitForSentTo(0x4000, 2));
    const SentMessage answer = listener->SentTo(0x4000)[1];
    EXPECT_EQ(answer.Header().nRequestId, 2009);
    EXPECT_EQ(answer.Header().nResult, CLIENT_RESULT_UNKNOWN_SETTING);
    EXPECT_EQ(answer.Header().dwPayloadSize, 3u);
    EXPECT_NE(orchestrator.SendResultChunk(5, 2009, 0), 0u);
}

TEST(OrchestratorLifeTest, TerminateStopsEveryClientAndRequestsNeedAHandler)
{
    testsupport::GlobalLogCapture log;
    testsupport::OrchestratorFixture fixture;
    fixture.orchestrator.SetRequestHandler(nullptr);
    ASSERT_TRUE(fixture.orchestrator.Initialise());
    ASSERT_EQ(fixture.Register(0x10), 0);
    ASSERT_EQ(fixture.Register(0x11), 0);
    ASSERT_TRUE(fixture.listener->WaitForSent(2));
    // A pass hands out the queued requests, then the queued events: once an event
    // has arrived, a request met the missing handler.
    ASSERT_TRUE(fixture.events.WaitFor(1));
    EXPECT_TRUE(fixture.orchestrator.Terminate());
    EXPECT_EQ(fixture.orchestrator.GetNbConnectedClients(false), 0);
    const auto lines = log.Lines();
    EXPECT_THAT(lines,
                Contains("Error|Halvik::KeltService::APIServer::cOrchestrator::DequeuedClientRequests - "
                         "No handler defined"));
    EXPECT_THAT(lines, Contains("Trace|Halvik::KeltService::APIServer::cOrchestrator::Terminate OK"));
    EXPECT_THAT(lines, Contains("Trace|cOrchestrator - Stop event signaled..."));
}

// A clock whose waits end only with an event (or at once, without a time-out): what
// a thread does on it, no tick or short sleep did for it.
class EventsOnlyClock : public testsupport::StepClock {
public:
    uint32_t WaitAny(std::span<platform::Event* const> waited, uint32_t timeoutMs) override
    {
        if (timeoutMs == cOrchestrator::kQueueRoomWaitMs) roomWait.Set();
        return platform::BlockingWaitAny(waited, timeoutMs == 0 ? 0 : platform::kInfinite);
    }
    // Set once a thread waits for room in the orchestrator's queues.
    platform::Event roomWait{platform::ResetMode::Manual};
};

// An orchestrator on a fake listener and a clock whose waits end only with an event.
struct EventsOnlyOrchestrator {
    EventsOnlyOrchestrator()
    {
        orchestrator.SetRequestHandler(&requests);
        orchestrator.SetEventHandler(&events);
    }
    // Hands a message without payload of `window` to the orchestrator.
    int Receive(uint32_t window, int32_t chunkId)
    {
        const auto bytes = Envelope(chunkId, window);
        return orchestrator.OnReceiveData(listener, listener->FindOrCreateSession(window),
                                          testsupport::Received(bytes));
    }

    EventsOnlyClock clock;
    testsupport::TestApiOptions options;
    cLoggingLevel serviceLogging;
    testsupport::FakeListener* listener = nullptr;  // owned by the orchestrator
    testsupport::RecordingRequestHandler requests;
    testsupport::RecordingEventHandler events;
    cOrchestrator orchestrator{options, serviceLogging, clock, [this] {
                                   auto made = std::make_unique<testsupport::FakeListener>();
                                   listener = made.get();
                                   return made;
                               }};
};

// The request thread takes what is queued at each pass; what is queued meanwhile is
// taken by the next pass at once, not at its next tick: on a clock whose waits end
// only with an event, every request of two registrations is executed.
TEST(OrchestratorLifeTest, QueuedRequestsAreTakenWithoutWaitingForATick)
{
    EventsOnlyOrchestrator server;
    // The first request holds the thread until the second client's requests are queued.
    platform::Event queued(platform::ResetMode::Manual);
    server.requests.onRequest = [&](const sClientRequest&) { queued.Wait(10000); };
    ASSERT_TRUE(server.orchestrator.Initialise());
    for (const uint32_t window : {7u, 8u}) server.Receive(window, KELTCI_REGISTER);
    queued.Set();
    ASSERT_TRUE(server.requests.WaitFor(4));
    std::vector<int32_t> ids;
    for (const sClientRequest& request : server.requests.Requests()) ids.push_back(request.lRequestId);
    EXPECT_THAT(ids, ElementsAre(2013, 2014, 2013, 2014));
    EXPECT_TRUE(server.orchestrator.Terminate());
}

// A client that unregisters is freed, with its session, as soon as its thread has
// ended: on a clock whose waits end only with an event, nothing is left of many
// registrations and unregistrations of a window, not even of the last client,
// whose thread was still sending when its unregistration had been handled.
TEST(OrchestratorLifeTest, UnregisteredClientsAreFreedWhenTheirThreadsEnd)
{
    EventsOnlyOrchestrator server;
    ASSERT_TRUE(server.orchestrator.Initialise());
    constexpr uint32_t kWindow = 0x900;
    constexpr int kCycles = 50;
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(server.Receive(kWindow, KELTCI_REGISTER), 0);
        ASSERT_EQ(server.Receive(kWindow, KELTCI_UNREGISTER), 0);
    }
    server.listener->Hang(kWindow);
    ASSERT_EQ(server.Receive(kWindow, KELTCI_REGISTER), 0);
    ASSERT_TRUE(server.listener->WaitForWaitingSends(1));
    ASSERT_EQ(server.Receive(kWindow, KELTCI_UNREGISTER), 0);
    ASSERT_TRUE(server.events.WaitFor(2 * (kCycles + 1)));  // the last disconnection was handled
    server.listener->Release();
    EXPECT_TRUE(server.listener->WaitForLiveSessions(0));
    EXPECT_EQ(server.listener->GetSessionCount(), 0u);
    EXPECT_EQ(server.orchestrator.GetNbConnectedClients(false), 0);
    EXPECT_TRUE(server.orchestrator.Terminate());
}

// A listener that queues requests faster than the request thread takes them waits
// for room: while that thread is held, the queue fills to its cap and no further,
// and once it goes on every request is still executed.
TEST(OrchestratorLifeTest, RequestsQueuedFasterThanTakenWaitForRoom)
{
    constexpr int32_t kQueuedRequest = 2040;
    constexpr std::size_t kRequests = cOrchestrator::kMaxQueuedItems + 100;
    EventsOnlyOrchestrator server;
    platform::Event holding(platform::ResetMode::Manual);
    platform::Event release(platform::ResetMode::Manual);
    server.requests.onRequest = [&](const sClientRequest&) {
        holding.Set();
        release.Wait(10000);
    };
    ASSERT_TRUE(server.orchestrator.Initialise());
    ASSERT_EQ(server.Receive(7, KELTCI_REGISTER), 0);
    // Its first request holds the thread before anything else is queued, so the
    // queue fills only while the thread is held.
    ASSERT_EQ(holding.Wait(10000), 0u);
    std::atomic<std::size_t> queued{0};
    std::thread listenerThread([&] {
        for (std::size_t i = 0; i < kRequests; ++i) {
            server.Receive(7, kQueuedRequest);
            ++queued;
        }
    });
    const bool waited = server.clock.roomWait.Wait(5000) == 0;
    const std::size_t queuedBeforeRoom = queued;
    release.Set();
    listenerThread.join();
    EXPECT_TRUE(waited);
    // The registration's second request may be queued too.
    EXPECT_GE(queuedBeforeRoom, cOrchestrator::kMaxQueuedItems - 1);
    EXPECT_LE(queuedBeforeRoom, cOrchestrator::kMaxQueuedItems);
    ASSERT_TRUE(server.requests.WaitFor(2 + kRequests));
    EXPECT_EQ(server.requests.Requests().size(), 2 + kRequests);
    EXPECT_TRUE(server.orchestrator.Terminate());
}

// With nothing queued and no retired client, the request thread sleeps until its
// next check of the script event instead of waking at a short tick.
TEST(OrchestratorLifeTest, IdleThreadSleepsUntilTheScriptCheck)
{
    class RecordingClock : public testsupport::StepClock {
    public:
        uint32_t WaitAny(std::span<platform::Event* const> waited, uint32_t timeoutMs) override
        {
            if (std::this_thread::get_id() == m_test) return StepClock::WaitAny(waited, timeoutMs);
            if (timeoutMs != 0 && timeoutMs != platform::kInfinite) {
                std::lock_guard lock(m_mutex);
                if (m_timeouts.empty()) m_firstTimeout.Set();
                m_timeouts.push_back(timeoutMs);
            }
            return platform::BlockingWaitAny(waited, platform::kInfinite);
        }
        std::vector<uint32_t> Timeouts()
        {
            std::lock_guard lock(m_mutex);
            return m_timeouts;
        }
        platform::Event m_firstTimeout{platform::ResetMode::Manual};

    private:
        // Waits of the test's own thread (for the request thread to start) are not
        // the request thread's.
        const std::thread::id m_test = std::this_thread::get_id();
        std::mutex m_mutex;
        std::vector<uint32_t> m_timeouts;
    } clock;
    testsupport::TestApiOptions options;
    cLoggingLevel serviceLogging;
    cOrchestrator orchestrator{options, serviceLogging, clock,
                               [] { return std::make_unique<testsupport::FakeListener>(); }};
    ASSERT_TRUE(orchestrator.Initialise());
    // Its first wait already lasts until the check.
    ASSERT_EQ(clock.m_firstTimeout.Wait(10000), 0u);
    EXPECT_THAT(clock.Timeouts(), ElementsAre(cOrchestrator::kScriptCheckPeriodMs));
    EXPECT_TRUE(orchestrator.Terminate());
}

// Holds the process's address space to a little more than it uses, so that no
// new thread can get its stack; gives the old limit back when it goes.
class ThreadStacksRefused {
public:
    ThreadStacksRefused()
    {
        ::getrlimit(RLIMIT_AS, &m_old);
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{used + (rlim_t{2} << 20), m_old.rlim_max};
        m_set = ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~ThreadStacksRefused() { ::setrlimit(RLIMIT_AS, &m_old); }
    // False where a thread still starts (a stack kept from an ended thread).
    bool Holds() const
    {
        if (!m_set) return false;
        try {
            std::thread([] {}).join();
            return false;
        } catch (const std::system_error&) {
            return true;
        }
    }

private:
    rlimit m_old{};
    bool m_set = false;
};

// A client whose delivery thread cannot be created is not registered: no answer,
// no connection event, no initial requests, and the window may register again.
TEST_F(OrchestratorTest, AClientWhoseThreadCannotBeCreatedIsNotRegistered)
{
#if defined(KELT_TEST_ASAN) || defined(KELT_TEST_TSAN)
    GTEST_SKIP() << "the sanitizers reserve address space beyond any such limit";
#else
    testsupport::GlobalLogCapture log;
    int refused = 0;
    {
        ThreadStacksRefused limit;
        if (!limit.Holds()) GTEST_SKIP() << "this process still starts threads under the limit";
        refused = Register(0x20);
    }
    EXPECT_NE(refused, 0);
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 0);
    EXPECT_THAT(log.Lines(), Contains(testing::AllOf(testing::StartsWith("Error|"),
                                                     HasSubstr("Client0 thread can't be ran properly!"))));
    EXPECT_TRUE(listener->SentTo(0x20).empty());
    EXPECT_TRUE(events.Events().empty());
    EXPECT_TRUE(requests.Requests().empty());

    ASSERT_EQ(Register(0x20), 0);
    ASSERT_TRUE(listener->WaitForSentTo(0x20, 1));
    EXPECT_EQ(listener->SentTo(0x20)[0].Header().nRequestId, 2000);
    EXPECT_EQ(orchestrator.GetNbConnectedClients(false), 1);
#endif
}

}  // namespace
