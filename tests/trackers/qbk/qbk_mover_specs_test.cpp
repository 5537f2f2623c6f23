// The QBK mover's specs: where the loaded specs came from, the sensor's specs
// handed to clients, and new specs written into the scanner's sensor.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/log/logging_level.h"
#include "foundation/operator/ui_services.h"
#include "movers/kinetra_kinematics.h"
#include "scanners/settings/scanning_settings.h"
#include "sim/scanner/scripted_scanner.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_translations.h"
#include "tests/trackers/qbk/qbk_mover_fixture.h"

namespace qbktest {
namespace {

constexpr uint32_t kSpecsUser = cVentrelTrackerMoverQBK::kQBKSpecsUser;
constexpr uint32_t kSpecsFace = cVentrelTrackerMoverQBK::kQBKSpecsFace;

// A scanner whose sensor memory is a byte array, with a sensor type of its own.
class cSensorMemoryScanner : public cScriptedScanner {
public:
    cSensorMemoryScanner(const sScannerServices& services, int32_t sensorType) : cScriptedScanner(services)
    {
        // The sensor type sits in the last four bytes of the description, in the machine's byte
        // order, and the mover chooses the scanner's faces by it. memcpy is used because that
        // position need not be aligned for an int32_t.
        std::memcpy(m_ScannerDescription.data() + m_ScannerDescription.size() - sizeof(sensorType),
                    &sensorType, sizeof(sensorType));
    }
    ResultCode SetSensorMemoryContent(const std::vector<uint8_t>& content) override
    {
        // The counter tells a write that never happened from one that stored the same bytes, which
        // the content alone could not show. Returning 0 reports success, so the mover goes on to
        // keep the new specs.
        ++writes;
        memory = content;
        return 0;
    }
    int writes = 0;
    std::vector<uint8_t> memory;
};

class cQBKMessageBox : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string&, uint32_t) override
    {
        // The lock lets the mover show a box from another thread while the test reads the list.
        std::lock_guard lock(m_lock);
        shown.push_back(text);
        return 1;
    }
    // Returns a copy taken under the lock, so the caller can index it without holding the lock.
    std::vector<std::string> Shown()
    {
        std::lock_guard lock(m_lock);
        return shown;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> shown;
};

class QBKMoverSpecs : public QBKMoverTest {
protected:
    QBKMoverSpecs()
    {
        // Without a text of its own, 30133 is loaded as "T30133", which NoScannerShowsItsText
        // looks for. The box is put into the context here, before a test creates its mover from
        // that context.
        testsupport::LoadTestTranslations({30133}, "qbk-specs.txt");
        context->pMessageBox = &messageBox;
    }
    cSensorMemoryScanner& AttachScanner(int32_t sensorType)
    {
        auto scanner = std::make_unique<cSensorMemoryScanner>(
            sScannerServices{clock, scanningSettings, scannerLevel}, sensorType);
        // The reference is taken before the move, which leaves the local pointer null. It stays
        // valid while the mover owns this scanner, so a second AttachScanner ends its use.
        cSensorMemoryScanner& attached = *scanner;
        mover->AttachScanner(std::move(scanner));
        return attached;
    }
    // A prepared mover whose specs came from the sensor.
    void PreparedWithSensorSpecs()
    {
        Prepared();
        // The order matters: mode 5 loads the model from the sensor buffer, so the buffer must be
        // filled first. The mover must exist before both, hence Prepared() at the start.
        mover->SetSensorSpecs(trackerSpecs);
        ASSERT_EQ(mover->Kinetra_InitUsingGivenSpecs(5), 0u);
    }

    cQBKMessageBox messageBox;
    cLoggingLevel scannerLevel;
    cScanningSettings scanningSettings;
    const std::vector<std::byte> trackerSpecs = sim::specs::MakeSimulatedTrackerSpecs();
};

TEST_F(QBKMoverSpecs, ModeTable)
{
    Prepared();
    std::vector<std::byte> blob;
    // Starts at a value that no expectation uses, so the 0 checked after the failing GetSpecs
    // shows that the call wrote it.
    uint32_t kind = 9;
    // Mode 0: nothing from the sensor.
    EXPECT_EQ(mover->SpecsMode(), 0u);
    EXPECT_EQ(mover->GetSpecs(kSpecsUser, blob, kind, 0), 0x25145E00u);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(mover->SetNewSpecs(trackerSpecs, kSpecsUser, 0), 0x25145E00u);
    // Both calls above failed with the same code, but only one box was shown: refusing new specs
    // tells the operator, refusing to hand specs out does not.
    ASSERT_EQ(messageBox.Shown().size(), 1u);
    EXPECT_EQ(messageBox.Shown()[0],
              "Impossible to continue. Service is not using specs coming from the sensor.");
    // A wrong mode leaves mode 0.
    EXPECT_EQ(mover->Kinetra_InitUsingGivenSpecs(1), 0x25145E00u);
    EXPECT_EQ(mover->SpecsMode(), 0u);
    EXPECT_EQ(mover->LastError(), "Unexpected specs mode 1");
    // Mode 5: the sensor's specs are loaded and handed out.
    mover->SetSensorSpecs(trackerSpecs);
    EXPECT_EQ(mover->Kinetra_InitUsingGivenSpecs(5), 0u);
    EXPECT_EQ(mover->SpecsMode(), 5u);
    // A successful load also clears the last error, which still held the text about mode 1.
    EXPECT_EQ(mover->LastError(), "");
    EXPECT_EQ(mover->GetSpecs(kSpecsUser, blob, kind, 0), 0u);
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(blob, trackerSpecs);
    // Asking for neither kind of specs is not an error: the call succeeds, empties the blob left
    // by the previous call and sets the kind back from 2 to 0.
    EXPECT_EQ(mover->GetSpecs(0, blob, kind, 0), 0u);
    EXPECT_EQ(kind, 0u);
    EXPECT_TRUE(blob.empty());
    // A refused blob keeps mode 5.
    mover->SetSensorSpecs(std::vector<std::byte>(64, std::byte{7}));
    EXPECT_NE(mover->Kinetra_InitUsingGivenSpecs(5), 0u);
    // The mode changes only with a successful load. The refused 64 bytes therefore leave 5 in
    // place, just as the refused mode 1 left 0 before.
    EXPECT_EQ(mover->SpecsMode(), 5u);
}

TEST_F(QBKMoverSpecs, UserSpecsUnavailableWhenTheBufferIsEmpty)
{
    PreparedWithSensorSpecs();
    // The mode remains 5 after the buffer is emptied, so the mode alone is not enough for GetSpecs
    // to succeed; there must be bytes to hand out.
    mover->SetSensorSpecs({});
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    EXPECT_EQ(mover->GetSpecs(kSpecsUser, blob, kind, 0), 0x25145E00u);
}

TEST_F(QBKMoverSpecs, HandedOutSpecsAreACopy)
{
    PreparedWithSensorSpecs();
    AttachScanner(51);
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    ASSERT_EQ(mover->GetSpecs(kSpecsUser, blob, kind, 0), 0u);
    // The arm's specs differ from the tracker's, so a blob that shared memory with the mover's
    // buffer would visibly change when the new specs are stored.
    const std::vector<std::byte> replacement = sim::specs::MakeSimulatedArmSpecs().userSpecs;
    ASSERT_EQ(mover->SetNewSpecs(replacement, kSpecsUser, 0), 0u) << mover->LastError();
    EXPECT_EQ(blob, trackerSpecs);
    EXPECT_EQ(mover->SensorSpecs(), replacement);
}

TEST_F(QBKMoverSpecs, RefusedBlobNeverReachesTheSensor)
{
    PreparedWithSensorSpecs();
    cSensorMemoryScanner& scanner = AttachScanner(51);
    const std::vector<std::byte> garbage(100, std::byte{0x5A});
    EXPECT_NE(mover->SetNewSpecs(garbage, kSpecsUser, 0), 0u);
    // The blob is tried before the sensor is touched, so a refused one costs no write and leaves
    // the mover's own copy as it was. The order to keep is check, write, then store.
    EXPECT_EQ(scanner.writes, 0);
    EXPECT_EQ(mover->SensorSpecs(), trackerSpecs);
    EXPECT_EQ(messageBox.Shown().size(), 1u);
    // A good blob is written into the sensor and kept.
    ASSERT_EQ(mover->SetNewSpecs(trackerSpecs, kSpecsUser, 0), 0u);
    EXPECT_EQ(scanner.writes, 1);
    // The size is asserted first because memcmp would otherwise read past the shorter buffer.
    // memcmp is needed as one side holds uint8_t and the other std::byte.
    ASSERT_EQ(scanner.memory.size(), trackerSpecs.size());
    EXPECT_EQ(std::memcmp(scanner.memory.data(), trackerSpecs.data(), trackerSpecs.size()), 0);
}

TEST_F(QBKMoverSpecs, NoScannerShowsItsText)
{
    PreparedWithSensorSpecs();
    // These are the very specs already loaded, so the missing scanner is the only reason for the
    // refusal.
    EXPECT_EQ(mover->SetNewSpecs(trackerSpecs, kSpecsUser, 0), 0x25145E00u);
    ASSERT_EQ(messageBox.Shown().size(), 1u);
    EXPECT_EQ(messageBox.Shown()[0], "T30133");
    EXPECT_EQ(mover->SensorSpecs(), trackerSpecs);
}

TEST_F(QBKMoverSpecs, NewSpecsOnAReflectorResetTheProbe)
{
    PreparedWithSensorSpecs();
    mover->SetProbeType(20);
    // An empty blob with kind 0 succeeds without a scanner attached. What it does to the current
    // probe depends on the probe's type: the reflector, type 20, falls back to type 0.
    EXPECT_EQ(mover->SetNewSpecs({}, 0, 0), 0u);
    EXPECT_EQ(mover->Probe().nProbeType, 0);
}

TEST_F(QBKMoverSpecs, NewSpecsOnTheScannerReselectTheFace)
{
    PreparedWithSensorSpecs();
    mover->SetProbeType(24);
    // A face has to be selected first, so that there is one to return to. After the new specs the
    // scanner keeps type 24 and the name found in the specs, where a reflector would be reset.
    ASSERT_EQ(mover->FaceChanged(static_cast<int32_t>(sim::specs::kTrackerScannerProbeID)), 0u);
    EXPECT_EQ(mover->SetNewSpecs({}, 0, 0), 0u);
    EXPECT_EQ(mover->Probe().nProbeType, 24);
    EXPECT_EQ(mover->Probe().strProbeName, "BRX 33");
}

TEST_F(QBKMoverSpecs, FaceSpecsErrors)
{
    PreparedWithSensorSpecs();
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    // The cast turns -1 into 0xFFFFFFFF. This call and the next return the same code, so a client
    // cannot tell a bad index from a missing scanner by the result.
    EXPECT_EQ(mover->GetSpecs(kSpecsFace, blob, kind, static_cast<uint32_t>(-1)), 0x25145E00u);
    EXPECT_EQ(mover->GetSpecs(kSpecsFace, blob, kind, 0), 0x25145E00u);  // no scanner
    AttachScanner(51);
    EXPECT_EQ(mover->GetSpecs(kSpecsFace, blob, kind, 4), 0x25145E00u);
    EXPECT_EQ(kind, 0u);
}

TEST_F(QBKMoverSpecs, FaceSpecsByScannerSensorType)
{
    // A probe template for each scanner model's back face (probe index 2).
    testsupport::TempFolder folder{"qbk-faces"};
    std::filesystem::create_directories(folder.Path() / "Probes");
    std::string scannerVars;
    for (const auto& probe : sim::specs::MakeSimulatedArmSpecs().probes)
        if (probe.id == sim::specs::kScannerProbeID) scannerVars = probe.varsBlock;
    // An empty block would make the find calls below return npos, and replace would then throw;
    // the assertion names the real cause instead.
    ASSERT_FALSE(scannerVars.empty());
    // Turns the simulated scanner's probe into a template for another face by swapping name and
    // serial number; 16 and 8 are the lengths of the replaced texts. The face's name is also the
    // file's name, as in "WVN - Back Face.txt". The returned block is what the mover should
    // deliver for that file.
    const auto writeTemplate = [&](const std::string& face, const char* serial) {
        std::string text = scannerVars;
        text.replace(text.find("QZ3 line scanner"), 16, face);
        text.replace(text.find("QZ3-7301"), 8, serial);
        const auto path = folder.Path() / "Probes" / (face + ".txt");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the conversion reads it.
        std::ofstream(path, std::ios::binary) << text;
        std::vector<std::byte> block;
        EXPECT_EQ(kinematics::cKinetra().ConvertProbeSpecsFileToVarsBlock(path.string(), block), 0u);
        return block;
    };
    const std::vector<std::byte> wvn = writeTemplate("WVN - Back Face", "WVN-0051");
    const std::vector<std::byte> wvnXl = writeTemplate("WVN-XL - Back Face", "WVN-0061");
    // If both templates gave the same block, the loop below could not tell whether the mover chose
    // by sensor type.
    ASSERT_NE(wvn, wvnXl);
    // The folder and the kinematics factory are set before the mover is created and prepared, so
    // that it works with both from the start.
    settings.m_Directories.sFactorySpecs = folder.Path().string();
    context->makeKinematics = MakeKinetraKinematics;
    PreparedWithSensorSpecs();

    // Sensor type 51 must lead to the WVN template and 61 to the WVN-XL one, both for probe index
    // 2. Each pass replaces the scanner attached before.
    for (const auto& [sensorType, expected] : {std::pair{51, wvn}, std::pair{61, wvnXl}}) {
        AttachScanner(sensorType);
        std::vector<std::byte> blob;
        uint32_t kind = 0;
        EXPECT_EQ(mover->GetSpecs(kSpecsFace, blob, kind, 2), 0u) << sensorType;
        EXPECT_EQ(kind, 4u);
        EXPECT_EQ(blob, expected) << sensorType;
    }
    // Another scanner model has no faces.
    AttachScanner(33);
    std::vector<std::byte> blob;
    uint32_t kind = 0;
    EXPECT_EQ(mover->GetSpecs(kSpecsFace, blob, kind, 2), 0x25145E00u);
}

}  // namespace
}  // namespace qbktest
