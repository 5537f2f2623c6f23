// The reference requests of a client carried out by the current arm mover, which
// the main thread connects to a simulated arm on loopback: adding a reference to
// the arm's specs, the list that follows, and the codes of failures.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "arm/mover/current_arm_operations.h"
#include "references/files/reference_folders.h"
#include "references/reference_request.h"
#include "tests/arm/mover/orx_fixture.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/service/main_thread_fixture.h"

namespace {

using namespace testsupport;
using namespace Halvik::KeltService::APIServer;
namespace fs = std::filesystem;

// The source tree's reference files are only copied from; the test adds and deletes in its own
// folder.
const fs::path kReferences = fs::path(KELT_SOURCE_DIR) / "data" / "References";

// Lays out a request by hand: the operation in bytes 0 to 3, the id in bytes 4 to 11 and the path
// as UTF-16 from wszPath on. The record starts zeroed, which closes the path, so the name must be
// shorter than that field.
std::vector<uint8_t> ReferenceRecord(int32_t operation, uint64_t id, const std::string& file = {})
{
    std::vector<uint8_t> record(sizeof(sReferenceRequest));
    std::memcpy(record.data(), &operation, 4);
    std::memcpy(record.data() + 4, &id, 8);
    const std::u16string wide = platform::Utf8ToUtf16(file);
    std::memcpy(record.data() + offsetof(sReferenceRequest, wszPath), wide.data(), wide.size() * 2);
    return record;
}

class ArmReferenceRequests : public MainThreadFixture {
protected:
    ArmReferenceRequests() : m_arm(orxtest::LoopbackFor({}))
    {
        // The arm mover dials the simulated arm: wired TCP on loopback, its port
        // mapped through the override.
        const std::string ports = "23=" + std::to_string(m_arm.ports.wPort23);
        // Has to be set before the mover connects, or it would not find the port on which the
        // simulated arm really listens.
        setenv(kArmPortsEnvironment, ports.c_str(), 1);
        settings.m_Arm.eType = MOVER_ORX_TCP;
        settings.m_Arm.sIPAddress = "127.0.0.1";
        settings.m_Directories.sArmSpecsFiles.clear();
        moverFactory = &m_factory;
        // The arm's stored melodies, which the connection sends to it.
        const fs::path sounds = platform::KeltRoot() / "Sounds";
        fs::create_directories(sounds);
        std::ofstream melodies(sounds / "Melodies.dat", std::ios::trunc);
        melodies << "[General]\r\nNbMelodies=1\r\n[Melody0]\r\nDescription=Beep\r\nParameters=1\r\nSounds="
                    "440,10,100\r\n";
        settings.m_Directories.sSoundFiles = sounds.string();
        const fs::path folder = ReferencesFolder(settings.m_Directories);
        fs::create_directories(folder);
        fs::create_directories(platform::ToNativePath(settings.m_Directories.sTemp));
        fs::copy_file(kReferences / "DemoGrid.vaq", folder / "DemoGrid.vaq",
                      fs::copy_options::overwrite_existing);
    }
    // The variable belongs to the process and would otherwise send a later test to a port that is
    // gone.
    ~ArmReferenceRequests() override { unsetenv(kArmPortsEnvironment); }

    // Sends a request and runs cycles until one more result with its id has come than before, so
    // an older answer to the same id isn't taken for the new one. If none comes, the check fails
    // and the last older result is returned, or -1 if there is none.
    int32_t Answer(int32_t id, std::vector<uint8_t> payload = {})
    {
        const std::size_t before = Results(id).size();
        Execute(Request(id, std::move(payload)));
        EXPECT_TRUE(CyclesUntil([&] { return Results(id).size() > before; }));
        return Results(id).empty() ? -1 : Results(id).back().lResult;
    }

    // Built in the initializer list, because the constructor's body already needs its port.
    armtest::cLoopbackArm m_arm;
    cCurrentArmMoverFactory m_factory;
};

TEST_F(ArmReferenceRequests, AddListAndFailures)
{
    testsupport::GlobalLogCapture log;
    Start();
    Connect();
    ASSERT_EQ(thread->GetStep(), STEP_ACQUIRE) << log.Text();
    // 5008 asks for the list and 5007 carries an operation. Until a first reference is added both
    // fail, with different codes.
    EXPECT_EQ(Answer(5008), CLIENT_RESULT_FAILURE) << "no reference holder yet";
    EXPECT_EQ(Answer(5007, ReferenceRecord(REFERENCE_OPERATION_DELETE, 1)), 10)
        << "no holder: not initialised (0x25145E14)";

    // This creates the holder, so the same list request succeeds from here on.
    EXPECT_EQ(Answer(5007, ReferenceRecord(REFERENCE_OPERATION_ADD, 0, "DemoGrid.vaq")),
              CLIENT_RESULT_SUCCESS);
    EXPECT_EQ(Answer(5008), CLIENT_RESULT_SUCCESS);
    const sSentMessage list = Results(5008).back();
    const std::string text(list.Payload.begin(), list.Payload.end());
    // The id in the later delete request is the first 16 digits of this GUID: 3F2504E0-4F89-11D3
    // becomes 0x3F2504E04F8911D3.
    EXPECT_NE(text.find("[SOR]\r\n1\r\n1\r\n0\r\n0\r\n[GUID]\r\n3F2504E0-4F89-11D3-9A0C-0305E82C3301\r\n"),
              std::string::npos)
        << text;

    // A path that leads out of the references folder fails, and so does deleting an id that isn't
    // in the list. Neither disturbs the reference already held, which is deleted below.
    EXPECT_EQ(Answer(5007, ReferenceRecord(REFERENCE_OPERATION_ADD, 0, "../secret.vaq")),
              CLIENT_RESULT_FAILURE);
    EXPECT_EQ(Answer(5007, ReferenceRecord(REFERENCE_OPERATION_DELETE, 0x1234)), CLIENT_RESULT_FAILURE);
    EXPECT_EQ(Answer(5007, ReferenceRecord(REFERENCE_OPERATION_CHECK_ONE, 0)), CLIENT_RESULT_SUCCESS);
    EXPECT_EQ(Answer(5007, ReferenceRecord(REFERENCE_OPERATION_DELETE, 0x3F2504E04F8911D3u)),
              CLIENT_RESULT_SUCCESS);
    // An empty holder is not the same as none: the list now succeeds with an empty payload, where
    // the first request of this test failed.
    EXPECT_EQ(Answer(5008), CLIENT_RESULT_SUCCESS);
    EXPECT_TRUE(Results(5008).back().Payload.empty()) << "the holder is empty";
}

}  // namespace
