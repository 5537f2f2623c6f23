// Video capture through the server program: on the simulated arm with the
// simulated camera, on an offscreen desktop, request 2020 starts the capture
// widget, the client receives the frames it asks for, and request 2021 stops it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "foundation/settings/kelt_settings.h"
#include "tests/service/server_process_fixture.h"

namespace {

using namespace servertest;

TEST_F(ServerProcessTest, VideoCaptureStartsSendsFramesAndStops)
{
    CKeltSettings settings;
    settings.m_VideoCapture.bAvailable = true;
    settings.m_VideoCapture.sDevicePath = "/dev/video-sim0";
    settings.m_VideoCapture.sDeviceName = "Simulated camera";
    ASSERT_TRUE(settings.Write(SETTINGS_AREA_ALL, ARM_SETTINGS_ALL));
    auto server = Start({"-debug"}, {{"KELT_MOVER", "simulated"},
                                     {"KELT_VIDEO", "simulated"},
                                     {"DISPLAY", ":kelt-offscreen"},
                                     {"QT_QPA_PLATFORM", "offscreen"}});

    TestClient test;
    ASSERT_TRUE(test.Client().Create());
    ASSERT_NE(test.Client().FindServer(kStartMs), 0u) << server->Stderr();
    sClientRegistration registration{};
    registration.dwApiVersion = kApiVersion41;
    registration.btCharset = 1;
    int64_t answer = 0;
    ASSERT_TRUE(test.Client().Register(&registration, 0, &answer));
    ASSERT_TRUE(test.WaitForResults(3));
    ASSERT_TRUE(test.Client().PumpUntil([&] { return test.CountOf(KELTCI_POSITION) >= 1; }, 10000));

    EXPECT_EQ(test.Ask(2020, {}).result, CLIENT_RESULT_SUCCESS);
    EXPECT_EQ(test.Ask(2023, {}).result, CLIENT_RESULT_SUCCESS);
    // The camera starts on the widget's thread: frame requests succeed once it runs.
    std::vector<uint8_t> request(260, 0);
    bool captured = false;
    for (int attempt = 0; attempt < 100 && !captured; ++attempt)
        captured = test.Ask(2022, request).result == CLIENT_RESULT_SUCCESS;
    ASSERT_TRUE(captured) << Log();
    ASSERT_TRUE(test.Client().PumpUntil([&] { return test.CountOf(KELTCI_VIDEO_FRAME) >= 1; }, 10000));
    const auto frame = std::find_if(test.Chunks().begin(), test.Chunks().end(),
                                    [](const sChunk& c) { return c.type == KELTCI_VIDEO_FRAME; });
    ASSERT_GE(frame->payload.size(), sizeof(sVideoFrameHeader) + 2);
    sVideoFrameHeader header{};
    std::memcpy(&header, frame->payload.data(), sizeof header);
    EXPECT_EQ(header.dwImageSize, frame->payload.size() - sizeof header);
    // A JPEG file: it starts with the start-of-image marker.
    EXPECT_EQ(frame->payload[sizeof header], 0xFF);
    EXPECT_EQ(frame->payload[sizeof header + 1], 0xD8);

    EXPECT_EQ(test.Ask(2021, {}).result, CLIENT_RESULT_SUCCESS);
    EXPECT_NE(test.Ask(2022, request).result, CLIENT_RESULT_SUCCESS);  // no widget runs now
    EXPECT_EQ(RunCommand({"-stop"}), 0);
    ASSERT_EQ(server->WaitForExit(kStopMs), 0);
}

}  // namespace
