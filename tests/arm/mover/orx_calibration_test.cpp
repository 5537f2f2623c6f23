/*
 * Exercises the probe calibration from the client's packed records to the specs blob handed to the
 * arm. A calculation reads a data set from a folder under CalibData, solves it on the arm's model
 * and leaves the probe in progress; a validation then stores the result, and a cancellation ends
 * it. Doubles stand in for the arm, the message box and the script runner, and record what they
 * are given. The data sets are generated once for the suite, so the tests share one folder.
 * Invalidation and the start of the calibration script are tested without a calculation before
 * them.
 */
#include "arm/mover/probes/orx_calibration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/settings/kelt_settings.h"
#include "references/calibdata/calib_data_set.h"
#include "sim/specs/calibration_data_sets.h"
#include "sim/specs/simulated_arm_specs.h"
#include "tests/arm/mover/stored_probe.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_translations.h"
#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/solve/probe_calibration.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using namespace sim::specs;

// ---- Doubles ---------------------------------------------------------------------------

class RecordingMessageBox : public ui::IMessageBox {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        // Text, caption and flags are joined with bars, so one string comparison covers a whole
        // message.
        shown.push_back(text + "|" + caption + "|" + std::to_string(flags));
        return 1;
    }
    std::vector<std::string> shown;
};

class RecordingScriptRunner : public ui::IScriptRunner {
public:
    struct Call {
        ui::sScriptRequest request;
        int32_t probeType, subType;
        bool childMode;
        int32_t value1, value2;
        uint32_t modeFlags;
        int32_t armModel;
    };
    ResultCode ExecuteScript(const ui::sScriptRequest& request, int32_t probeType, int32_t subType,
                             bool childMode, int32_t value1, int32_t value2, uint32_t modeFlags,
                             int32_t armModel) override
    {
        // The arguments are kept in call order, and the answer is whatever result holds, which
        // lets a test make the script fail.
        calls.push_back({request, probeType, subType, childMode, value1, value2, modeFlags, armModel});
        return result;
    }
    std::vector<Call> calls;
    ResultCode result = 0;
};

// The arm as the probe calibration sees it: the simulated arm's user specs in a
// model of its own, the mounted probe and its memory.
class FakeCalibrationArm : public IOrxCalibrationArm {
public:
    explicit FakeCalibrationArm(platform::Clock& clock) : model(clock)
    {
        // The specs must be loaded before an assembly or a probe can be selected from them. EXPECT
        // is used because the fatal ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(model.InitUsingSpecsBlob(specs.userSpecs), 0u);
        EXPECT_EQ(model.SelectAssemblyUsingIndex(0), 0u);
        Mount(kBall6ProbeID);
    }

    // Mounts a probe of the specs, with its own memory in block 3.
    void Mount(uint64_t id)
    {
        // The probe state is reset first, so a test that needs another probe field must set it
        // after mounting.
        probe.Reset();
        probe.qwProbeId = id;
        EXPECT_EQ(model.SelectProbeUsingID(id), 0u);
        EXPECT_EQ(model.GetProbeIndex(probe.nListIndex), 0u);
        // An id that matches no simulated probe leaves the memory of the previous probe in place.
        for (const SimulatedProbe& simulated : specs.probes)
            if (simulated.id == id) memory = Bytes(ProbeMemoryBlock(simulated));
    }
    static std::vector<uint8_t> Bytes(const std::vector<std::byte>& data)
    {
        std::vector<uint8_t> out(data.size());
        std::memcpy(out.data(), data.data(), data.size());
        return out;
    }

    sCurrentProbe MountedProbe() override { return probe; }
    void SetCurrentProbeType(int32_t type) override { probe.nProbeType = type; }
    // Clearing hasModel makes the arm answer with a null model while the model object itself lives
    // on.
    kinematics::cKinetra* ArmModel() override { return hasModel ? &model : nullptr; }
    std::recursive_mutex& ModelLock() override { return lock; }
    ResultCode GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind) override
    {
        specsAsked.push_back(flags);
        blob = specs.userSpecs;
        kind = 2;
        return 0;
    }
    ResultCode SetNewSpecs(const std::vector<std::byte>& blob, uint32_t flags, uint32_t option) override
    {
        // The blob is recorded and specs.userSpecs is left as it was, so a second store starts
        // again from the original specs.
        stored.push_back({blob, flags, option});
        return 0;
    }
    uint32_t SpecsMode() override { return specsMode; }
    bool ReadProbeMemory(std::vector<uint8_t>& data, uint32_t& code, std::string& text) override
    {
        // A nonzero memoryCode makes the read fail with that code and a fixed text, and data is
        // not touched.
        if (memoryCode != 0) {
            code = memoryCode;
            text = "memory unreadable";
            return false;
        }
        data = memory;
        return true;
    }
    int32_t ArmModelNumber() override { return armModel; }
    int32_t PerformanceLevel() override { return 1; }
    int32_t ArmVersion() override { return 2; }
    uint32_t ProbeModeFlags() override { return 1; }

    struct Stored {
        std::vector<std::byte> blob;
        uint32_t flags;
        uint32_t option;
    };
    SimulatedArmSpecs specs = MakeSimulatedArmSpecs();
    kinematics::cKinetra model;
    bool hasModel = true;
    std::recursive_mutex lock;
    sCurrentProbe probe;
    std::vector<uint8_t> memory;
    uint32_t memoryCode = 0;
    uint32_t specsMode = 4;
    int32_t armModel = 2;
    std::vector<uint32_t> specsAsked;
    std::vector<Stored> stored;
};

// A contact calibration whose solver runs out of iterations after finding its result.
class TimingOutCalibration : public kinematics::cContactProbeCalibration {
protected:
    ResultCode Calibrate(const std::vector<kinematics::Frame>& flanges,
                         const kinematics::sCalibrationData& data, double& residual) override
    {
        // The base class runs first so that residual is filled in. A success is then reported as a
        // timeout, while a real failure keeps its own code.
        const ResultCode result = cContactProbeCalibration::Calibrate(flanges, data, residual);
        return result == kinematics::kOk ? kinematics::kTimeout : result;
    }
};

sProbeCalibrationValidation Validation(uint64_t probe, double residual, const char* name)
{
    sProbeCalibrationValidation validation;
    validation.qwProbeId = probe;
    validation.dResidualDeviation = residual;
    // Copying one byte less than the field leaves its last byte zero, so a long name is cut and
    // still terminated.
    std::strncpy(validation.szName, name, sizeof validation.szName - 1);
    return validation;
}

// ---- Fixture -----------------------------------------------------------------------------

constexpr const char* kBall6Folder = "Ball 6 mm x 50";
constexpr const char* kScannerFolder = "QZ3 scanner";

// The folder of data sets outlives each single test. A test that writes its own data set therefore
// needs a folder name that no other test uses, as with "no probe" and "closed no probe".
class ProbeCalibration : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The tests recognise these messages by their number, for example T10014 for 10014.
        testsupport::LoadTestTranslations({10003u, 10014u, 20007u, 30008u, 60004u, 60017u, 60020u},
                                          "calibration_test.trn");
        s_calibData = new testsupport::TempFolder("kelt-calibdata");
        std::string error;
        ASSERT_EQ(WriteCalibrationDataSets(s_calibData->Path(), error), 0u) << error;
    }
    static void TearDownTestSuite()
    {
        delete s_calibData;
        s_calibData = nullptr;
    }

    ProbeCalibration()
    {
        // This is the root that a requested folder has to lie in.
        settings.m_Directories.sCalibDataFiles = s_calibData->Path().string();
        context.pMessageBox = &messageBox;
        context.pScriptRunner = &scripts;
    }

    static fs::path CalibData() { return s_calibData->Path(); }

    sProbeCalibrationRequest Request(uint64_t probe, const std::string& folder)
    {
        sProbeCalibrationRequest request;
        request.qwProbeId = probe;
        // The copy is limited to the field, so a folder text that fills it completely is left
        // without a terminator.
        std::memcpy(request.szFolder, folder.data(), std::min(folder.size(), sizeof request.szFolder));
        return request;
    }
    // A char pointer or literal selects this overload and is taken as a name inside CalibData. A
    // std::string selects the one above and is used as the complete path, so the argument's type
    // decides where the request points.
    sProbeCalibrationRequest Request(uint64_t probe, const char* folderName)
    {
        return Request(probe, (CalibData() / folderName).string());
    }
    static std::string ErrorText(const sProbeCalibrationResult& result)
    {
        // The length is bounded by the field, so a text without a terminator is not read past its
        // end.
        return std::string(result.szErrorText, strnlen(result.szErrorText, sizeof result.szErrorText));
    }
    // A data set with this "Probe" property text ("" leaves it empty).
    static fs::path WriteHeaderOnlyDataSet(const std::string& folderName, const std::string& probe)
    {
        const fs::path folder = CalibData() / folderName;
        fs::create_directories(folder);
        CCalibDataSet dataSet;
        EXPECT_TRUE(dataSet.Create((folder / "probecal.calib").string()));
        // With an empty argument the property stays in the data set without a value, which is a
        // different failure from a property that has a value but no ID.
        if (!probe.empty()) dataSet.m_Vars.Get("Probe").Parse(probe);
        EXPECT_EQ(dataSet.WriteToFile(CALIB_STORAGE_TEXT, false), 0u);
        return folder;
    }

    static testsupport::TempFolder* s_calibData;
    platform::FakeClock clock;
    CKeltSettings settings;
    RecordingMessageBox messageBox;
    RecordingScriptRunner scripts;
    // The context and the arm below are initialized from clock and settings, so those two must
    // stay declared above them.
    sMoverContext context{.clock = clock, .settings = settings};
    FakeCalibrationArm arm{clock};
};

testsupport::TempFolder* ProbeCalibration::s_calibData = nullptr;

// A field of a packed record, copied out: the test macros take references.
template <class T>
T Copy(T value)
{
    return value;
}

// Writes bytes in memory order, two digits each, the high half first. A little-endian number
// therefore reads backwards: 0x0102030405060708 comes out as 0807060504030201.
std::string Hex(const void* data, std::size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<const uint8_t*>(data)[i];
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

bool AllZero(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// ---- Records ------------------------------------------------------------------------------

TEST(ProbeCalibrationRecords, HaveTheirByteLayouts)
{
    sProbeCalibrationRequest request;
    request.qwProbeId = 0x0102030405060708ull;
    request.nCalibrationParameter = -2;
    std::memcpy(request.szFolder, "C:\\d", 4);
    ASSERT_EQ(sizeof request, 532u);
    // The probe number fills bytes 0 to 7 and the parameter bytes 8 to 11, where -2 is feffffff.
    // The folder text starts at 12 with 43 3a 5c 64, the characters C:\d.
    EXPECT_EQ(Hex(&request, 16), "0807060504030201feffffff433a5c64");
    EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(&request) + 16, 532 - 16));

    sProbeCalibrationResult result;
    result.qwProbeId = 4401;
    std::memcpy(result.szErrorText, "bad", 3);
    result.dResidualDeviation = 0.125;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&result);
    ASSERT_EQ(sizeof result, 532u);
    // 4401 is 0x1131, so the record starts with 31 11. The text follows at byte 8 as 62 61 64.
    EXPECT_EQ(Hex(bytes, 11), "3111000000000000626164");
    EXPECT_TRUE(AllZero(bytes + 11, 268 - 11));
    // The residual lies at 268, after 260 bytes that begin with the error text. 0.125 is
    // 0x3FC0000000000000 as a double, so its last two bytes read c0 3f.
    EXPECT_EQ(Hex(bytes + 268, 8), "000000000000c03f");
    EXPECT_TRUE(AllZero(bytes + 276, 532 - 276));

    sProbeCalibrationValidation validation = Validation(7301, -0.5, "QZ");
    const auto* v = reinterpret_cast<const uint8_t*>(&validation);
    ASSERT_EQ(sizeof validation, 316u);
    // 7301 is 0x1C85. The residual follows directly at byte 8, where -0.5 ends in e0 bf, and the
    // name starts at 16.
    EXPECT_EQ(Hex(v, 18), "851c000000000000000000000000e0bf515a");
    EXPECT_TRUE(AllZero(v + 18, 316 - 18));
}

// ---- Calculation and validation ---------------------------------------------------------------

TEST_F(ProbeCalibration, AContactProbeFromTheGeneratedDataSetGetsItsTipBack)
{
    cOrxProbeCalibration calibration(context, arm);
    sProbeCalibrationResult result;
    ASSERT_EQ(calibration.RunProbeCalibrationCalculation(Request(kBall6ProbeID, kBall6Folder), result), 0u)
        << ErrorText(result);
    EXPECT_EQ(ErrorText(result), "");
    EXPECT_EQ(Copy(result.qwProbeId), kBall6ProbeID);
    EXPECT_GT(Copy(result.dResidualDeviation), 0.0);
    EXPECT_LT(Copy(result.dResidualDeviation), 0.05);
    EXPECT_EQ(arm.specsAsked, std::vector<uint32_t>{2});
    EXPECT_TRUE(arm.stored.empty());  // nothing reaches the arm before validation
    EXPECT_EQ(calibration.ProbeInProgress(), kBall6ProbeID);

    const double residual = result.dResidualDeviation;
    ASSERT_EQ(
        calibration.ValidateProbeCalibration(Validation(kBall6ProbeID, residual + 0.0005, "Ball 6 cal")), 0u);
    ASSERT_EQ(arm.stored.size(), 1u);
    EXPECT_EQ(arm.stored[0].flags, 2u);
    EXPECT_EQ(arm.stored[0].option, 1u);

    const armmovertest::sStoredProbe stored = armmovertest::StoredProbe(arm.stored[0].blob, kBall6ProbeID);
    // The data set was generated with this tip, so the calibration has to find it again from the
    // simulated poses.
    const Eigen::Vector3d tip = SimulatedContactProbeDataSet().tip;
    EXPECT_NEAR(stored.data.fXDev, tip.x(), 0.01);
    EXPECT_NEAR(stored.data.fYDev, tip.y(), 0.01);
    EXPECT_NEAR(stored.data.fLength, tip.z(), 0.01);
    // The stored value is the residual that was calculated, not the one sent with the validation.
    // The 0.0005 between them is far more than this comparison tolerates.
    EXPECT_FLOAT_EQ(stored.properties.fCalculationResult, static_cast<float>(residual));
    EXPECT_STREQ(stored.properties.szName, "Ball 6 cal");
}

TEST_F(ProbeCalibration, AScannerProbeFromTheGeneratedDataSetGetsItsMountBack)
{
    // The request must name the mounted probe, so the scanner replaces the contact probe of the
    // constructor before the calculation.
    arm.Mount(kScannerProbeID);
    cOrxProbeCalibration calibration(context, arm);
    sProbeCalibrationResult result;
    ASSERT_EQ(calibration.RunProbeCalibrationCalculation(Request(kScannerProbeID, kScannerFolder), result),
              0u)
        << ErrorText(result);
    EXPECT_LT(Copy(result.dResidualDeviation), 0.05);
    ASSERT_EQ(calibration.ValidateProbeCalibration(
                  Validation(kScannerProbeID, result.dResidualDeviation, "QZ3 calibrated")),
              0u);
    ASSERT_EQ(arm.stored.size(), 1u);
    const auto stored = armmovertest::StoredProbe(arm.stored[0].blob, kScannerProbeID);
    // Compares the length of the difference vector, so the three axes share one limit.
    EXPECT_LT((stored.geometry.mount.translation - SimulatedScannerProbeDataSet().mountOffset).norm(), 0.05);
}

TEST_F(ProbeCalibration, ValidationTakesOnlyTheCalculatedResidualOfTheProbeInProgress)
{
    cOrxProbeCalibration calibration(context, arm);
    // No calculation has run yet, which gives a different code from a validation that does not fit
    // the one in progress.
    EXPECT_EQ(calibration.ValidateProbeCalibration(Validation(kBall6ProbeID, 0.0, "x")), ORX_ERROR_UNKNOWN);
    sProbeCalibrationResult result;
    ASSERT_EQ(calibration.RunProbeCalibrationCalculation(Request(kBall6ProbeID, kBall6Folder), result), 0u);
    const double residual = result.dResidualDeviation;
    struct Case {
        const char* name;
        sProbeCalibrationValidation validation;
        ResultCode expected;
    };
    // The accepted difference lies somewhere from 0.0005 up to 0.002, in both directions. A NaN
    // needs care because each ordered comparison with it is false, so a plain test for too large a
    // difference would let it pass. The refused cases come first and show that a refusal does not
    // end the calibration, since the last two still succeed.
    const Case cases[] = {
        {"0.002 more", Validation(kBall6ProbeID, residual + 0.002, "Ball"), ORX_ERROR_BAD_ARGUMENT},
        {"0.002 less", Validation(kBall6ProbeID, residual - 0.002, "Ball"), ORX_ERROR_BAD_ARGUMENT},
        {"not a number", Validation(kBall6ProbeID, std::nan(""), "Ball"), ORX_ERROR_BAD_ARGUMENT},
        {"another probe", Validation(kBall3ProbeID, residual, "Ball"), ORX_ERROR_BAD_ARGUMENT},
        {"no name", Validation(kBall6ProbeID, residual, ""), ORX_ERROR_BAD_ARGUMENT},
        {"0.0005 less", Validation(kBall6ProbeID, residual - 0.0005, "Ball"), 0},
        {"0.0005 more", Validation(kBall6ProbeID, residual + 0.0005, "Ball"), 0},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the messages of earlier cases out of the check.
        testsupport::GlobalLogCapture log;
        EXPECT_EQ(calibration.ValidateProbeCalibration(c.validation), c.expected) << c.name;
        if (c.expected != 0) {
            EXPECT_THAT(log.Text(), HasSubstr("COrx::ValidateProbeCalibration(")) << c.name;
            EXPECT_THAT(log.Text(), HasSubstr(") - T10014")) << c.name;
        }
    }
    // The two accepted validations each stored a blob, so validating twice is allowed.
    EXPECT_EQ(arm.stored.size(), 2u);

    // The validated calibration stays in progress until it is cancelled.
    testsupport::GlobalLogCapture log;
    // The residual 0.25 and the empty name would be refused by a validation, yet the cancellation
    // takes them and logs the residual with six decimals.
    EXPECT_EQ(calibration.CancelProbeCalibration(Validation(kBall6ProbeID, 0.25, "")), 0u);
    EXPECT_THAT(log.Text(), HasSubstr("Info|Probe calibration cancelled (4401, 0.250000)"));
    EXPECT_EQ(calibration.ProbeInProgress(), 0u);
    EXPECT_EQ(calibration.ValidateProbeCalibration(Validation(kBall6ProbeID, residual, "Ball")),
              ORX_ERROR_UNKNOWN);
    EXPECT_THAT(log.Text(), HasSubstr(") - No probe calibration in progress"));
}

TEST_F(ProbeCalibration, AValidationNameWithoutTerminatorIsReadWithinItsField)
{
    cOrxProbeCalibration calibration(context, arm);
    sProbeCalibrationResult result;
    ASSERT_EQ(calibration.RunProbeCalibrationCalculation(Request(kBall6ProbeID, kBall6Folder), result), 0u);
    sProbeCalibrationValidation validation = Validation(kBall6ProbeID, result.dResidualDeviation, "");
    std::memset(validation.szName, 'n', sizeof validation.szName);  // no terminator at all
    ASSERT_EQ(calibration.ValidateProbeCalibration(validation), 0u);
    ASSERT_EQ(arm.stored.size(), 1u);
    const auto stored = armmovertest::StoredProbe(arm.stored[0].blob, kBall6ProbeID);
    const std::string name(stored.properties.szName,
                           strnlen(stored.properties.szName, sizeof stored.properties.szName));
    EXPECT_FALSE(name.empty());
    // A name made of nothing but n shows that no byte after the field was read into it.
    EXPECT_EQ(name, std::string(name.size(), 'n'));
    EXPECT_LT(name.size(), sizeof stored.properties.szName);  // cut and terminated in the specs
}

TEST_F(ProbeCalibration, ATimeOutOfTheCalibrationObjectStillGivesItsResidual)
{
    cOrxProbeCalibration calibration(
        context, arm, [](eCalibrationKind) { return std::make_unique<TimingOutCalibration>(); });
    testsupport::GlobalLogCapture log;
    sProbeCalibrationResult result;
    ASSERT_EQ(calibration.RunProbeCalibrationCalculation(Request(kBall6ProbeID, kBall6Folder), result), 0u);
    EXPECT_GT(Copy(result.dResidualDeviation), 0.0);
    EXPECT_EQ(ErrorText(result), "");
    // The timeout is logged as an error, but the client gets code 0 and an empty error text, and
    // the validation below is accepted.
    EXPECT_THAT(log.Text(), HasSubstr("Error|pCalibration->Run -> 0x25145e21 ("));
    EXPECT_EQ(calibration.ValidateProbeCalibration(
                  Validation(kBall6ProbeID, result.dResidualDeviation, "Ball 6 cal")),
              0u);
}

// Each failure reaches the client as the result code and the error text; the probe
// of the request and the model stay for a validation or a cancellation.
TEST_F(ProbeCalibration, FailuresReachTheClientAsCodeAndText)
{
    const fs::path noProbe = WriteHeaderOnlyDataSet("no probe", "");
    const fs::path noId = WriteHeaderOnlyDataSet("no id", "Name = Ball");
    fs::create_directories(CalibData() / "empty");
    const testsupport::TempFolder outside("kelt-outside");
    // The link's path lies inside CalibData while its target does not, so comparing the path text
    // alone would let it through.
    fs::create_symlink(outside.Path(), CalibData() / "link-out");
    // Probe memory is text with one variable on a line, name and value separated by a tab.
    const auto memoryOf = [](const char* vars) {
        const std::string text = vars;
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    struct Case {
        const char* name;
        std::function<void(FakeCalibrationArm&)> arrange;
        uint64_t requested;
        std::string folder;
        ResultCode code;
        std::string text;
    };
    const std::string ball6 = (CalibData() / kBall6Folder).string();
    // Each case changes one thing about an otherwise good request. Requesting ball 3 while ball 6
    // is mounted fails with T10014. Once ball 3 is mounted too, the same request gets further and
    // fails with T60020, because the data set belongs to ball 6.
    const Case cases[] = {
        {"request for another probe", {}, kBall3ProbeID, ball6, ORX_ERROR_UNKNOWN, "T10014"},
        {"data set of another probe", [](auto& a) { a.Mount(kBall3ProbeID); }, kBall3ProbeID, ball6,
         ORX_ERROR_UNKNOWN, "T60020"},
        {"the reference probe", [](auto& a) { a.Mount(kReferenceProbeID); }, kReferenceProbeID, ball6,
         ORX_ERROR_UNKNOWN, "T20007"},
        {"no data set",
         {},
         kBall6ProbeID,
         (CalibData() / "empty").string(),
         ORX_ERROR_NOT_FOUND,
         "Could not open '"},
        {"empty probe property",
         {},
         kBall6ProbeID,
         noProbe.string(),
         ORX_ERROR_UNKNOWN,
         "'Probe' property is empty"},
        {"no probe ID",
         {},
         kBall6ProbeID,
         noId.string(),
         ORX_ERROR_UNKNOWN,
         "Unable to find 'Probe.ID' property"},
        {"probe memory unreadable", [](auto& a) { a.memoryCode = 0x25145406; }, kBall6ProbeID, ball6,
         0x25145406, "T60004 (0x25145406, memory unreadable)"},
        {"a non-contact probe (sensor type 1)",
         [&](auto& a) { a.memory = memoryOf("SensorType\t1\r\nDz\t92\r\nBDiameter\t6\r\n"); }, kBall6ProbeID,
         ball6, ORX_ERROR_UNKNOWN, "This type of probe can't be calibrated"},
        {"a generic laser scanner (sensor type 3)",
         [&](auto& a) { a.memory = memoryOf("SensorType\t3\r\nDx\t0\r\nDy\t0\r\nDz\t92\r\n"); },
         kBall6ProbeID, ball6, ORX_ERROR_UNKNOWN, "This type of probe can't be calibrated"},
        {"a folder above CalibData",
         {},
         kBall6ProbeID,
         (CalibData() / ".." / outside.Path().filename()).string(),
         ORX_ERROR_BAD_ARGUMENT,
         "is not a folder of"},
        {"a link out of CalibData",
         {},
         kBall6ProbeID,
         (CalibData() / "link-out").string(),
         ORX_ERROR_BAD_ARGUMENT,
         "is not a folder of"},
        {"a folder elsewhere", {}, kBall6ProbeID, "/tmp", ORX_ERROR_BAD_ARGUMENT, "is not a folder of"},
    };
    for (const Case& c : cases) {
        // Each case gets its own arm, so a changed mount or memory does not carry over to the
        // next.
        FakeCalibrationArm caseArm(clock);
        // Calling an empty std::function throws, and several cases have nothing to arrange.
        if (c.arrange) c.arrange(caseArm);
        cOrxProbeCalibration calibration(context, caseArm);
        sProbeCalibrationResult result;
        // A value left over from earlier use, to show that a failure sets the residual back to 0.
        result.dResidualDeviation = 9.0;
        testsupport::GlobalLogCapture log;
        EXPECT_EQ(calibration.RunProbeCalibrationCalculation(Request(c.requested, c.folder), result), c.code)
            << c.name;
        EXPECT_THAT(ErrorText(result), HasSubstr(c.text)) << c.name;
        EXPECT_THAT(log.Text(), HasSubstr("COrx::RunProbeCalibrationCalculation(")) << c.name;
        EXPECT_EQ(Copy(result.qwProbeId), c.requested) << c.name;
        EXPECT_EQ(Copy(result.dResidualDeviation), 0.0) << c.name;
        // The requested probe counts as in progress even when the calculation failed, including
        // when it is not the mounted one.
        EXPECT_EQ(calibration.ProbeInProgress(), c.requested) << c.name;
        EXPECT_TRUE(caseArm.stored.empty()) << c.name;
    }
}

TEST_F(ProbeCalibration, TheFolderTextIsReadWithinItsFieldAndTheErrorTextIsCut)
{
    cOrxProbeCalibration calibration(context, arm);
    sProbeCalibrationRequest request;
    request.qwProbeId = kBall6ProbeID;
    std::memset(request.szFolder, 'a', sizeof request.szFolder);  // no terminator at all
    sProbeCalibrationResult result;
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(calibration.RunProbeCalibrationCalculation(request, result), ORX_ERROR_BAD_ARGUMENT);
    // The folder is read as at most 259 characters.
    EXPECT_THAT(log.Text(), HasSubstr("'" + std::string(259, 'a') + "' is not a folder"));
    // The message quotes those 259 characters and so cannot fit. It is cut to 256, with the
    // terminator at index 256.
    EXPECT_EQ(ErrorText(result).size(), 256u);
    EXPECT_EQ(result.szErrorText[256], 0);
}

// Counts the process's open file descriptors.
std::size_t OpenFiles()
{
    // Listing the folder opens a descriptor of its own. It is present in every count, so two
    // counts can be compared although neither is exact.
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

TEST_F(ProbeCalibration, EveryDataSetIsClosedWhateverTheOutcome)
{
    const fs::path noProbe = WriteHeaderOnlyDataSet("closed no probe", "");
    const fs::path noId = WriteHeaderOnlyDataSet("closed no id", "Name = Ball");
    cOrxProbeCalibration calibration(context, arm);
    const std::size_t before = OpenFiles();
    // The four folders end at different stages: an empty probe property, a missing ID, a data set
    // of another probe, and a full calculation. The count is compared after each one, so a file
    // left open shows at the folder that caused it.
    for (const fs::path& folder : {noProbe, noId, CalibData() / kScannerFolder, CalibData() / kBall6Folder}) {
        sProbeCalibrationResult result;
        calibration.RunProbeCalibrationCalculation(Request(kBall6ProbeID, folder.string()), result);
        EXPECT_EQ(OpenFiles(), before) << folder;
    }
}

// ---- Invalidation --------------------------------------------------------------------------

TEST_F(ProbeCalibration, InvalidationMarksEveryProbeButTheKeptOnesAsNotCalibrated)
{
    struct Case {
        int32_t armModel;
        uint32_t specsMode;
        std::vector<int> touched;  // probe indices of the five probes of the specs
        uint32_t storedAs;
    };
    // Probe index 0 is kept for every model here. Index 1 is kept as well for models 3, 4 and 9,
    // but not for 2 and 8. The flags of the store follow the specs mode: mode 4 gives 2 and mode 3
    // gives 1.
    const Case cases[] = {
        {2, 4, {1, 2, 3, 4}, 2}, {3, 4, {2, 3, 4}, 2},    {4, 3, {2, 3, 4}, 1},
        {9, 4, {2, 3, 4}, 2},    {8, 3, {1, 2, 3, 4}, 1},
    };
    for (const Case& c : cases) {
        FakeCalibrationArm caseArm(clock);
        caseArm.armModel = c.armModel;
        caseArm.specsMode = c.specsMode;
        cOrxProbeCalibration calibration(context, caseArm);
        ASSERT_EQ(calibration.InvalidateAllProbeCalibrations(), 0u) << c.armModel;
        ASSERT_EQ(caseArm.stored.size(), 1u);
        EXPECT_EQ(caseArm.stored[0].flags, c.storedAs) << c.armModel;
        // Invalidation stores with option 0, where a validation stores with 1.
        EXPECT_EQ(caseArm.stored[0].option, 0u) << c.armModel;
        kinematics::cKinetra stored(clock), original(clock);
        // The stored blob is loaded into a model of its own and compared with the original specs,
        // so the check covers what a later reader of the blob would get.
        ASSERT_EQ(stored.InitUsingSpecsBlob(caseArm.stored[0].blob), 0u);
        ASSERT_EQ(original.InitUsingSpecsBlob(caseArm.specs.userSpecs), 0u);
        for (int index = 0; index < 5; ++index) {
            kinematics::SpecsComponent after, before;
            ASSERT_EQ(stored.GetComponentProperties(kinematics::KIND_PROBE, -1, index, after), 0u);
            ASSERT_EQ(original.GetComponentProperties(kinematics::KIND_PROBE, -1, index, before), 0u);
            const bool touched = std::find(c.touched.begin(), c.touched.end(), index) != c.touched.end();
            // -1 marks a probe as not calibrated. A kept probe must still have exactly the result
            // it had before.
            EXPECT_EQ(after.fCalculationResult, touched ? -1.0f : before.fCalculationResult)
                << "model " << c.armModel << " probe " << index;
        }
    }
}

TEST_F(ProbeCalibration, InvalidationNeedsTheArmsOwnSpecsAndAModel)
{
    testsupport::GlobalLogCapture log;
    // Modes 3 and 4 are accepted in the test above, while mode 2 is refused.
    arm.specsMode = 2;
    cOrxProbeCalibration calibration(context, arm);
    EXPECT_EQ(calibration.InvalidateAllProbeCalibrations(), ORX_ERROR_UNKNOWN);
    EXPECT_THAT(log.Text(), HasSubstr("COrx::InvalidateAllProbeCalibrations("));
    EXPECT_THAT(log.Text(),
                HasSubstr(") - Impossible to continue. Service is not using specs coming from arm."));
    // The mode is still 2 here, yet the message is now about the model, so the model is checked
    // before the specs mode.
    arm.hasModel = false;
    EXPECT_EQ(calibration.InvalidateAllProbeCalibrations(), ORX_ERROR_UNKNOWN);
    EXPECT_THAT(log.Text(), HasSubstr(") - pKinetra is null"));
    EXPECT_TRUE(arm.stored.empty());
}

// ---- The calibration script ----------------------------------------------------------------

TEST_F(ProbeCalibration, CalibrateProbeStartsTheScriptForTheMountedProbe)
{
    arm.Mount(kScannerProbeID);
    // Set after mounting, because Mount resets the probe.
    arm.probe.nScannerModel = 3;
    cOrxProbeCalibration calibration(context, arm);
    ASSERT_TRUE(calibration.CalibrateProbe());
    ASSERT_EQ(scripts.calls.size(), 1u);
    const auto& call = scripts.calls[0];
    // The request is zero except for byte 16, which is 1.
    EXPECT_EQ(Hex(&call.request, 24), "000000000000000000000000000000000100000000000000");
    EXPECT_EQ(call.probeType, 12);  // the scanner's sensor type 4
    // The type passed to the script is also written back to the mounted probe.
    EXPECT_EQ(arm.probe.nProbeType, 12);
    EXPECT_EQ(call.subType, 3);
    EXPECT_FALSE(call.childMode);
    EXPECT_EQ(call.value1, 1);
    EXPECT_EQ(call.value2, 2);
    EXPECT_EQ(call.modeFlags, 1u);
    EXPECT_EQ(call.armModel, 2);
    EXPECT_TRUE(messageBox.shown.empty());

    // A script that fails and a missing runner look the same to the caller: false, and the same
    // message box. The exact list of two also shows that one message appears for each attempt.
    scripts.result = ORX_ERROR_ABORTED;
    EXPECT_FALSE(calibration.CalibrateProbe());
    context.pScriptRunner = nullptr;
    EXPECT_FALSE(calibration.CalibrateProbe());
    EXPECT_THAT(messageBox.shown,
                testing::ElementsAre("T30008|KeltService|65584", "T30008|KeltService|65584"));
}

}  // namespace
