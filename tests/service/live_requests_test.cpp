// The server program against the simulated arm program streaming at 100 Hz, over
// loopback: one client sends every request of the request table, once with a
// payload the request takes and once with one it refuses, while the positions
// stream. The server answers each of them, keeps streaming and stops cleanly. In
// the ThreadSanitizer build a race in the server ends it with a report on its
// standard error and a failed exit, which this test checks.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/settings/kelt_settings.h"
#include "foundation/settings/settings_record.h"
#include "service/main_thread/request_table.h"
#include "service/main_thread/setting_records.h"
#include "tests/service/server_process_fixture.h"
#include "tests/service/setting_v2_requests.h"

namespace {

using namespace servertest;

// One request as the client sends it.
struct sLiveRequest {
    int32_t id;
    std::vector<int32_t> params;
    std::vector<uint8_t> payload;
};

template <class Record>
std::vector<uint8_t> Bytes(const Record& record)
{
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

std::vector<uint8_t> Zeros(std::size_t size)
{
    return std::vector<uint8_t>(size, 0);
}

// Request 2007: first-version setting `id` with the text `value`.
std::vector<uint8_t> SettingText(int32_t id, const char* value)
{
    sKeltSettingA setting{};
    setting.lSettingId = id;
    std::strncpy(setting.szValue, value, sizeof setting.szValue - 1);
    return Bytes(setting);
}

// A wide text field of `size` bytes holding `text`.
std::vector<uint8_t> WideField(const std::string& text, std::size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    for (std::size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i)
        bytes[2 * i] = static_cast<uint8_t>(text[i]);
    return bytes;
}

// Request 5031: read (`write` false) or write the arm's Wi-Fi module settings.
std::vector<uint8_t> WiFiModule(bool write)
{
    std::vector<uint8_t> bytes(324, 0);
    bytes[0] = write ? 1 : 0;
    bytes[1] = 6;
    const std::vector<uint8_t> ssid = WideField("kelt-test", 66);
    std::copy(ssid.begin(), ssid.end(), bytes.begin() + 2);
    return bytes;
}

// The requests of `id` that the test sends: first those it takes, then those it
// refuses. `settings` and `specs` are the server's own answers to 5003 and 5001.
std::vector<sLiveRequest> RequestsOf(int32_t id, const std::vector<uint8_t>& settings,
                                     const std::vector<uint8_t>& specs)
{
    switch (id) {
        case 2002: {
            std::vector<uint8_t> sound = Zeros(84);
            sound[4] = 1;  // a stored sound
            return {{id, {}, sound}, {id, {}, Zeros(83)}};
        }
        case 2003:
            return {{id, {1, 0}, {}}, {id, {0, 0}, {}}, {id, {0, 0}, Zeros(3)}};
        case 2004:
            return {{id, {}, Zeros(280)}, {id, {}, Zeros(279)}};
        case 2005:
        case 2018:
            return {{id, {0}, {}}, {id, {-1}, {}}};
        case 2007:
            return {{id, {}, SettingText(9, "100")}, {id, {}, SettingText(2, "yes")}, {id, {}, Zeros(10)}};
        case 2009:
            return {{id, {9}, {}}, {id, {999}, {}}};
        case 2011:
            return {{id, {}, Zeros(72)}, {id, {}, Zeros(71)}};
        case 2015:
            return {{id, {}, SettingV2(9)}, {id, {}, SettingV2(1)}, {id, {}, Zeros(47)}};
        case 2016:
            return {{id, {}, SettingV2(9, {100, 0, 0, 0})},
                    {id, {}, SettingV2(2001, {1, 0})},
                    {id, {}, Zeros(48)}};
        case 2017:
            return {{id, {0x8, 1}, {}}, {id, {0x8, 0}, {}}};
        case 2022:
            return {{id, {}, Zeros(260)}, {id, {}, Zeros(259)}};
        case 3000:
            return {{id, {}, Zeros(532)}, {id, {}, Zeros(531)}};
        case 3001:
        case 3002:
            return {{id, {}, Zeros(316)}, {id, {}, Zeros(315)}};
        case 5001:
            return {{id, {1, 0}, {}}, {id, {0x40, 0}, {}}};
        case 5002:
            return {{id, {1}, specs}, {id, {1}, Zeros(16)}};
        case 5004: {
            std::vector<uint8_t> shorter = settings;
            if (!shorter.empty()) shorter.pop_back();
            return {{id, {}, settings}, {id, {}, shorter}};
        }
        case 5006:
            return {{id, {}, Zeros(572)}, {id, {}, Zeros(571)}};
        case 5007: {
            std::vector<uint8_t> unlock = Zeros(2092);
            unlock[0] = 3;  // select the leapfrog reference 0: none
            return {{id, {}, unlock}, {id, {}, Zeros(2091)}};
        }
        case 5015:
            return {{id, {0}, {}}, {id, {999}, {}}};
        case 5020:
            return {{id, {}, Zeros(120)}, {id, {}, Zeros(119)}};
        case 5031:
            return {{id, {}, WiFiModule(false)}, {id, {}, WiFiModule(true)}, {id, {}, Zeros(323)}};
        case 5040:
            return {{id, {}, WideField("Default", 202)}, {id, {}, Zeros(201)}};
        default:
            // No payload: once without, once with bytes it ignores.
            return {{id, {}, {}}, {id, {}, Zeros(5)}};
    }
}

using LiveRequestsTest = SimulatedArmServerTest;

TEST_F(LiveRequestsTest, EveryRequestWithTakenAndRefusedPayloadsWhileTheArmStreams)
{
    TestClient test;
    ASSERT_TRUE(ServeSimulatedArm(test));
    auto& server = m_server;
    int64_t answer = 0;
    // The arm is connected and streams.
    ASSERT_TRUE(test.Client().PumpUntil([&] { return test.CountOf(KELTCI_POSITION) >= 20; }, 120000))
        << Log();

    // Sends one request and waits for its answer: its result chunk, or the data
    // chunk that answers it; null when none came.
    const auto answers = [](int32_t id, const sChunk& c) {
        if (c.type == KELTCI_RESULT) return c.requestId == id;
        return (id == 5003 && c.type == KELTCI_PRIV_SETTINGS) || (id == 5001 && c.type == KELTCI_SPECS) ||
               (id == 2018 && c.type == KELTCI_CAMERA_SPECS);
    };
    const auto count = [&](int32_t id) {
        const auto& chunks = test.Chunks();
        return std::count_if(chunks.begin(), chunks.end(), [&](const sChunk& c) { return answers(id, c); });
    };
    const auto ask = [&](const sLiveRequest& request) -> const sChunk* {
        const auto before = count(request.id);
        if (!test.Client().Send(request.id, request.params, 0, request.payload, &answer)) return nullptr;
        if (!test.Client().PumpUntil([&] { return count(request.id) > before; }, 30000)) return nullptr;
        const auto& chunks = test.Chunks();
        return &*std::find_if(chunks.rbegin(), chunks.rend(),
                              [&](const sChunk& c) { return answers(request.id, c); });
    };

    // The server's own settings record and factory specs, to send back.
    const sChunk* settings = ask({5003, {}, {}});
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->type, KELTCI_PRIV_SETTINGS);
    ASSERT_EQ(settings->payload.size(), sizeof(sSettingsRecord));
    const std::vector<uint8_t> settingsRecord = settings->payload;
    const sChunk* specs = ask({5001, {1, 0}, {}});
    ASSERT_NE(specs, nullptr);
    ASSERT_EQ(specs->type, KELTCI_SPECS);
    const std::vector<uint8_t> factorySpecs = specs->payload;

    std::vector<int32_t> unanswered;
    for (const sRequestDescriptor& descriptor : RequestTable()) {
        // Registration and unregistration are the client's own (at the end).
        if (descriptor.lRequestId == 2000 || descriptor.lRequestId == 2001) continue;
        for (const sLiveRequest& request : RequestsOf(descriptor.lRequestId, settingsRecord, factorySpecs)) {
            if (request.id == 0 || request.id == 2017) {
                // Never answered: the API server drops id 0, and 2017 answers nothing.
                EXPECT_TRUE(test.Client().Send(request.id, request.params, 0, request.payload, &answer));
                continue;
            }
            if (ask(request) == nullptr) unanswered.push_back(request.id);
        }
    }
    EXPECT_THAT(unanswered, testing::IsEmpty()) << server->Stderr();
    const sChunk* unknown = ask({1234, {}, {}});
    ASSERT_NE(unknown, nullptr) << server->Stderr();
    EXPECT_EQ(unknown->result, CLIENT_RESULT_FAILURE);

    // Still streaming.
    const std::size_t positions = test.CountOf(KELTCI_POSITION);
    EXPECT_TRUE(
        test.Client().PumpUntil([&] { return test.CountOf(KELTCI_POSITION) >= positions + 20; }, 60000));
    ASSERT_TRUE(test.Client().Unregister(&answer));

    EXPECT_EQ(RunCommand({"-stop"}), 0);
    EXPECT_EQ(server->WaitForExit(kStopMs), 0) << server->Stderr();
    EXPECT_THAT(server->Stderr(), testing::Not(testing::HasSubstr("ThreadSanitizer"))) << server->Stderr();
}

}  // namespace
