// The current arm mover's reference operations: the request records it is given,
// the holder it builds from its specs, and the solved readings carried by the
// active leapfrog.

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "references/files/reference_folders.h"
#include "tests/arm/mover/orx_fixture.h"

namespace orxtest {
namespace {

namespace fs = std::filesystem;

// Joint angles go to HoldPose in radians, so the pose below can be read as 10 to 70 degrees.
constexpr double kOneDegree = std::numbers::pi / 180.0;

// Writes the path as UTF-16 at its field offset into a zero-filled record of exactly the struct's
// size. The remaining zeros end the text and leave the other fields at 0; the length isn't
// checked, so the path has to fit its field.
std::vector<std::byte> AddRequest(const std::string& file)
{
    std::vector<std::byte> record(sizeof(sReferenceRequest));
    const std::u16string wide = platform::Utf8ToUtf16(file);
    std::memcpy(record.data() + offsetof(sReferenceRequest, wszPath), wide.data(), wide.size() * 2);
    return record;
}

// The leapfrog is chosen by a 32-bit index of -1, here the last one held. Only four bytes of the
// eight-byte id field are written, so the other four stay 0 and the field as a whole isn't -1.
std::vector<std::byte> SelectLastLeapfrog()
{
    std::vector<std::byte> record(sizeof(sReferenceRequest));
    record[0] = std::byte{REFERENCE_OPERATION_SELECT_LEAPFROG};
    const int32_t last = -1;
    std::memcpy(record.data() + offsetof(sReferenceRequest, qwReferenceId), &last, 4);
    return record;
}

class OrxReferenceRequests : public OrxFixture {
protected:
    void SetUp() override
    {
        const fs::path folder = ReferencesFolder(settings.m_Directories);
        fs::create_directories(folder);
        fs::create_directories(platform::ToNativePath(settings.m_Directories.sTemp));
        // A temporary references file left by an earlier test would put its references back into
        // the holder when the specs are loaded, so it goes before Prepare.
        fs::remove(TempRefsFilePath(settings.m_Directories));
        fs::copy_file(fs::path(KELT_REFERENCE_DATA_DIR) / "DemoGrid.vaq", folder / "DemoGrid.vaq",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(KELT_REFERENCE_TEST_DIR) / "TempLeap.leap", folder / "TempLeap.leap",
                      fs::copy_options::overwrite_existing);
        ASSERT_EQ(Prepare(), 0u);
        // The pose stays fixed, so two readings in a test can differ only by the active leapfrog.
        arm.HoldPose({10 * kOneDegree, 20 * kOneDegree, 30 * kOneDegree, 40 * kOneDegree, 50 * kOneDegree,
                      60 * kOneDegree, 70 * kOneDegree});
    }

    std::array<double, 3> Position()
    {
        sMachineState state{};
        EXPECT_TRUE(ReadSample(state));
        return {state.Position.dProbePosition[0], state.Position.dProbePosition[1],
                state.Position.dProbePosition[2]};
    }
};

TEST_F(OrxReferenceRequests, AddedReferencesAreHeldFromTheSpecs)
{
    EXPECT_EQ(Mover().GetReferenceHolder(), nullptr) << "the user specs hold no reference yet";
    EXPECT_EQ(Mover().AddReference(std::vector<std::byte>(2091)), ORX_ERROR_BAD_ARGUMENT_SIZE);
    // A known probe id to start from; the add has to put it back to kNoProbeId.
    Mover().Probe().qwProbeId = 4401;
    ASSERT_EQ(Mover().AddReference(AddRequest("DemoGrid.vaq")), 0u);
    const std::shared_ptr<IReferenceHolder> holder = Mover().GetReferenceHolder();
    ASSERT_NE(holder, nullptr);
    std::string text;
    ASSERT_EQ(holder->ExportVarsBlock(&text), 0u);
    EXPECT_NE(text.find("[NAME]\r\nDemo grid plate\r\n"), std::string::npos);
    EXPECT_EQ(Mover().Probe().qwProbeId, kNoProbeId) << "the probe is identified again";

    // The next connection builds the same holder from the arm's memory.
    Mover().CloseDownArm();
    ASSERT_EQ(Prepare(), 0u);
    ASSERT_NE(Mover().GetReferenceHolder(), nullptr);
    std::string again;
    ASSERT_EQ(Mover().GetReferenceHolder()->ExportVarsBlock(&again), 0u);
    // Equal text after the reconnect shows that the reference was stored in the arm and not just
    // kept by the mover.
    EXPECT_EQ(again, text);
}

TEST_F(OrxReferenceRequests, ActiveLeapfrogCarriesTheSolvedReading)
{
    // The grid goes first because its add creates the holder, without which a temporary leapfrog
    // is refused. This order also makes the leapfrog the last reference, the one that -1 selects.
    ASSERT_EQ(Mover().AddReference(AddRequest("DemoGrid.vaq")), 0u);
    ASSERT_EQ(Mover().AddReference(AddRequest("TempLeap.leap")), 0u);
    const std::array<double, 3> plain = Position();
    ASSERT_EQ(Mover().SetLeap(SelectLastLeapfrog()), 0u);
    // The leapfrog subtracts (10, 20, 30).
    const std::array<double, 3> moved = Position();
    EXPECT_NEAR(moved[0], plain[0] - 10.0, 1e-6);
    EXPECT_NEAR(moved[1], plain[1] - 20.0, 1e-6);
    EXPECT_NEAR(moved[2], plain[2] - 30.0, 1e-6);
    // The suffix comes from the string table, so the check doesn't depend on the language in use.
    EXPECT_EQ(Mover().GetCurrentReferenceName(), "Temporary move - " + GlobalTransEngine().GetString(14000));
}

}  // namespace
}  // namespace orxtest
