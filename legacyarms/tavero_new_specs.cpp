// New user specs from a client: checked in a scratch model first, then loaded
// into the mover's model, and the mounted probe's file rewritten from the probe
// component of the new specs.

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "legacyarms/tavero.h"
#include "movers/kinetra_kinematics.h"
#include "platform/format.h"

namespace {

constexpr uint32_t kFlagNewUserSpecs = 0x2;
constexpr uint32_t kSpecsAssemblyKind = 1;
constexpr uint64_t kSpecsAssemblyId = 123456789;

// Sets a flag for the life of the object.
class cFlagScope {
public:
    // The destructor writes false rather than the earlier value, so two scopes on one flag must
    // not nest.
    explicit cFlagScope(std::atomic<bool>& flag) : m_flag(flag) { m_flag = true; }
    ~cFlagScope() { m_flag = false; }
    // A copy would clear the flag when it is destroyed, while the first object still needs it set.
    cFlagScope(const cFlagScope&) = delete;
    cFlagScope& operator=(const cFlagScope&) = delete;

private:
    std::atomic<bool>& m_flag;
};

std::string TimeText(const platform::SystemTime& t)
{
    return platform::Format("%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                            t.wSecond);
}

}  // namespace

// Runs the same load for the scratch model and the mover's own. Each failing step stores its code
// in result before RaiseError is called, so the caller's variable holds the code of that step.
void CTavero::LoadUserSpecs(kinematics::cKinetra& model, const std::vector<std::byte>& specs,
                            kinematics::sAssemblyData& assembly, ResultCode& result)
{
    const auto check = [&](ResultCode code, const char* format) {
        result = code;
        if (code != 0) RaiseError(format, code, GetErrorText(code));
    };
    result = model.InitUsingSpecsBlob(specs);
    if (result != 0) RaiseError("m_pKinetra->InitUsingSpecsBlob -> 0x%lX", result);
    // The outcome of the selection by IDs is not checked; the selection of index 0 after it has to
    // succeed. It precedes GetAssemblyData, which is given no index of its own.
    model.SelectAssemblyUsingIDs(kSpecsAssemblyKind, kSpecsAssemblyId);
    check(model.SelectAssemblyUsingIndex(0), "m_pKinetra->SelectAssemblyUsingIndex -> 0x%lx (%s)");
    check(model.GetAssemblyData(assembly), "m_pKinetra->GetAssemblyData -> 0x%lx (%s)");
    check(model.InitSubModels(), "m_pKinetra->InitSubModels -> 0x%lx (%s)");
}

// Works in stages: trial load, load into the mover's model, rewrite of the probe file, save of the
// armspecs, refresh of the probe entries. Without bit 0x2 in flags it returns an error before it
// takes a lock or changes anything.
ResultCode CTavero::SetNewSpecs(const std::vector<std::byte>& specs, uint32_t flags, uint32_t /*option*/)
{
    if ((flags & kFlagNewUserSpecs) == 0) return 0x25145E00;
    ResultCode result = 0x25145E00;
    return KELT_GUARDED("CTavero::SetNewSpecs", result, [&]() -> ResultCode {
        // Held to the end of the update. m_csKinetra is taken inside it, so code that needs both
        // locks must take them in this order or risk a deadlock.
        std::lock_guard armLock(m_csArm);
        const cFlagScope updating(m_bSpecsUpdate);
        LogInfo("Updating user specs...");
        // Type and ID are copied because m_CurrentProbe is reset further down; the whole update
        // works with these two values.
        const int32_t probeType = m_CurrentProbe.nProbeType;
        const uint64_t probeId = m_CurrentProbe.qwProbeId;
        kinematics::SpecsComponent probeProperties;
        {
            std::lock_guard modelLock(m_csKinetra);
            // Specs that cannot be used are refused before the model or the arm changes.
            kinematics::cKinetra scratch(m_context.clock);
            // Receives the scratch model's data and is then dropped, so a refused load leaves
            // m_AssemblyData as it was.
            kinematics::sAssemblyData assembly;
            LoadUserSpecs(scratch, specs, assembly, result);

            if (!m_pKinetra)
                m_pKinetra = std::make_unique<cKinetraKinematics>(
                    std::make_unique<kinematics::cKinetra>(m_context.clock));
            kinematics::cKinetra& model = *KinetraModel();
            int32_t probeIndex = -1;
            model.GetProbeIndex(probeIndex);
            m_SpecsBlob = specs;
            // Stays false while m_AssemblyData is overwritten. If the load raises an error, the
            // flag is not set again and half-loaded data does not pass as valid.
            m_bAssemblyDataValid = false;
            LoadUserSpecs(model, specs, m_AssemblyData, result);
            m_bAssemblyDataValid = true;

            kinematics::SpecsComponent armProperties;
            result = model.GetComponentProperties(kinematics::KIND_ARM, -1, -1, armProperties);
            if (result != 0)
                RaiseError("m_pKinetra->GetComponentProperties -> 0x%lx (%s)", result, GetErrorText(result));
            // strnlen limits the read to the array, so a computer name that fills it without a
            // terminating zero is still logged correctly.
            LogInfo("CalculationDateTime=%s, CalculationComputerName=%hs",
                    TimeText(armProperties.dtCalculationDateTime),
                    std::string(armProperties.szCalculationComputerName,
                                strnlen(armProperties.szCalculationComputerName,
                                        sizeof armProperties.szCalculationComputerName)));
            model.SelectProbeUsingID(probeId);
            result = model.GetComponentProperties(kinematics::KIND_PROBE, -1, probeIndex, probeProperties);
            if (result != 0)
                RaiseError("pKinetra->GetComponentProperties -> 0x%lx (%s)", result, GetErrorText(result));
        }

        // With one-wire identification the ID text names the file, otherwise the decimal ID does:
        // 1234 gives "probe.1234". The signed cast makes an ID of 2^63 or more print with a minus
        // sign.
        const std::string path =
            ArmdataFolder() + "probe." +
            (m_nOneWire != 0 ? m_strProbeIdText : std::to_string(static_cast<int64_t>(probeId)));
        // Goes first because the reads below open the same path. The file work runs without the
        // model lock, on the copy of the probe's properties taken above.
        DumpProbeComponentToFile(probeId, path);
        int32_t pcod = 0, ploc = 0;
        // The values and the two codes are read from the file before the writer replaces it with
        // them and the new properties. Types other than 1, 2 and 10 get only the dump.
        if (probeType == 1) {
            sNonContactProbeValues values;
            ReadNonContactProbeTabValues(path, '\t', pcod, ploc, values);
            WriteNonContactProbeFileFromSpecs(values, probeProperties, pcod, ploc, path);
        } else if (probeType == 2 || probeType == 10) {
            sContactProbeValues values;
            ReadContactProbeTabValues(path, '\t', pcod, ploc, values);
            WriteContactProbeFileFromSpecs(values, probeProperties, probeType, pcod, ploc, path);
        }
        // A failed save is only noted here, so that the probe entries are still refreshed and the
        // current probe reset before the error is raised.
        const bool saved = StartSaveArmspecs() == 1;
        {
            std::lock_guard modelLock(m_csKinetra);
            RefreshProbeEntries(probeId);
        }
        m_CurrentProbe.Reset();  // the next cycle identifies the probe again
        if (!saved) {
            // result is still 0 from the last model call, so the failure code has to be set before
            // the error is raised.
            result = 0x25145E00;
            RaiseError("%s", kArmspecsNotSaved);
        }
        return result;
    });
}
