/*
 * Covers what the mover knows about probes: status flags, the mapping from sensor type to probe
 * type, type names, and the wide and narrow lists given to clients. The first tests call free
 * functions with tables of inputs and expected results. The list tests build probes as raw byte
 * blocks, hand them to a fake model owned by the mover, and read the entries back, by field name
 * or by byte offset. Failures of the model must come back as its result code, with an empty list
 * and a message box.
 */
#include <gmock/gmock.h>

#include <bit>
#include <future>

#include "movers/probes/current_probe.h"
#include "movers/probes/probe_list.h"
#include "platform/packed_field.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/movers/mover_fixture.h"

namespace moverstest {
namespace {

TEST(ProbeStatusFlags, CurrentProbe)
{
    struct Case {
        uint64_t id;
        bool scanner;
        uint64_t forced;
        float qualification;
        uint32_t expected;
    };
    // Bit 0x01 needs a nonzero ID, 0x02 a forced ID equal to it, 0x04 a qualification of zero or
    // more, 0x08 one from 0 to 1 inclusive, and 0x10 a scanner. So ID 5 with 1.5 gives 0x05, while
    // 1.0 gives 0x0D. ID 0 gives no flags whatever the other inputs are.
    const Case cases[] = {
        {0, true, 0, 0.5f, 0},  // no probe: nothing, even with a forced ID
        {0, false, 0, 0.5f, 0},
        {5, false, 0, -1.0f, 0x01},  // not qualified
        {5, false, 0, 0.5f, 0x01 | 0x04 | 0x08},
        {5, false, 0, 1.0f, 0x01 | 0x04 | 0x08},
        {5, false, 0, 1.5f, 0x01 | 0x04},
        {5, false, 0, 0.0f, 0x01 | 0x04 | 0x08},
        {5, true, 0, -1.0f, 0x01 | 0x10},
        {5, false, 5, -1.0f, 0x01 | 0x02},  // forced and equal
        {5, false, 6, -1.0f, 0x01},         // forced, another probe
    };
    for (const Case& c : cases) {
        sCurrentProbe probe;
        probe.qwProbeId = c.id;
        probe.bScannerPresent = c.scanner;
        probe.fQualificationValue = c.qualification;
        EXPECT_EQ(UpdateProbeStatusFlags(probe, c.forced), c.expected)
            << "id " << c.id << " forced " << c.forced << " q " << c.qualification;
    }
}

TEST(ProbeStatusFlags, ListEntry)
{
    struct Case {
        uint64_t id;
        float qualification;
        uint64_t current;
        uint64_t forced;
        uint32_t expected;
    };
    // Here 0x01 means that the entry is the current probe, not merely that it has an ID. The first
    // row has ID 0 equal to both current and forced and still gives 0, so a zero ID must be ruled
    // out before comparing.
    const Case cases[] = {
        {0, 0.5f, 0, 0, 0},           {7, -1.0f, 8, 0, 0},
        {7, -1.0f, 7, 0, 0x01},       {7, 0.5f, 8, 7, 0x02 | 0x04 | 0x08},
        {7, 1.5f, 7, 9, 0x01 | 0x04},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateProbeListStatusFlags(c.id, c.qualification, c.current, c.forced), c.expected) << c.id;
    }
}

TEST(ProbeTypes, SensorTypeToProbeType)
{
    // The mapping is a table, not an offset: sensor types 3 and 6 both give the external scanner,
    // and values from 8 up give no probe type.
    const std::pair<uint32_t, eProbeType> cases[] = {
        {0, PROBE_TYPE_CONTACT},          {1, PROBE_TYPE_NON_CONTACT},     {2, PROBE_TYPE_CONTACT_2},
        {3, PROBE_TYPE_EXTERNAL_SCANNER}, {4, PROBE_TYPE_QZ_SCANNER},      {5, PROBE_TYPE_BRX_SCANNER},
        {6, PROBE_TYPE_EXTERNAL_SCANNER}, {7, PROBE_TYPE_TRACKER_SCANNER}, {8, PROBE_TYPE_NONE},
        {255, PROBE_TYPE_NONE},
    };
    for (const auto& [sensor, type] : cases) EXPECT_EQ(SensorTypeToProbeType(sensor), type) << sensor;
}

TEST(ProbeTypes, ScannerModelIndex)
{
    EXPECT_EQ(GetScannerModelIndex("Surface QZ3 probe"), 3u);
    // The position in the text doesn't decide: QZ0 is reported although QZ4 stands before it. The
    // next line shows that matching respects case, and that 255 means no known model.
    EXPECT_EQ(GetScannerModelIndex("QZ4 and QZ0"), 0u);
    EXPECT_EQ(GetScannerModelIndex("QZ9 qz1"), 255u);
    EXPECT_EQ(GetScannerModelIndex(""), 255u);
}

TEST(ProbeTypes, TypeNames)
{
    // The expected names such as T10141 are the test translations, so these must be loaded before
    // any name is asked for.
    LoadTestTranslations();
    struct Case {
        int32_t type;
        int32_t subCode;
        const char* name;
    };
    // Types outside the known range, such as 99, get the same name as type 0. The sub-code matters
    // for some types only: type 12 names its model for 0 and 3 but falls back to QZx for 5 and -1,
    // and type 11 has a name of its own for sub-code 6.
    const Case cases[] = {
        {0, 0, "T10141"},         {99, 0, "T10141"},  {1, -1, "T10142"},        {10, -1, "T10151"},
        {11, 6, "Quarb scanner"}, {11, 3, "T10152"},  {12, 0, "Corvane-6.1R4"}, {12, 3, "QZ3"},
        {12, 5, "QZx"},           {12, -1, "QZx"},    {13, 12, "T10154"},       {13, 1, "T10223"},
        {20, 0, "T10233"},        {24, 51, "T10245"}, {24, 61, "T10275"},       {24, 0, "T10237"},
        {3, 0, "T10144"},         {6, 0, "T10147"},   {9, 0, "T10150"},  // the further kinds, in order
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetProbeTypeName(c.type, c.subCode), c.name) << c.type << "/" << c.subCode;
}

TEST(ProbeTypes, ScannerAndTrackerSetsHoldTheirTypesOnly)
{
    struct Case {
        int32_t type;
        bool bScanner;      // the mover runs a scanner
        bool bScannerData;  // a scanner for the clients
        bool bTracker;
    };
    // The two scanner sets differ at type 22, which gives clients scanner data although the mover
    // runs no scanner for it. The rows for -1 and 25 hold the limits on both sides.
    const Case cases[] = {
        {0, false, false, false},  {1, false, false, false},  {2, false, false, false},
        {10, false, false, false}, {11, false, false, false}, {12, true, true, false},
        {13, true, true, false},   {20, false, false, true},  {21, false, false, true},
        {22, false, true, false},  {23, false, false, true},  {24, true, true, false},
        {-1, false, false, false}, {25, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsScannerProbeType(c.type), c.bScanner) << c.type;
        EXPECT_EQ(IsScannerDataProbeType(c.type), c.bScannerData) << c.type;
        EXPECT_EQ(IsTrackerProbeType(c.type), c.bTracker) << c.type;
    }
}

TEST(CurrentProbe, ResetForgetsTheProbeAndKeepsTheSizeWords)
{
    sCurrentProbe probe;
    probe.qwProbeId = 12;
    probe.strProbeName = "Ball 6";
    probe.nListIndex = 3;
    probe.nScannerModel = 2;
    // A nonzero fill makes leftovers visible: byte 50 must return to 0, while the size words at 0
    // and 100 must be written again after clearing. The inner block of 88 bytes ends at 188,
    // within the outer 208.
    probe.ProbeData.bytes.fill(std::byte{0x5A});
    probe.Reset();
    EXPECT_EQ(probe.qwProbeId, 0u);
    EXPECT_EQ(probe.strProbeName, "");
    EXPECT_EQ(probe.nListIndex, -1);
    EXPECT_EQ(probe.nScannerModel, -1);
    EXPECT_EQ(probe.nLastWord, -1);
    EXPECT_EQ(probe_bytes::Read<uint32_t>(probe.ProbeData.bytes, 0), 208u);
    EXPECT_EQ(probe_bytes::Read<uint32_t>(probe.ProbeData.bytes, 100), 88u);
    EXPECT_EQ(probe.ProbeData.bytes[50], std::byte{0});
}

// A probe of the fake model: ID, name, sensor type, qualification and version.
FakeKinematics::Probe MakeProbe(uint64_t id, const char* name, uint8_t sensorType, float qualification,
                                uint32_t version)
{
    FakeKinematics::Probe probe;
    // Cleared first because only some fields are written below, and the rest must not hold chance
    // values. Offsets written as 100 + n lie in the inner block that starts at byte 100.
    probe.block.Clear();
    auto block = std::span<std::byte>(probe.block.bytes);
    probe_bytes::Write<uint64_t>(block, 8, id);
    platform::WriteAnsiField(name, block.subspan(16, 48));
    probe_bytes::Write<float>(block, 96, 6.0f);
    probe_bytes::Write<uint8_t>(block, 100 + 6, sensorType);
    probe_bytes::Write<uint8_t>(block, 100 + 44, 0x2C);
    platform::WriteAnsiField("SN-1", block.subspan(100 + 46, 32));
    probe_bytes::Write<float>(block, 192, 2.5f);
    probe_bytes::Write<float>(block, 196, 1.25f);
    auto properties = std::span<std::byte>(probe.properties.bytes);
    probe_bytes::Write<uint32_t>(properties, 0, version);
    probe_bytes::Write<float>(properties, 96, qualification);
    probe_bytes::Write<int32_t>(properties, 132, 4);
    // Fourteen results fill bytes 136 to 191 with 100 to 113. Each value tells its own index, so a
    // shifted or shortened copy shows up in the list tests.
    for (int r = 0; r < 14; ++r) probe_bytes::Write<int32_t>(properties, 136 + 4 * r, 100 + r);
    return probe;
}

class ProbeListTest : public MoverFixture {
protected:
    void SetUp() override
    {
        // Keeps a plain pointer for setting up the fake, since the mover takes ownership. Tests
        // must fill the model before they ask for a list.
        auto owned = std::make_unique<FakeKinematics>();
        model = owned.get();
        mover->SetKinematics(std::move(owned));
    }
    FakeKinematics* model = nullptr;
};

TEST_F(ProbeListTest, ModelWithoutProbesGivesAnEmptyList)
{
    // Both outputs start with stale content, so the test fails if the call leaves either one
    // untouched when the model has no probes.
    uint32_t count = 9;
    std::vector<sProbeInfo> probes(1);
    EXPECT_EQ(mover->GetAvailableProbesW(count, probes), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(probes.empty());
}

TEST_F(ProbeListTest, WideEntriesCarryTheProbeAndItsFlags)
{
    // The two probes differ in every input of the flags. ID 11 is forced with qualification 0.5,
    // giving 0x02, 0x04 and 0x08; ID 12 is current with 1.5, giving 0x01 and 0x04. Their versions
    // lie on either side of 0x300, from which results are copied.
    model->probes = {MakeProbe(11, "Ball 6", 0, 0.5f, 0x200), MakeProbe(12, "Scanner", 4, 1.5f, 0x300)};
    mover->CurrentProbe().qwProbeId = 12;
    mover->SetForcedProbeID(11);
    uint32_t count = 0;
    std::vector<sProbeInfo> probes;
    ASSERT_EQ(mover->GetAvailableProbesW(count, probes), 0u);
    ASSERT_EQ(count, 2u);
    const sProbeInfo& first = probes[0];
    EXPECT_EQ(KELT_FIELD_COPY(first, qwProbeId), 11u);
    EXPECT_EQ(KELT_FIELD_COPY(first, dDiameter), 6.0);
    EXPECT_EQ(KELT_FIELD_COPY(first, dSecondValue), 2.5);
    EXPECT_EQ(KELT_FIELD_COPY(first, dMoverValues)[0], 1.25);
    EXPECT_EQ(first.nProbeType, PROBE_TYPE_CONTACT);
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(first.wszProbeName))), "Ball 6");
    EXPECT_EQ(platform::ReadUtf16Field(std::as_bytes(std::span(first.wszModelText))), "SN-1");
    EXPECT_EQ(first.dwModelByte1, 0x2Cu);
    EXPECT_EQ(first.dwProbeFlags, 0x02u | 0x04u | 0x08u);
    EXPECT_EQ(first.nProbeWord2, 0);
    EXPECT_EQ(first.nScannerModel, -1);
    // dwProbeWord carries the qualification as a float, so it has to be read through this helper
    // and not compared as an integer.
    EXPECT_EQ(EntryQualificationValue(first.dwProbeWord), 0.5f);
    const auto firstBytes = std::as_bytes(std::span(&first, 1));
    EXPECT_EQ(probe_bytes::Read<int32_t>(firstBytes, 440), 0) << "properties before 0x300 carry no results";

    const sProbeInfo& second = probes[1];
    EXPECT_EQ(second.nProbeType, PROBE_TYPE_QZ_SCANNER);
    EXPECT_EQ(second.dwProbeFlags, 0x01u | 0x04u);
    EXPECT_EQ(second.nProbeWord2, 1);
    const auto bytes = std::as_bytes(std::span(&second, 1));
    // The word at 132 of the properties arrives at 440 and the fourteen results follow from 444.
    // The last is at 444 + 4 * 13 = 496 and holds 113.
    EXPECT_EQ(probe_bytes::Read<int32_t>(bytes, 440), 4);
    EXPECT_EQ(probe_bytes::Read<int32_t>(bytes, 444), 100);
    EXPECT_EQ(probe_bytes::Read<int32_t>(bytes, 496), 113);
}

TEST_F(ProbeListTest, NarrowEntriesUseTheNarrowLayout)
{
    // Sensor type 3 maps to probe type 11, and the same 3 then serves as the sub-code for the type
    // name.
    model->probes = {MakeProbe(12, "Scanner", 3, 0.5f, 0x300)};
    uint32_t count = 0;
    std::vector<sProbeInfoA> probes;
    ASSERT_EQ(mover->GetAvailableProbesA(count, probes), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(probes[0].szProbeName, "Scanner");
    EXPECT_STREQ(probes[0].szProbeTypeName, "T10152") << "type 11 with sensor type 3 as sub-code";
    const auto bytes = std::as_bytes(std::span(&probes[0], 1));
    // The same words as in the wide entry, but from 288, because the narrow text fields take less
    // room. The last result is at 292 + 4 * 13 = 344.
    EXPECT_EQ(probe_bytes::Read<int32_t>(bytes, 288), 4);
    EXPECT_EQ(probe_bytes::Read<int32_t>(bytes, 292), 100);
    EXPECT_EQ(probe_bytes::Read<int32_t>(bytes, 344), 113);
}

TEST_F(ProbeListTest, AFailingCallGivesItsCodeAndNoList)
{
    model->probes = {MakeProbe(11, "A", 0, 0.5f, 0), MakeProbe(12, "B", 0, 0.5f, 0)};
    // The first probe is read successfully and the second fails, so the test shows that a partly
    // built list is dropped and not returned with a count of 1.
    model->failDataAt = 1;
    testsupport::GlobalLogCapture log;
    uint32_t count = 5;
    std::vector<sProbeInfo> probes;
    EXPECT_EQ(mover->GetAvailableProbesW(count, probes), ORX_ERROR_INVALID_SPECS);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(probes.empty());
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_THAT(messageBox.shown[0].text, ::testing::StartsWith("m_pKinetra->GetProbeData -> 0x25145e17"));
    EXPECT_THAT(log.Text(), ::testing::HasSubstr("CPCMM::GetAvailableProbesW"));
}

TEST_F(ProbeListTest, ListsAreReadUnderTheModelLock)
{
    bool lockedElsewhere = false;
    model->onCount = [&] {
        // The lock is tried from another thread because a try by the thread that holds it would
        // prove nothing. std::launch::async forces that thread, and get() waits for it while the
        // list call is still inside the model. A lock that was taken is released at once, so a
        // failing test doesn't block later calls.
        lockedElsewhere = !std::async(std::launch::async, [&] {
                               const bool taken = mover->ModelLock().try_lock();
                               if (taken) mover->ModelLock().unlock();
                               return taken;
                           }).get();
    };
    uint32_t count = 0;
    std::vector<sProbeInfo> wide;
    ASSERT_EQ(mover->GetAvailableProbesW(count, wide), 0u);
    EXPECT_TRUE(lockedElsewhere);
    // Reset so that the narrow call has to prove its own locking and can't pass on the wide call's
    // result.
    lockedElsewhere = false;
    std::vector<sProbeInfoA> narrow;
    ASSERT_EQ(mover->GetAvailableProbesA(count, narrow), 0u);
    EXPECT_TRUE(lockedElsewhere);
}

TEST_F(ProbeListTest, AFailingCountIsReported)
{
    // The count is the first thing asked of the model, so its failure is named in the box instead
    // of the data call.
    model->countResult = ORX_ERROR_NOT_INITIALIZED;
    uint32_t count = 0;
    std::vector<sProbeInfo> probes;
    EXPECT_EQ(mover->GetAvailableProbesW(count, probes), ORX_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_THAT(messageBox.shown[0].text, ::testing::StartsWith("m_pKinetra->GetNumberOfProbes -> "));
}

}  // namespace
}  // namespace moverstest
