// The Tavero mover's kinematic model: built from the older suite's armspecs and
// its probe files, the user specs blob that clients read and write, and the probe
// lists handed to clients.

#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/operator/error_box.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_tab_files.h"
#include "movers/kinetra_kinematics.h"
#include "platform/format.h"

namespace {

constexpr uint32_t kAssemblyKind = 1;
constexpr uint64_t kAssemblyId = 123456789;
constexpr uint32_t kFlagUserSpecs = 0x2;
constexpr uint32_t kFlagProbeSpecs = 0x4;
constexpr uint32_t kKindUserSpecs = 2;
constexpr uint32_t kKindProbeSpecs = 4;

// The probe records of a list, each with its position as probe index; on a
// 7-axis arm every position after the first is one higher.
template <class Info, class Entry>
void CopyProbeList(const std::vector<Entry>& list, bool sevenAxes, uint32_t& count, std::vector<Info>& probes)
{
    count = static_cast<uint32_t>(list.size());
    probes.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        Info info = list[i].Info;
        // Three probes get 0, 1, 2 on a 6-axis arm and 0, 2, 3 on a 7-axis arm. The number is set
        // in a copy, so the mover's own list stays as it is.
        info.nProbeWord2 = static_cast<int32_t>(sevenAxes && i > 0 ? i + 1 : i);
        probes.push_back(info);
    }
}

}  // namespace

// Rebuilds the model from nothing: arm component first, then the probe files, then the submodels.
// Pointers taken from KinetraModel before this call are invalid afterwards, even when it fails.
ResultCode CTavero::Kinetra_Init()
{
    ResultCode result = 0x25145E00;
    return KELT_GUARDED("CTavero::Kinetra_Init", result, [&]() -> ResultCode {
        std::lock_guard modelLock(m_csKinetra);
        if (m_context.dwLoggingLevel > 9) LogInfo("%s ...", "CTavero::Kinetra_Init");
        // BuildSpecsBlob creates a model only when there is none, so the old one has to go first.
        // The stored blob is emptied with it, and GetSpecs refuses user specs until a build
        // succeeds.
        Kinetra_Free();
        m_SpecsBlob.clear();
        LogInfo("Using Kinetra.dll v%s\r\n", KinetraVersionText());
        BuildSpecsBlob();
        if (const ResultCode code = LoadProbeFiles(); code != 0)
            RaiseError("IterateProbesEx -> 0x%lx (%s)", code, GetErrorText(code));
        // No null check is needed, as BuildSpecsBlob has just created the model and raises an
        // error if a step fails.
        kinematics::cKinetra& model = *KinetraModel();
        std::vector<std::byte> blob;
        if (const ResultCode code = model.GetSpecsBlob(blob); code != 0)
            RaiseError("m_pKinetra->GetSpecsBlob -> 0x%lx (%s)", code, GetErrorText(code));
        if (const ResultCode code = model.InitSubModels(); code != 0)
            RaiseError("m_pKinetra->InitSubModels -> 0x%lx (%s)", code, GetErrorText(code));
        // The blob is stored only once InitSubModels has succeeded, so clients do not get specs of
        // a model that failed to start.
        m_SpecsBlob = std::move(blob);
        return 0;
    });
}

ResultCode CTavero::BuildSpecsBlob()
{
    // Kinetra_Init already holds this lock when it calls here, so m_csKinetra must be a mutex that
    // the same thread can take again.
    std::lock_guard modelLock(m_csKinetra);
    if (!m_pKinetra)
        m_pKinetra =
            std::make_unique<cKinetraKinematics>(std::make_unique<kinematics::cKinetra>(m_context.clock));
    kinematics::cKinetra& model = *KinetraModel();
    const auto check = [&](ResultCode code, const char* call) {
        if (code != 0) RaiseError("%s -> 0x%lx (%s)", call, code, GetErrorText(code));
    };
    check(model.CreateSpecsBlob(), "m_pKinetra->CreateSpecsBlob");
    check(model.SetSerialNumber(1111), "m_pKinetra->SetSerialNumber");
    check(model.SetArmType(static_cast<uint32_t>(m_nArmModel)), "m_pKinetra->SetArmType");
    check(model.AddAssembly(kAssemblyKind, kAssemblyId), "m_pKinetra->AddAssembly");
    // The calls below take no assembly id, so the assembly must be added and selected before them.
    check(model.SelectAssemblyUsingIDs(kAssemblyKind, kAssemblyId), "m_pKinetra->SelectAssemblyUsingIDs");
    check(model.SetAssemblyName("6 axis"), "m_pKinetra->SetAssemblyName");  // on 7-axis arms too
    check(model.AddArmComponent(0), "m_pKinetra->AddArmComponent");
    // Without a suite folder there are no arm files to read; the component stays as
    // AddArmComponent made it, and this is not an error.
    if (!m_strSuiteFolder.empty())
        check(model.UpdateArmComponentVarsBlockUsingFilesPath(m_strSuiteFolder),
              "pKinetra->UpdateArmComponentVarsBlockUsingFilesPath");
    return 0;
}

void CTavero::Kinetra_Free()
{
    std::lock_guard modelLock(m_csKinetra);
    m_pKinetra.reset();
}

// Adds one probe to the model. The path must name a tab file, the format UpdateProbeSpecs converts
// to before it makes the same model call. An empty path is answered with its own code, before any
// lock is taken.
ResultCode CTavero::UpdateSpecsBlobWithProbeFile(const std::string& path, uint64_t probeId)
{
    if (path.empty()) return 0x25145E03;
    ResultCode result = 0x25145E00;
    return KELT_GUARDED("CTavero::UpdateSpecsBlobWithProbeFile", result, [&]() -> ResultCode {
        std::lock_guard modelLock(m_csKinetra);
        kinematics::cKinetra* model = KinetraModel();
        if (model == nullptr) RaiseError("m_pKinetra is null");
        const auto check = [&](ResultCode code, const char* format) {
            result = code;
            if (code != 0) RaiseError(format, code, GetErrorText(code));
        };
        check(model->AddProbeComponent(probeId), "m_pKinetra->AddProbeComponent -> 0x%lx (%s)");
        // The update from the file at the end carries no probe id, so the new component has to be
        // selected first.
        check(model->SelectProbeUsingID(probeId), "m_pKinetra->SelectProbeUsingID -> 0x%lx (%s)");
        // The properties are read, changed in two fields and written back, so that the other
        // fields keep what the model put there.
        kinematics::SpecsComponent properties;
        check(model->GetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties),
              "m_pKinetra->GetComponentProperties -> 0x%lx (%s)");
        // The calibration result and name of the probe file read last.
        properties.fCalculationResult = static_cast<float>(m_dLastCalibration);
        // Zeroed first because copy adds no terminator; a name that is too long is cut and the
        // last byte stays zero.
        std::memset(properties.szName, 0, sizeof properties.szName);
        m_strLastProbeName.copy(properties.szName, sizeof properties.szName - 1);
        check(model->SetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties),
              "m_pKinetra->SetComponentProperties -> 0x%lX (%s)");
        check(model->UpdateProbeComponentVarsBlockUsingFile(path),
              "m_pKinetra->UpdateProbeComponentVarsBlockUsingFile -> 0x%lx (%s)");
        return 0;
    });
}

ResultCode CTavero::GetSpecs(uint32_t flags, std::vector<std::byte>& blob, uint32_t& kind,
                             uint32_t /*option*/)
{
    ResultCode result = 0x25145E00;
    // The outputs are cleared before anything can fail, so an error leaves an empty blob and kind
    // 0.
    blob.clear();
    kind = 0;
    return KELT_GUARDED("CTavero::GetSpecs", result, [&]() -> ResultCode {
        std::lock_guard modelLock(m_csKinetra);
        // The probe bit alone decides: flags 0x6 return probe specs, and flags without 0x4 return
        // user specs whatever else is set.
        if ((flags & kFlagProbeSpecs) == 0) {
            if (m_SpecsBlob.empty()) RaiseError("User specs unavailable");
            blob = m_SpecsBlob;  // a copy: the mover replaces its own at the next model build
            kind = kKindUserSpecs;
            return 0;
        }
        kinematics::cKinetra* model = KinetraModel();
        if (model == nullptr) RaiseError("m_pKinetra is null");
        std::string tab;
        ConvertProbeFileToTabFile(ArmdataFolder() + "probe." + m_strProbeIdText, tab);
        const cTaveroTemporaryFile removeTab(tab);
        if (const ResultCode code = model->ConvertProbeSpecsFileToVarsBlock(tab, blob); code != 0) {
            // The failed call may have left bytes in the blob, and the caller must not take them
            // for specs.
            blob.clear();
            RaiseErrorCode(result, code, "ConvertProbeSpecsFileToVarsBlock failed (0x%lx, %s)", code,
                           GetErrorText(code));
        }
        kind = kKindProbeSpecs;
        return 0;
    });
}

ResultCode CTavero::GetAvailableProbesA(uint32_t& count, std::vector<sProbeInfoA>& probes)
{
    return CopyProbeListGuarded("CTavero::GetAvailableProbesA", m_ProbesA, count, probes);
}

ResultCode CTavero::GetAvailableProbesW(uint32_t& count, std::vector<sProbeInfo>& probes)
{
    return CopyProbeListGuarded("CTavero::GetAvailableProbesW", m_ProbesW, count, probes);
}

// Serves both the narrow and the wide list. The list comes in by reference before the lock is
// taken, but its entries are read only under the lock, so a rebuild that holds the same lock
// cannot change them during the copy.
template <class Info, class Entry>
ResultCode CTavero::CopyProbeListGuarded(const char* method, const std::vector<Entry>& list, uint32_t& count,
                                         std::vector<Info>& probes)
{
    ResultCode result = 0x25145E00;
    // Declared outside the guarded body, so that the box outlives the guard that uses its policy.
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED(method, result, errorBox.Policy(), [&]() -> ResultCode {
        std::lock_guard modelLock(m_csKinetra);
        CopyProbeList(list, m_dwAxes == 7, count, probes);
        return 0;
    });
}
