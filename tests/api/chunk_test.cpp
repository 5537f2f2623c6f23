/*
 * Pins the byte layout of the messages sent to API clients. Each test fills a machine state or
 * record, lets a cChunk or a conversion function build the message, and compares values at literal
 * byte offsets, so a field that moves fails even if writer and struct still agree. It covers the
 * 32-byte header, the wide and narrow text forms, the position digest and the scanner payloads
 * with their alignment.
 */
#include "api/messages/chunk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

using namespace Halvik::KeltService::APIServer;

// Copies the bytes out because many offsets are not aligned for their type, such as a double at
// 292. Nothing checks the range: offset plus the size of T must lie within `bytes`.
template <class T>
T ReadAt(std::span<const uint8_t> bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Reads up to the first zero byte, so the field must be terminated within the payload.
std::string NarrowAt(std::span<const uint8_t> bytes, std::size_t offset)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset));
}

// `chars` is the field's full length including the terminator. Longer text is cut to chars - 1, so
// a field of 40 holds at most 39 characters and the zero fill always leaves a terminator.
void SetWide(char16_t* field, std::size_t chars, const std::u16string& text)
{
    std::memset(field, 0, chars * 2);
    std::memcpy(field, text.data(), std::min(text.size(), chars - 1) * 2);
}

class ChunkTest : public testing::Test {
protected:
    void SetUp() override
    {
        platform::SetAnsiCodePage("UTF-8");
        // Reset also sets markers that tests rely on, such as the -1 the probe test expects at
        // offset 192 without having set it.
        state->Reset();
    }
    std::unique_ptr<sMachineState> state = std::make_unique<sMachineState>();
};

TEST_F(ChunkTest, HeaderCarriesTypeRequestResultAndSize)
{
    cChunk chunk;
    const uint8_t data[3] = {1, 2, 3};
    chunk.MakeChunk(KELTCI_RESULT, data, 3, 2010, CLIENT_RESULT_NOT_SUPPORTED);
    const auto bytes = chunk.Bytes();
    // 32 header bytes and 3 of payload, which makes byte 34 the last payload byte.
    ASSERT_EQ(bytes.size(), 35u);
    EXPECT_EQ(ReadAt<int32_t>(bytes, 0), 1004);
    EXPECT_EQ(ReadAt<int32_t>(bytes, 4), 2010);
    EXPECT_EQ(ReadAt<int32_t>(bytes, 8), 9);
    EXPECT_EQ(ReadAt<uint32_t>(bytes, 12), 3u);
    for (std::size_t i = 16; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[34], 3);
}

TEST_F(ChunkTest, GenerateBuildsEachBoundTypeWithItsPayloadSize)
{
    struct Case {
        int32_t type;
        bool unicode;
        std::size_t payload;
    };
    const Case cases[] = {{KELTCI_ARM, true, 560},       {KELTCI_ARM, false, 420},
                          {KELTCI_PROBE, true, 564},     {KELTCI_PROBE, false, 444},
                          {KELTCI_POSITION, true, 300},  {KELTCI_PRIV_POSITION, true, 22544},
                          {KELTCI_PRIV_ARM, false, 788}, {KELTCI_PRIV_PROBE, true, 1108}};
    for (const Case& c : cases) {
        cChunk chunk;
        chunk.Bind(c.type, state.get());
        ASSERT_TRUE(chunk.GenerateChunk(c.unicode)) << c.type;
        EXPECT_EQ(chunk.Payload().size(), c.payload) << c.type;
        EXPECT_EQ(chunk.Header().dwPayloadSize, c.payload) << c.type;
    }
    cChunk none;
    none.Bind(KELTCI_NONE, state.get());
    // Success without any bytes: not even a header is made for this type.
    EXPECT_TRUE(none.GenerateChunk(true));
    EXPECT_TRUE(none.Bytes().empty());
    cChunk other;
    other.Bind(KELTCI_SCANNER_DATA, state.get());
    // GenerateChunk refuses scanner data; the scanner tests below call MakeScannerData directly
    // instead.
    EXPECT_FALSE(other.GenerateChunk(true));
}

TEST_F(ChunkTest, NarrowArmInfoMovesFieldsToTheirOffsets)
{
    sArmInfo& arm = state->ArmInfo;
    arm.btMotherBoardVersion[2] = 7;
    arm.dwEncoderBoardCount = 7;
    arm.btPlaybackVolume = 80;
    SetWide(arm.wszSerialNumber, 40, u"70123");
    arm.nMoverType = 1;
    arm.qwComponentIds[11] = 0x1122334455667788ULL;
    arm.dwDataStatus = 2;
    SetWide(arm.wszStatusText, 101, u"Ready");
    arm.nArmModel = 9;
    arm.btResetDone[7] = 1;
    arm.bHeadLight = 1;
    SetWide(arm.wszProfileName, 41, u"Default");
    arm.dwArmVersion = 3;
    arm.btReserved528[0] = 0xEE;  // reserved bytes never travel

    cChunk chunk;
    chunk.MakeArmInfo(arm, false);
    const auto p = chunk.Payload();
    EXPECT_EQ(p[2], 7);
    EXPECT_EQ(ReadAt<uint32_t>(p, 4), 7u);
    EXPECT_EQ(p[18], 80);
    EXPECT_EQ(NarrowAt(p, 19), "70123");
    EXPECT_EQ(ReadAt<int32_t>(p, 60), 1);
    // The ids start at 68 and take 8 bytes each, so id 11 lies at 68 + 11 * 8 = 156.
    EXPECT_EQ(ReadAt<uint64_t>(p, 68 + 88), 0x1122334455667788ULL);
    EXPECT_EQ(ReadAt<uint32_t>(p, 164), 2u);
    EXPECT_EQ(NarrowAt(p, 172), "Ready");
    EXPECT_EQ(ReadAt<int32_t>(p, 276), 9);
    EXPECT_EQ(p[289], 1);
    EXPECT_EQ(p[291], 1);
    EXPECT_EQ(NarrowAt(p, 296), "Default");
    EXPECT_EQ(ReadAt<uint32_t>(p, 344), 3u);
    for (std::size_t i = 348; i < 420; ++i) EXPECT_EQ(p[i], 0) << i;
    // The serial number fills bytes 19 to 58, so this is the padding byte before the int32 at 60.
    // It must be zero rather than leftover memory.
    EXPECT_EQ(p[59], 0);
}

TEST_F(ChunkTest, NarrowProbeInfoMovesFieldsToTheirOffsets)
{
    sProbeInfo& probe = state->ProbeInfo;
    probe.dDiameter = 6.0;
    probe.qwProbeId = 42;
    probe.nProbeType = 2;
    SetWide(probe.wszProbeTypeName, 41, u"Ball");
    SetWide(probe.wszProbeName, 81, u"Ball 6mm");
    probe.dwProbeFlags = 8;
    probe.dModelValue8 = 1.5;
    probe.dMoverValues[1] = 2.5;
    probe.nScannerModel = 3;
    SetWide(probe.wszModelText, 33, u"M");
    probe.dwModelValues[2] = 99;

    const sProbeInfoA n = ToProbeInfoA(probe);
    const std::span<const uint8_t> p(reinterpret_cast<const uint8_t*>(&n), sizeof n);
    EXPECT_EQ(ReadAt<double>(p, 0), 6.0);
    EXPECT_EQ(ReadAt<uint64_t>(p, 16), 42u);
    EXPECT_EQ(NarrowAt(p, 28), "Ball");
    EXPECT_EQ(NarrowAt(p, 69), "Ball 6mm");
    // From here the offsets show 4-byte packing: the double at 228 is not on a multiple of 8, and
    // the 33-byte text at 240 ends at 273, which puts the model values at 276 and their third at
    // 284.
    EXPECT_EQ(ReadAt<uint32_t>(p, 188), 8u);
    EXPECT_EQ(ReadAt<int32_t>(p, 192), -1);  // the reset marker travels as it is
    EXPECT_EQ(ReadAt<double>(p, 208), 1.5);
    EXPECT_EQ(ReadAt<double>(p, 228), 2.5);
    EXPECT_EQ(ReadAt<int32_t>(p, 236), 3);
    EXPECT_EQ(NarrowAt(p, 240), "M");
    EXPECT_EQ(ReadAt<uint32_t>(p, 284), 99u);
}

TEST_F(ChunkTest, NarrowTextMustFitWholeOrIsEmpty)
{
    // 39 characters and the terminator fill char[40] exactly; one more byte empties it.
    SetWide(state->ArmInfo.wszSerialNumber, 40, std::u16string(39, u'9'));
    EXPECT_EQ(std::string(ToArmInfoA(state->ArmInfo).szSerialNumber), std::string(39, '9'));
    // With a two-byte character: 38 + 2 bytes and the terminator need 41 bytes (empty);
    // 37 + 2 bytes and the terminator fit exactly (kept whole).
    SetWide(state->ArmInfo.wszSerialNumber, 40, std::u16string(38, u'9') + u"\u00e9");
    // The wide field holds these 39 characters without trouble; it is the converted byte count
    // that decides.
    EXPECT_EQ(std::string(ToArmInfoA(state->ArmInfo).szSerialNumber), "");
    SetWide(state->ArmInfo.wszSerialNumber, 40, std::u16string(37, u'9') + u"\u00e9");
    EXPECT_EQ(std::string(ToArmInfoA(state->ArmInfo).szSerialNumber), std::string(37, '9') + "\xC3\xA9");
}

TEST_F(ChunkTest, PositionDigestTakesEachFieldFromItsRecordOffset)
{
    sPositionRecord& r = state->Position;
    r.dwPositionFlags = 0x201;
    const uint32_t stamp = 123456, trigger = 77;
    // Values are placed by raw offset, not by member name, so the test also fixes where the digest
    // reads within the big record.
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + 776, &stamp, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + 780, &trigger, 4);
    const double x = 10.5, angle = 0.25, armX = -3.0, speed = 12.0;
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + 22276, &x, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + 21152 + 56, &angle, 8);  // seventh joint angle
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + 22176, &armX, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + 22500, &speed, 8);
    r.btButtons[1] = 1;
    r.dwAcquisitionWord = 5;

    cChunk chunk;
    chunk.Bind(KELTCI_POSITION, state.get());
    ASSERT_TRUE(chunk.GenerateChunk(true));
    const auto p = chunk.Payload();
    EXPECT_EQ(ReadAt<uint32_t>(p, 0), 0x201u);
    EXPECT_EQ(ReadAt<uint32_t>(p, 4), stamp);
    EXPECT_EQ(ReadAt<double>(p, 8), x);
    EXPECT_EQ(ReadAt<double>(p, 104), armX);
    // The seventh angle is at index 6, hence 6 * 8 = 56 bytes into the array, both in the record
    // and in the digest.
    EXPECT_EQ(ReadAt<double>(p, 200 + 56), angle);
    EXPECT_EQ(ReadAt<uint32_t>(p, 280), 5u);
    EXPECT_EQ(p[285], 1);
    EXPECT_EQ(ReadAt<uint32_t>(p, 288), trigger);
    // The last field: 292 + 8 gives the 300 bytes expected of a position payload above.
    EXPECT_EQ(ReadAt<double>(p, 292), speed);
}

TEST_F(ChunkTest, ScannerPayloadsCarryValidLinesOnly)
{
    state->ScannerHeader.dwLineCount = kMaxScannerLines;
    state->ScannerHeader.dwValidLineCount = 0;
    cChunk none;
    none.Bind(KELTCI_SCANNER_DATA, state.get());
    ASSERT_TRUE(none.MakeScannerData());
    // With no valid line the payload is the 292-byte scanner header alone.
    EXPECT_EQ(none.Payload().size(), 292u);
    cChunk raw;
    raw.Bind(KELTCI_PRIV_SCANNER_DATA, state.get());
    ASSERT_TRUE(raw.MakePrivScannerData());
    // The raw form carries every counted line, valid or not: 64 + 8192 * 52 = 426048 bytes,
    // although the valid count is 0.
    EXPECT_EQ(raw.Payload().size(), 64u + 8192u * 52u);

    state->ScannerHeader.dwLineCount = 3;
    state->ScannerHeader.dwValidLineCount = 1;
    state->ScannerHeader.fExposureTime = 0.5f;
    state->ScannerLines[1].nValid = 1;
    state->ScannerLines[1].dXYZ[0] = 4.0;
    state->ScannerLines[1].dIJK[2] = 1.0;
    state->ScannerLines[2].nValid = 1;  // more valid lines than the header counts: not sent
    state->ScannerLines[5].nValid = 1;  // behind the line count: ignored
    cChunk points;
    points.Bind(KELTCI_SCANNER_DATA, state.get());
    ASSERT_TRUE(points.MakeScannerData());
    const auto p = points.Payload();
    ASSERT_EQ(p.size(), 292u + 96u);
    EXPECT_EQ(ReadAt<uint32_t>(p, 0), 1u);
    EXPECT_EQ(ReadAt<float>(p, 28), 0.5f);
    EXPECT_EQ(ReadAt<double>(p, 292), 4.0);
    EXPECT_EQ(ReadAt<double>(p, 292 + 40), 1.0);
    // The second half of the 96-byte point, bytes 340 to 387, must be zero.
    for (std::size_t i = 292 + 48; i < p.size(); ++i) EXPECT_EQ(p[i], 0) << i;
}

// The points start on a cache line, whatever the buffer the message reuses, and
// carry each valid line's 48 bytes and 48 zero bytes.
TEST_F(ChunkTest, ScannerPointsStartOnACacheLineWithTheirBytesUnchanged)
{
    // Sizes go from large to small and back so that a reused buffer may still hold longer, older
    // content, which would show up in the comparison.
    for (const uint32_t lines : {4000u, 1u, 2u, 3u, 7u, 4000u, 5u}) {
        state->Reset();
        uint32_t valid = 0;
        for (uint32_t i = 0; i < lines; ++i) {
            sScannerLine& line = state->ScannerLines[i];
            line.nValid = i % 3 == 1 ? 0 : 1;
            valid += line.nValid;
            for (int a = 0; a < 3; ++a) {
                line.dXYZ[a] = lines * 10.0 + i + a / 4.0;
                line.dIJK[a] = -1.0 - a;
            }
        }
        state->ScannerHeader.dwLineCount = lines;
        state->ScannerHeader.dwValidLineCount = valid;
        cChunk chunk;
        chunk.Bind(KELTCI_SCANNER_DATA, state.get());
        ASSERT_TRUE(chunk.MakeScannerData());
        const auto p = chunk.Payload();
        ASSERT_EQ(p.size(), 292u + valid * 96u) << lines;
        // The alignment holds for the points, not for the message start. They lie 32 + 292 = 324
        // bytes into the message, so it has to begin 60 bytes past a 64-byte boundary: 60 + 324 =
        // 384 = 6 * 64.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.data() + 292) % 64, 0u) << lines;
        std::vector<uint8_t> expected;
        for (uint32_t i = 0; i < lines; ++i) {
            const sScannerLine& line = state->ScannerLines[i];
            if (line.nValid == 0) continue;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&line);
            // The first 48 bytes are the six doubles of dXYZ and dIJK; nValid is not part of a
            // point.
            expected.insert(expected.end(), bytes, bytes + 48);
            expected.insert(expected.end(), 48, 0);
        }
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.begin() + 292)) << lines;
        EXPECT_EQ(ReadAt<uint32_t>(p, 0), valid) << lines;
    }
}

TEST_F(ChunkTest, ReferenceEventIs528BytesInBothForms)
{
    sReferenceEvent event{};
    event.qwReferenceId = 9;
    event.bLocked = 1;
    event.nReferenceKind = REFERENCE_LEAPFROG;
    SetWide(event.wszName, 64, u"Leapfrog 1");
    for (bool unicode : {true, false}) {
        cChunk chunk;
        chunk.MakeReferenceEvent(event, unicode);
        ASSERT_EQ(chunk.Payload().size(), 528u);
        // The kind comes before the name at 16, so its offset is the same in both forms.
        EXPECT_EQ(ReadAt<int32_t>(chunk.Payload(), 12), 257);
    }
    cChunk narrow;
    narrow.MakeReferenceEvent(event, false);
    EXPECT_EQ(NarrowAt(narrow.Payload(), 16), "Leapfrog 1");
}

}  // namespace
