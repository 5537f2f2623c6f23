/*
 * Test support that runs the main thread without real clients, hardware or waiting. A test sets
 * the public fields, calls Start, hands in requests with Execute and advances the loop by Cycles
 * or CyclesUntil, since the fixture itself starts no thread for it. What the loop sends lands in
 * the recording API server, which turns each message into a plain record that Sent, SentOfType and
 * Results filter. The simulated mover's state and the API server's records each have their own
 * mutex, so tests read them through the locking helpers. The translation texts are process-wide
 * and shared by all tests.
 */
#pragma once
// A main thread driven cycle by cycle on a fake clock, with a simulated mover, a
// recording stand-in for the API server and a notification area that keeps its
// last tooltip.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/messages/chunk.h"
#include "foundation/settings/kelt_settings.h"
#include "foundation/translation/trans_engine.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "service/api_server_port.h"
#include "service/global.h"
#include "service/main_thread/main_thread.h"
#include "sim/mover/simulated_mover.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

using Halvik::KeltService::APIServer::cChunk;
using Halvik::KeltService::APIServer::sClientRequest;

// One message the main thread sent.
struct sSentMessage {
    int32_t lClientId;  // -1: to every client
    int32_t lType;
    int32_t lRequestId;
    int32_t lResult;
    std::vector<uint8_t> Payload;
    int32_t lCompanionType;  // 0 without a companion
    uint32_t dwTimeoutMs;    // to every client; 0: to one client, with its default
};

// Keeps what it is given instead of delivering it, and answers the main thread's questions about
// clients from clientTypes, which the test fills. The mutex guards the lists, so a test can read
// them while another thread sends.
class RecordingApiServer : public IApiServerPort {
public:
    uint32_t SendMessageToClient(int32_t clientId, cChunk& data, cChunk* privData) override
    {
        // The message is recorded even when sendResult is set to a failure, so a test can see the
        // attempt as well as the reaction to it.
        Record(clientId, data, privData);
        return sendResult;
    }
    uint32_t SendMessageToAllClients(cChunk& data, cChunk* privData, uint32_t timeoutMs) override
    {
        Record(-1, data, privData, timeoutMs);
        return 0;
    }
    uint32_t SendReferenceToAllClients(const sReferenceEvent& event) override
    {
        std::lock_guard lock(mutex);
        references.push_back(event);
        return 0;
    }
    uint32_t VideoFrameSuscribeOnOff(int32_t, bool) override { return 0; }
    int32_t GetNbConnectedClients(bool excludeToolbox) override
    {
        std::lock_guard lock(mutex);
        int32_t count = 0;
        // Type 3 is the one that excludeToolbox leaves out: with clientTypes {1, 3, 3} the count
        // is 3 without the exclusion and 1 with it.
        for (int32_t type : clientTypes)
            if (!excludeToolbox || type != 3) ++count;
        return count;
    }
    bool IsClientTypeConnected(int32_t type) override
    {
        std::lock_guard lock(mutex);
        for (int32_t registered : clientTypes)
            if (registered == type) return true;
        return false;
    }
    uint32_t IsMoverNeededByClients(bool& needed) override
    {
        std::lock_guard lock(mutex);
        // Any registered client counts here, also one of type 3, which GetNbConnectedClients can
        // leave out.
        needed = !clientTypes.empty();
        return 0;
    }

    std::vector<sSentMessage> Sent()
    {
        std::lock_guard lock(mutex);
        return sent;
    }
    std::vector<sSentMessage> SentOfType(int32_t type)
    {
        std::vector<sSentMessage> found;
        // Works on the copy from Sent, which takes the lock itself. Locking here as well would
        // deadlock, as std::mutex is not recursive.
        for (const sSentMessage& message : Sent())
            if (message.lType == type) found.push_back(message);
        return found;
    }
    void Clear()
    {
        // Empties only the messages; the recorded references stay.
        std::lock_guard lock(mutex);
        sent.clear();
    }

    std::mutex mutex;
    std::vector<int32_t> clientTypes;  // one entry per registered client
    bool unicode = true;
    uint32_t sendResult = 0;
    std::vector<sSentMessage> sent;
    std::vector<sReferenceEvent> references;

private:
    void Record(int32_t clientId, cChunk& data, cChunk* privData, uint32_t timeoutMs = 0)
    {
        // A chunk that has no bytes yet is generated here, in the character set chosen by
        // `unicode`, so that its payload can be copied. One that already has bytes is taken as it
        // is.
        if (data.Bytes().empty()) data.GenerateChunk(unicode);
        const auto payload = data.Payload();
        std::lock_guard lock(mutex);
        sent.push_back({clientId, data.Type(), data.Header().nRequestId, data.Header().nResult,
                        std::vector<uint8_t>(payload.begin(), payload.end()),
                        privData != nullptr ? privData->Type() : 0, timeoutMs});
    }
};

class RecordingTray : public INotificationArea {
public:
    void SetTooltip(const std::string& text) override { tooltip = text; }
    void SetIcon(uint32_t id) override { icon = id; }
    void ShowBalloon(const std::string&, const std::string& text) override { balloons.push_back(text); }
    std::string tooltip;
    uint32_t icon = 0;
    std::vector<std::string> balloons;
};

// The texts of the main loop in the global translation engine, loaded once.
inline void LoadMainLoopTexts()
{
    // A function-local static is initialised once per process, even with concurrent callers, so
    // the later fixtures skip the load.
    static const bool loaded = [] {
        const TempFolder folder("kelt-texts");
        const std::string text =
            "id\tvalue\ten-US\nA\t10227\tA tool uses the arm\nB\t30112\tNo client needs the mover\n"
            "C\t30009\tConnecting\nD\t30105\tMaintenance\nE\t30012\tPaused\nF\t30128\tConnected\n"
            "G\t10143\tContact probe\n";
        // The file is written as UTF-16 little-endian: the byte order mark FF FE, then each unit
        // low byte first, so 'A' (0x0041) becomes 41 00.
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : platform::Utf8ToUtf16(text)) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        const std::filesystem::path path = folder.Path() / "loop.trans";
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before AddFile reads it.
        std::ofstream(path, std::ios::binary) << bytes;
        GlobalTransEngine().AddFile(path.string(), false);
        GlobalTransEngine().SetLanguageID("en-US");
        return true;
    }();
    (void)loaded;
}

class MainThreadFixture : public testing::Test {
protected:
    MainThreadFixture()
    {
        LoadMainLoopTexts();
        settings.m_Arm.dwMaxCaptureFrequency = 100;
        settings.m_Arm.dwMaxCaptureFrequencyWhenNoClient = 100;
    }
    ~MainThreadFixture() override
    {
        // Runs before any member is destroyed, so the tray and API server are still there during
        // the shutdown. The pointer is null in a test that never called Start.
        if (thread) thread->OnUninitialize();
    }

    // Makes the main thread; the settings may be changed before.
    cMainThread& Start()
    {
        // The two lambdas read the flags at each call, so a test can change `paused` or
        // `toolAccess` after Start. The tray, `smart` and the mover factory are picked here, so
        // they must be set before.
        thread = std::make_unique<cMainThread>(sMainThreadServices{
            .clock = clock,
            .settings = settings,
            .global = global,
            .moverFactory = moverFactory != nullptr ? *moverFactory : factory,
            .pTray = &tray,
            .pSMART = smart,
            .makeScanningWidget = makeScanningWidget,
            .isPaused = [this] { return paused; },
            .checkToolAccess = [this] { return toolAccess; },
        });
        thread->SetAPIServer(&api);
        thread->OnInitialize();
        thread->BeginRun();
        return *thread;
    }
    // Runs `count` cycles; false when the loop ended.
    bool Cycles(int count)
    {
        for (int i = 0; i < count; ++i)
            if (thread->RunCycle()) return false;
        return true;
    }
    // Runs cycles until `done` holds, at most `limit` of them.
    template <class Done>
    bool CyclesUntil(Done done, int limit = 2000)
    {
        // The condition is tested before each cycle, so nothing runs if it already holds. It is
        // tested once more after the last cycle, which may have fulfilled it, also when that cycle
        // ended the loop.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            if (thread->RunCycle()) return done();
        }
        return done();
    }
    sSimulatedMoverState& Mover() { return *factory.State(); }
    template <class T>
    T Locked(T sSimulatedMoverState::*member)
    {
        // Returns a copy made under the mover's lock, so the value stays valid after the lock is
        // released. Reading through Mover() directly takes no lock.
        std::lock_guard lock(Mover().mutex);
        return Mover().*member;
    }
    // A request of client 7.
    static std::unique_ptr<sClientRequest> Request(int32_t id, std::vector<uint8_t> payload = {},
                                                   std::vector<int32_t> params = {}, bool unicode = true)
    {
        auto request = std::make_unique<sClientRequest>();
        request->lClientId = 7;
        request->lRequestId = id;
        // At most seven parameters are copied and further ones are dropped; those not given keep
        // the value the new request has.
        for (std::size_t i = 0; i < params.size() && i < 7; ++i) request->lParams[i] = params[i];
        request->Payload = std::move(payload);
        request->bUnicodeCharset = unicode;
        return request;
    }
    // Hands a request to the main thread as the orchestrator does.
    void Execute(std::unique_ptr<sClientRequest> request) { thread->Execute(request); }
    // Results of requests that `id` answered with.
    std::vector<sSentMessage> Results(int32_t id)
    {
        std::vector<sSentMessage> results;
        for (const sSentMessage& message : api.SentOfType(1004))
            if (message.lRequestId == id) results.push_back(message);
        return results;
    }
    // Runs cycles until the simulated mover is connected and delivering.
    void Connect()
    {
        // A failed ASSERT leaves only this function, not the calling test, which goes on unless it
        // checks for the fatal failure.
        ASSERT_TRUE(CyclesUntil([&] { return thread->GetStep() == STEP_ACQUIRE; }));
        ASSERT_TRUE(Cycles(1));
    }

    platform::FakeClock clock;
    CKeltSettings settings;
    CGlobal global;
    cSimulatedMoverFactory factory{{MOVER_ORX_USB, MOVER_ORX_WIFI, MOVER_ORX_TCP, MOVER_TRACKER_MX}};
    // Mover() and Locked still refer to `factory` when this is set, not to the replacement.
    IMoverFactory* moverFactory = nullptr;  // another factory in place of the simulated one
    RecordingApiServer api;
    RecordingTray tray;
    ISMARTServices* smart = nullptr;  // self-monitoring, when a test gives one
    std::function<std::unique_ptr<IScanningWidget>(IScanningWidgetSource&)> makeScanningWidget;
    bool paused = false;
    bool toolAccess = false;
    // Declared last, so it is destroyed first, before the tray and API server it has pointers to.
    std::unique_ptr<cMainThread> thread;
};

}  // namespace testsupport
