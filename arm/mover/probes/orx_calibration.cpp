/*
 * Takes a probe calibration from the script start to the stored specs. PrepareCalibrationScript
 * gathers what StartCalibrationScript hands to the script runner. RunProbeCalibrationCalculation
 * later leaves a private model, the probe ID and the residual in m_ProbeCalibration, which
 * ValidateProbeCalibration writes to the arm and CancelProbeCalibration clears; m_csCalibration
 * guards that state. InvalidateAllProbeCalibrations works on a scratch model and leaves the state
 * alone. A failed step raises, often through Check, and the guard around the operation returns the
 * result set by then.
 */
#include "arm/mover/probes/orx_calibration.h"
#include "arm/mover/probes/probe_change_texts.h"

#include <cmath>

#include "arm/mover/probes/calibration_data_reader.h"
#include "arm/mover/probes/specs_modes.h"
#include "foundation/error_raising.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "platform/folders.h"
#include "platform/io/path_containment.h"
#include "platform/text.h"
#include "vendorlibs/kinematics/base/probe_geometry.h"
#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/solve/probe_calibration.h"

namespace {

constexpr uint32_t kTextScriptNotStarted = 30008;
constexpr uint32_t kTextReferenceProbe = 20007;
constexpr uint32_t kTextDataSetOfAnotherProbe = 60020;
// Also the answer to a validation whose residual or name does not fit.
constexpr uint32_t kTextNotTheMountedProbe = 10014;

// Flags for GetSpecs and SetNewSpecs. They are numbered apart from the specs modes, where 3 is
// factory and 4 is user, so a mode must be translated before it is passed as a flag.
constexpr uint32_t kUserSpecs = 2;
constexpr uint32_t kFactorySpecs = 1;
constexpr float kNotCalibrated = -1.0f;
// How far the residual a client accepts may lie from the calculated one.
constexpr double kResidualTolerance = 0.001;

std::string Text(uint32_t id)
{
    return GlobalTransEngine().GetString(id);
}

// Raises `format` with the code and its text when `code` is a failure; the
// method's result becomes that code.
void Check(ResultCode& result, ResultCode code, const char* format)
{
    // The arguments are fixed, so every format passed in needs one integer placeholder followed by
    // one %s.
    if (code != 0) RaiseErrorCode(result, code, format, code, ::GetErrorText(code));
}

// A caught error of the calculation goes into the result's error text.
class cResultErrorText : public IGuardShow {
public:
    // Keeps a reference to the caller's record, so it must not outlive the call it reports for.
    explicit cResultErrorText(sProbeCalibrationResult& result) : m_result(result) {}
    void ShowRaised(const std::string& text) override
    {
        platform::WriteAnsiField(text, std::as_writable_bytes(std::span(m_result.szErrorText)));
    }
    void ShowUnknown() override { ShowRaised("Unknown exception"); }

private:
    sProbeCalibrationResult& m_result;
};

// Of the scanner probes, the QZ and BRX line scanners are calibrated on a sphere.
bool IsCalibratedScanner(uint8_t sensor)
{
    return sensor == 4 || sensor == 5;
}

}  // namespace

std::unique_ptr<kinematics::cProbeCalibration> MakeLibraryCalibrationObject(eCalibrationKind kind)
{
    if (kind == eCalibrationKind::Contact) return std::make_unique<kinematics::cContactProbeCalibration>();
    return std::make_unique<kinematics::cScannerProbeCalibration>();
}

// The context and the arm are kept by reference and must outlive this object.
cOrxProbeCalibration::cOrxProbeCalibration(const sMoverContext& context, IOrxCalibrationArm& arm,
                                           CalibrationObjectMaker makeCalibration)
    : m_context(context), m_arm(arm), m_makeCalibration(std::move(makeCalibration))
{
}

// Defined here because deleting the model through its unique_ptr needs the complete cKinetra,
// which the header only declares.
cOrxProbeCalibration::~cOrxProbeCalibration() = default;

bool cOrxProbeCalibration::CalibrateProbe()
{
    bool result = false;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    // Preparing and starting share one guard: an error raised by either leaves result false and
    // goes to the error box.
    return KELT_GUARDED("COrx::CalibrateProbe", result, errorBox.Policy(), [&] {
        StartCalibrationScript(PrepareCalibrationScript());
        return true;
    });
}

// Takes a script prepared beforehand, since the two steps differ in their locking:
// PrepareCalibrationScript expects the record lock, while the start must run without any mover
// lock.
bool cOrxProbeCalibration::StartScript(const sCalibrationScript& script)
{
    bool result = false;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED("COrx::CalibrateProbe", result, errorBox.Policy(), [&] {
        StartCalibrationScript(script);
        return true;
    });
}

sCalibrationScript cOrxProbeCalibration::PrepareCalibrationScript()
{
    sCalibrationScript script;
    {
        // The model lock covers only the reading of the probe data. The block ends it before the
        // arm is asked for the remaining values.
        std::lock_guard modelLock(m_arm.ModelLock());
        kinematics::cKinetra* model = m_arm.ArmModel();
        if (model == nullptr) RaiseError("pKinetra is null");
        kinematics::sProbeCommonData common;
        if (const ResultCode code = model->GetProbeCommonData(common); code != 0)
            RaiseError("m_pKinetra->GetProbeCommonData (0x%lx, %s)", code, ::GetErrorText(code));
        // The call can succeed and still deliver no valid data, so the flag is tested apart from
        // the code.
        if (!common.bValid) RaiseError("ProbeCommonData.bValid -> FALSE");
        script.nProbeType = SensorTypeToProbeType(common.Type);
    }
    m_arm.SetCurrentProbeType(script.nProbeType);
    script.request.nKind = ui::kScriptKindProbeCalibration;
    script.request.nMethod = 0;  // the operator chooses
    script.nProbeSubType = m_arm.MountedProbe().nScannerModel;
    script.nPerformanceLevel = m_arm.PerformanceLevel();
    script.nArmVersion = m_arm.ArmVersion();
    script.dwProbeModeFlags = m_arm.ProbeModeFlags();
    script.nArmModel = m_arm.ArmModelNumber();
    return script;
}

void cOrxProbeCalibration::StartCalibrationScript(const sCalibrationScript& script)
{
    // A missing script runner becomes an error code, so it ends in the same raise as a refused
    // start. The operator sees only the translated text, not the code.
    const ResultCode result =
        m_context.pScriptRunner == nullptr
            ? ORX_ERROR_NOT_INITIALIZED
            : m_context.pScriptRunner->ExecuteScript(script.request, script.nProbeType, script.nProbeSubType,
                                                     false, script.nPerformanceLevel, script.nArmVersion,
                                                     script.dwProbeModeFlags, script.nArmModel);
    if (result != 0) RaiseError("%s", Text(kTextScriptNotStarted));
}

// Raises with ORX_ERROR_BAD_ARGUMENT in result when the folder does not resolve inside the
// CalibData folder.
std::string cOrxProbeCalibration::CalibrationFolder(const sProbeCalibrationRequest& request,
                                                    ResultCode& result) const
{
    // Limits the text to the first kCalibrationFolderMaxChars bytes of the field, whatever follows
    // them.
    const auto field = std::as_bytes(std::span(request.szFolder)).first(kCalibrationFolderMaxChars);
    const std::string folder = platform::ReadAnsiField(field);
    std::string calibData;
    {
        // Held just long enough to copy the path, so the settings are not locked while the file
        // system is consulted.
        std::lock_guard lock(m_context.settings.Lock());
        calibData = m_context.settings.m_Directories.sCalibDataFiles;
    }
    std::filesystem::path resolved;
    if (!platform::ResolveInsideFolder(platform::ToNativePath(calibData), platform::ToNativePath(folder),
                                       resolved))
        RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "'%s' is not a folder of '%s'", folder, calibData);
    // Returns the resolved path and not the client's text, so the later steps work on the folder
    // that was checked.
    return platform::FromNativePath(resolved);
}

ResultCode cOrxProbeCalibration::RunProbeCalibrationCalculation(const sProbeCalibrationRequest& request,
                                                                sProbeCalibrationResult& result)
{
    constexpr const char* kMethod = "COrx::RunProbeCalibrationCalculation";
    LogTrace("%s...", kMethod);
    ResultCode code = ORX_ERROR_UNKNOWN;
    cResultErrorText errorText(result);
    // Held for the whole calculation: validation, cancellation and the two getters wait until it
    // ends.
    std::lock_guard lock(m_csCalibration);
    return KELT_GUARDED(kMethod, code, sGuardPolicy{.show = &errorText}, [&]() -> ResultCode {
        // Drops the model and residual of an earlier calibration, so that nothing of it mixes with
        // this run.
        Release();
        const uint64_t requestedProbe = request.qwProbeId;
        m_ProbeCalibration.qwProbeId = requestedProbe;
        m_ProbeCalibration.dResidualDeviation = 0.0;
        // The caller's record starts afresh and gets the probe ID at once, so a failed run still
        // names its probe.
        result = sProbeCalibrationResult{};
        result.qwProbeId = requestedProbe;

        const sCurrentProbe probe = m_arm.MountedProbe();
        // List index 0 is the reference probe, which is not calibrated here.
        if (probe.nListIndex == 0) RaiseError("%s", Text(kTextReferenceProbe));
        const std::string folder = CalibrationFolder(request, code);
        // probecal.calib tells which probe the folder was measured with. Its name also fits the
        // pattern probe*.calib that the calibration gets below.
        const uint64_t dataSetProbe = ReadDataSetProbeId(platform::Format("%s/probecal.calib", folder), code);
        code = ORX_ERROR_UNKNOWN;
        // Three IDs must agree: the data set's, the mounted probe's and the requested one. With
        // probe 7 mounted, a data set of probe 9 fails here; a data set of probe 7 with a request
        // for 9 fails on the next line.
        if (dataSetProbe != probe.qwProbeId) RaiseError("%s", Text(kTextDataSetOfAnotherProbe));
        if (requestedProbe != probe.qwProbeId) RaiseError("%s", Text(kTextNotTheMountedProbe));

        // The calibration changes this model and not the arm's live one, so the arm keeps its
        // specs until ValidateProbeCalibration stores the outcome.
        m_ProbeCalibration.pKinetra = std::make_unique<kinematics::cKinetra>(m_context.clock);
        kinematics::cKinetra& model = *m_ProbeCalibration.pKinetra;
        std::vector<std::byte> specs;
        uint32_t kind = 0;
        Check(code, m_arm.GetSpecs(kUserSpecs, specs, kind), "GetSpecs -> 0x%lX (%s)");
        Check(code, model.InitUsingSpecsBlob(specs), "pKinetra->InitUsingSpecsBlob -> 0x%lx (%s)");
        Check(code, model.SelectAssemblyUsingIndex(0), "pKinetra->SelectAssemblyUsingIndex(0) -> 0x%lX (%s)");
        // The calls below name no probe of their own, so the mounted one has to be selected before
        // the memory block is applied and the probe data read.
        Check(code, model.SelectProbeUsingID(probe.qwProbeId), "pKinetra->SelectProbeUsingID -> 0x%lX (%s)");
        std::vector<uint8_t> memory;
        uint32_t memoryCode = 0;
        std::string memoryText;
        // Raised directly and not through Check, because the message combines a translated text
        // with the error text the arm supplied.
        if (!m_arm.ReadProbeMemory(memory, memoryCode, memoryText))
            RaiseErrorCode(code, memoryCode, "%s (0x%lx, %s)", Text(probechange::kTextProbeMemoryUnreadable),
                           memoryCode, memoryText);
        if (const ResultCode loaded = model.UpdateProbeComponentVarsBlock(std::as_bytes(std::span(memory)));
            loaded != 0)
            RaiseErrorCode(code, loaded, "%s (0x%lx, %s)", Text(probechange::kTextProbeSpecsRefused), loaded,
                           ::GetErrorText(loaded));
        // Read after the memory block was applied, so the sensor type tested below belongs to the
        // updated probe.
        kinematics::sProbeData data;
        Check(code, model.GetProbeData(-1, data), "pKinetra->GetProbeData -> 0x%lx (%s)");

        const uint8_t sensor = data.ProbeCommonData.Type;
        const bool contact = kinematics::IsContactSensor(sensor);
        // Contact sensors and the types 4 and 5 go on; others stop here, before a calibration
        // object is made.
        if (!contact && !IsCalibratedScanner(sensor)) RaiseError("This type of probe can't be calibrated");
        const std::unique_ptr<kinematics::cProbeCalibration> calibration =
            m_makeCalibration(contact ? eCalibrationKind::Contact : eCalibrationKind::Scanner);
        // The folder serves twice: as the place to search and as the root each file must resolve
        // inside. The model is passed as a plain pointer; m_ProbeCalibration owns it, so it
        // outlives the local calibration object.
        const kinematics::sCalibrationParameters parameters{folder, "probe*.calib", &model,
                                                            MakeCalibrationFileReader(folder)};
        Check(code, calibration->Init(parameters), "pCalibration->Init -> 0x%lx (%s)");
        // A timeout is only logged, and the residual is still fetched below. Other failures end
        // the calculation.
        if (const ResultCode run = calibration->Run(); run == kinematics::kTimeout)
            LogError("pCalibration->Run -> 0x%lx (%s)", run, ::GetErrorText(run));
        else
            Check(code, run, "pCalibration->Run -> 0x%lx (%s)");
        double residual = 0.0;
        Check(code, calibration->GetResidualDeviation(residual),
              "pCalibration->GetResidualDeviation -> 0x%lx (%s)");
        // Kept here for the comparison in ValidateProbeCalibration, and copied to the result for
        // the client to send back.
        m_ProbeCalibration.dResidualDeviation = residual;
        result.dResidualDeviation = residual;
        return 0;
    });
}

ResultCode cOrxProbeCalibration::ValidateProbeCalibration(const sProbeCalibrationValidation& validation)
{
    constexpr const char* kMethod = "COrx::ValidateProbeCalibration";
    LogTrace("%s...", kMethod);
    ResultCode code = ORX_ERROR_UNKNOWN;
    std::lock_guard lock(m_csCalibration);
    return KELT_GUARDED(kMethod, code, [&]() -> ResultCode {
        const uint64_t probe = m_ProbeCalibration.qwProbeId;
        // An ID of 0 means that no calculation was started or that it was cancelled.
        if (probe == 0) RaiseError("No probe calibration in progress");
        const double accepted = validation.dResidualDeviation;
        const std::string name = platform::ReadAnsiField(std::as_bytes(std::span(validation.szName)));
        // Applies to the comparison with the request only; the general code is restored right
        // after it.
        code = ORX_ERROR_BAD_ARGUMENT;
        // A residual that is not a number never matches.
        const bool sameResidual =
            std::fabs(accepted - m_ProbeCalibration.dResidualDeviation) <= kResidualTolerance;
        // For a calculated residual of 0.0125, an accepted 0.0130 passes (0.0005 off) and 0.0140
        // is refused (0.0015 off). A wrong probe, a wrong residual and an empty name share one
        // message.
        if (validation.qwProbeId != probe || !sameResidual || name.empty())
            RaiseError("%s", Text(kTextNotTheMountedProbe));
        code = ORX_ERROR_UNKNOWN;
        if (m_ProbeCalibration.pKinetra == nullptr) RaiseError("pKinetra is null");
        kinematics::cKinetra& model = *m_ProbeCalibration.pKinetra;
        // Selected again, so that the name and the properties go to this probe whatever the model
        // had selected before.
        Check(code, model.SelectProbeUsingID(probe), "pKinetra->SelectProbeUsingID -> 0x%lX (%s)");
        Check(code, model.SetComponentName(name), "pKinetra->SetComponentName -> 0x%lX (%s)");
        kinematics::SpecsComponent properties;
        // The whole property record is read, one field is changed and the record is written back,
        // which keeps the other properties.
        Check(code, model.GetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties),
              "pKinetra->GetComponentProperties -> 0x%lx (%s)");
        // The calculated residual is stored, not the client's value, which may differ within the
        // tolerance.
        properties.fCalculationResult = static_cast<float>(m_ProbeCalibration.dResidualDeviation);
        Check(code, model.SetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties),
              "pKinetra->SetComponentProperties -> 0x%lX (%s)");
        std::vector<std::byte> blob;
        Check(code, model.GetSpecsBlob(blob), "pKinetra->GetSpecsBlob -> 0x%lX (%s)");
        // The target is the user specs whatever the specs mode. The calibration is not released
        // afterwards: it stays in progress until it is cancelled or a new calculation starts.
        Check(code, m_arm.SetNewSpecs(blob, kUserSpecs, 1), "pKinetra->SetNewSpecs -> 0x%lX (%s)");
        LogTrace("User specs updated");
        return 0;
    });
}

ResultCode cOrxProbeCalibration::CancelProbeCalibration(const sProbeCalibrationValidation& validation)
{
    LogTrace("%s...", "COrx::CancelProbeCalibration");
    // The request's values are only logged. Whatever calibration is in progress is dropped, even
    // one of another probe.
    const uint64_t probe = validation.qwProbeId;
    const double residual = validation.dResidualDeviation;
    LogInfo("Probe calibration cancelled (%llu, %lf)", probe, residual);
    // A running calculation is not interrupted: the cancellation waits for it to end and then
    // discards its outcome.
    std::lock_guard lock(m_csCalibration);
    Release();
    return 0;
}

ResultCode cOrxProbeCalibration::InvalidateAllProbeCalibrations()
{
    constexpr const char* kMethod = "COrx::InvalidateAllProbeCalibrations";
    LogTrace("%s...", kMethod);
    ResultCode code = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, code, [&]() -> ResultCode {
        // The change is made on a model of its own, loaded from the loaded specs,
        // so that no lock of the data read is held while the specs are written.
        std::vector<std::byte> loaded;
        {
            std::lock_guard modelLock(m_arm.ModelLock());
            kinematics::cKinetra* armModel = m_arm.ArmModel();
            if (armModel == nullptr) RaiseError("pKinetra is null");
            Check(code, armModel->GetSpecsBlob(loaded), "m_pKinetra->GetSpecsBlob -> 0x%lX (%s)");
        }
        kinematics::cKinetra scratch(m_context.clock);
        kinematics::cKinetra* model = &scratch;
        Check(code, model->InitUsingSpecsBlob(loaded), "m_pKinetra->InitUsingSpecsBlob -> 0x%lX (%s)");
        uint32_t count = 0;
        Check(code, model->GetNumberOfProbes(count), "m_pKinetra->GetNumberOfProbes -> 0x%lX (%s)");
        // The reference probe (index 0) is never touched; arms of models 3, 4 and 9
        // keep index 1 as well.
        const int32_t armModel = m_arm.ArmModelNumber();
        // With 5 probes in the specs, model 4 has indexes 2 to 4 invalidated and a model outside
        // the three has 1 to 4. When count is not above first, the loop does nothing and the specs
        // are still written back.
        const uint32_t first = armModel == 3 || armModel == 4 || armModel == 9 ? 2 : 1;
        for (uint32_t index = first; index < count; ++index) {
            // The index pair -1, -1 below addresses the selected probe, so each round must select
            // before it reads and writes.
            Check(code, model->SelectProbeUsingIndex(index), "m_pKinetra->SelectProbeUsingID -> 0x%lX (%s)");
            kinematics::SpecsComponent properties;
            Check(code, model->GetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties),
                  "m_pKinetra->GetComponentProperties -> 0x%lX (%s)");
            properties.fCalculationResult = kNotCalibrated;
            Check(code, model->SetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties),
                  "m_pKinetra->SetComponentProperties -> 0x%lX (%s)");
        }
        std::vector<std::byte> blob;
        Check(code, model->GetSpecsBlob(blob), "m_pKinetra->GetSpecsBlob -> 0x%lX (%s)");
        // The specs go back to the set they came from: mode 4 writes with the user flag 2, mode 3
        // with the factory flag 1. In another mode they are not the arm's own, so nothing is
        // written.
        const uint32_t mode = m_arm.SpecsMode();
        if (mode != kSpecsModeUser && mode != kSpecsModeFactory)
            RaiseError("Impossible to continue. Service is not using specs coming from arm.");
        Check(code, m_arm.SetNewSpecs(blob, mode == kSpecsModeUser ? kUserSpecs : kFactorySpecs, 0),
              "SetNewSpecs -> 0x%lX (%s)");
        LogTrace("Specs updated");
        return 0;
    });
}

uint64_t cOrxProbeCalibration::ProbeInProgress()
{
    std::lock_guard lock(m_csCalibration);
    return m_ProbeCalibration.qwProbeId;
}

double cOrxProbeCalibration::ResidualDeviation()
{
    std::lock_guard lock(m_csCalibration);
    return m_ProbeCalibration.dResidualDeviation;
}

// The caller must hold m_csCalibration. The mutex is not recursive, so locking it here would block
// the callers that already have it.
void cOrxProbeCalibration::Release()
{
    m_ProbeCalibration.pKinetra.reset();
    m_ProbeCalibration.qwProbeId = 0;
    m_ProbeCalibration.dResidualDeviation = 0.0;
}
