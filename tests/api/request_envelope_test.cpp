/*
 * Checks how raw request bytes become an envelope, a payload view and a registration, and how
 * records are rewritten in place to suit the API version or rights of a client. The reading tests
 * build their input byte by byte at fixed offsets, so they pin the wire layout and size limits
 * without a round trip through the structs. The adaptation tests run tables of inputs through
 * functions that change a record, then compare its fields. The tests share no state, so their
 * order doesn't matter.
 */
#include "api/messages/request_envelope.h"

#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "api/client_adaptation.h"
#include "api/client_types.h"
#include "api/messages/chunk_types.h"

namespace {

using namespace Halvik::KeltService::APIServer;

TEST(RequestEnvelope, SixtyBytesIsAMessageWithoutPayload)
{
    std::vector<uint8_t> bytes(60, 0);
    // The id is little-endian in the first bytes: 0xD2 + 0x07 * 256 = 2002. The client window is
    // read from offset 32.
    bytes[0] = 0xD2;  // 2002
    bytes[1] = 0x07;
    bytes[32] = 0x34;
    const sEnvelopeReading reading = ReadRequestEnvelope(bytes.data(), bytes.size());
    ASSERT_EQ(reading.eResult, eEnvelopeRead::READ);
    EXPECT_EQ(reading.Request.Envelope.ChunkID, 2002);
    EXPECT_EQ(reading.Request.Envelope.dwClientWindow, 0x34u);
    EXPECT_TRUE(reading.Request.Payload.empty());
    // Growing the vector may move its bytes, so a reading taken before this must not have its
    // payload used after it; the message is read again instead.
    bytes.resize(64, 7);
    const sEnvelopeReading longer = ReadRequestEnvelope(bytes.data(), bytes.size());
    ASSERT_EQ(longer.eResult, eEnvelopeRead::READ);
    EXPECT_EQ(longer.Request.Payload.data(), bytes.data() + 60);  // views the bytes
    EXPECT_EQ(longer.Request.Payload.size(), 4u);
}

// The size is looked at first: a short message is too short whatever its data; a
// size of a whole envelope without bytes is a message without data.
TEST(RequestEnvelope, ShortMessagesAndMissingData)
{
    const std::vector<uint8_t> bytes(60, 0);
    const std::tuple<const void*, std::size_t, eEnvelopeRead> cases[] = {
        {bytes.data(), 0, eEnvelopeRead::TOO_SHORT}, {bytes.data(), 59, eEnvelopeRead::TOO_SHORT},
        {nullptr, 0, eEnvelopeRead::TOO_SHORT},      {nullptr, 59, eEnvelopeRead::TOO_SHORT},
        {nullptr, 60, eEnvelopeRead::NO_DATA},       {bytes.data(), 60, eEnvelopeRead::READ},
    };
    for (const auto& [data, size, expected] : cases)
        EXPECT_EQ(ReadRequestEnvelope(data, size).eResult, expected) << size << (data ? " bytes" : " null");
}

TEST(RequestEnvelope, RegistrationIsReadOnlyWhenWhole)
{
    std::vector<uint8_t> payload(272, 0);
    // Bytes 2 and 3 give the little-endian version 0x04010000, which has to equal kApiVersion41.
    // The flags start at offset 12 and the charset is at 16.
    payload[3] = 0x04;
    payload[2] = 0x01;
    payload[12] = 1;
    payload[16] = 0;
    const auto registration = ReadClientRegistration(payload);
    ASSERT_TRUE(registration.has_value());
    EXPECT_EQ(registration->dwApiVersion, kApiVersion41);
    EXPECT_EQ(registration->dwClientFlags, 1u);
    EXPECT_EQ(registration->btCharset, 0);
    // One byte short of 272 gives no registration at all, not one that is partly filled.
    payload.resize(271);
    EXPECT_FALSE(ReadClientRegistration(payload).has_value());
}

TEST(ClientAdaptation, OldClientsSeeOlderTypeNumbers)
{
    struct Case {
        int32_t moverType;
        uint32_t status;
        uint32_t api;
        int32_t expectedMover;
        uint32_t expectedStatus;
    };
    // For a version below 4.1, mover types 20 and 21 become 0 while 1 stays, and a status of 0
    // becomes 2 while 1 stays. 0x04000000 still counts as old; at kApiVersion41 both fields pass
    // unchanged.
    const Case cases[] = {
        {20, 1, 0, 0, 1}, {21, 0, 0x04000000, 0, 2}, {1, 0, 0, 1, 2}, {20, 0, kApiVersion41, 20, 0}};
    for (const Case& c : cases) {
        sArmInfo arm{};
        arm.nMoverType = c.moverType;
        arm.dwDataStatus = c.status;
        AdaptArmInfo(arm, c.api);
        EXPECT_EQ(arm.nMoverType, c.expectedMover);
        EXPECT_EQ(arm.dwDataStatus, c.expectedStatus);
    }
    const std::pair<int32_t, int32_t> probeTypes[] = {{20, 10}, {21, 10}, {22, 22},
                                                      {23, 10}, {24, 13}, {2, 2}};
    for (const auto& [type, expected] : probeTypes) {
        sProbeInfo probe{};
        probe.nProbeType = type;
        AdaptProbeInfo(probe, 0);
        EXPECT_EQ(probe.nProbeType, expected) << type;
        // The call before this overwrote the type in place, so it is set again before the current
        // version is tried.
        probe.nProbeType = type;
        AdaptProbeInfo(probe, kApiVersion41);
        EXPECT_EQ(probe.nProbeType, type);
    }
}

TEST(ClientAdaptation, PositionMasksForTrackerProbesAndUnqualifiedProbes)
{
    struct Case {
        int32_t probeType;
        uint32_t probeFlags;
        bool privileged;
        bool option;
        uint32_t expectedFlags;
        uint8_t expectedButton;
    };
    // 0xFFE00FFF clears bits 12 to 20 and 0xFFDFFFFE clears bits 0 and 21. The last row meets both
    // conditions, so both masks apply and leave 0xFFC00FFE; like type 20, it also loses its
    // button.
    const Case cases[] = {
        {20, 0, true, false, 0xFFE00FFF, 0},  // tracker probe: every client
        {2, 0, false, true, 0xFFDFFFFE, 1},   // unqualified, not privileged, option on
        {2, 8, false, true, 0xFFFFFFFF, 1},   // acceptable qualification
        {2, 0, true, true, 0xFFFFFFFF, 1},    // privileged
        {2, 0, false, false, 0xFFFFFFFF, 1},  // option off
        {23, 0, false, true, 0xFFE00FFF & 0xFFDFFFFE, 0},
    };
    for (const Case& c : cases) {
        sPositionRecord position{};
        // Starting with every flag set and the button pressed makes any bit that is cleared show
        // up in the comparison.
        position.dwPositionFlags = 0xFFFFFFFF;
        position.btButtons[0] = 1;
        sProbeInfo probe{};
        probe.nProbeType = c.probeType;
        probe.dwProbeFlags = c.probeFlags;
        AdaptPosition(position, probe, c.privileged, c.option);
        EXPECT_EQ(position.dwPositionFlags, c.expectedFlags) << c.probeType;
        EXPECT_EQ(position.btButtons[0], c.expectedButton);
    }
    EXPECT_TRUE(IsPrivilegedClient(CLIENT_TYPE_IXO));
    EXPECT_FALSE(IsPrivilegedClient(CLIENT_TYPE_GALVOR));
}

}  // namespace
