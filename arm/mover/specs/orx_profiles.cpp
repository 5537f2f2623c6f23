// COrx: calibration profiles, camera specs and the volume extender of laser
// tracking.
#include <cstring>

#include "arm/mover/orx.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace {

constexpr uint64_t kLaserTrackerVolumeExtender = 1000;
constexpr uint32_t kTextDefaultProfile = 60042;

// The records as the mover interface hands them out: each one's bytes as a text.
template <class Record>
ResultCode RecordsAsTexts(ResultCode code, const std::vector<Record>& records, uint32_t& count,
                          std::vector<std::string>& texts)
{
    // Each text is exactly sizeof(Record) bytes and may hold zeros, so it must be read by its size
    // and not as a C string. The code passes through unchanged, and count follows whatever records
    // are present, so an empty list gives 0.
    texts.clear();
    for (const Record& record : records)
        texts.emplace_back(reinterpret_cast<const char*>(&record), sizeof record);
    count = static_cast<uint32_t>(texts.size());
    return code;
}

}  // namespace

// Makes an assembly the selected profile by reloading the model from the specs already in memory.
// The index is stored before the reload because SelectProfileAssembly reads it from there; if the
// reload fails, Kinetra_InitUsingGivenSpecs sets the selection back to -1.
ResultCode COrx::SelectProfile(uint32_t profileIndex)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED("COrx::SelectProfile", result, errorBox.Policy(), [&]() -> ResultCode {
        {
            // The reload below locks m_csKinetra again on this thread, so the mutex has to be
            // recursive. The inner block ends the lock before the record lock is taken, because
            // the order is record first, model second.
            std::lock_guard modelLock(m_csKinetra);
            KELT_RAISE_UNLESS(m_pKinetra != nullptr);
            uint32_t count = 0;
            if (const ResultCode code = Model().GetNumberOfAssemblies(count); code != 0)
                RaiseErrorCode(result, code, "m_pKinetra->GetNumberOfAssemblies -> 0x%lx (%s)", code,
                               ::GetErrorText(code));
            // With three assemblies, indexes 0 to 2 pass and 3 is refused before the selection
            // changes.
            if (profileIndex >= count)
                RaiseErrorCode(result, ORX_ERROR_INDEX_OVER_LIMIT, "Profile index is over limit");
            m_lSelectedProfile = static_cast<int32_t>(profileIndex);
            if (const ResultCode code = Kinetra_InitUsingGivenSpecs(m_dwSpecsMode); code != 0)
                RaiseErrorCode(result, code, "Kinetra_InitUsingGivenSpecs -> 0x%lx (%s)", code,
                               ::GetErrorText(code));
        }
        // The probe is the data read's: forgotten under its lock, taken after the model's.
        std::lock_guard recordLock(m_csRecord);
        m_CurrentProbe.Reset();
        return 0;
    });
}

// Walks the assemblies and lets `make` build a record for those whose first component is a
// profile. The raises inside the loop empty the list first, so a model error never leaves a
// partial list with the caller.
template <class Record, class Make>
ResultCode COrx::CollectProfiles(const char* method, std::vector<Record>& profiles, Make&& make)
{
    profiles.clear();
    ResultCode result = ORX_ERROR_UNKNOWN;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED(method, result, errorBox.Policy(), [&]() -> ResultCode {
        std::lock_guard modelLock(m_csKinetra);
        // A missing model is returned as a plain code here, while SelectProfile raises it.
        if (m_pKinetra == nullptr) return ORX_ERROR_NOT_INITIALIZED;
        uint32_t count = 0;
        if (const ResultCode code = Model().GetNumberOfAssemblies(count); code != 0)
            RaiseError("m_pKinetra->GetNumberOfAssemblies -> 0x%lx (%s)", code, ::GetErrorText(code));
        for (uint32_t i = 0; i < count; ++i) {
            kinematics::sAssemblyProperties assembly;
            if (const ResultCode code = Model().GetAssemblyProperties(i, assembly); code != 0) {
                profiles.clear();
                RaiseError("m_pKinetra->GetAssemblyProperties -> 0x%lx (%s)", code, ::GetErrorText(code));
            }
            kinematics::SpecsComponent first;
            const ResultCode code = Model().GetComponentProperties(kinematics::KIND_ASSEMBLY_COMPONENT,
                                                                   static_cast<int32_t>(i), 0, first);
            // This code means the assembly has no component 0, hence no profile; it is skipped and
            // the walk goes on.
            if (code == ORX_ERROR_INDEX_OVER_LIMIT) continue;
            if (code != 0) {
                profiles.clear();
                RaiseError("m_pKinetra->GetComponentProperties -> 0x%lx (%s)", code, ::GetErrorText(code));
            }
            // List positions can differ from assembly indexes: if assembly 1 of 0 to 2 is no
            // profile, assembly 2 lands at position 1.
            if (first.Type != kinematics::COMPONENT_PROFILE) continue;
            // The first assembly is shown under a translated default name, the others under their
            // own.
            const std::string name =
                i == 0 ? GlobalTransEngine().GetString(kTextDefaultProfile) : assembly.name;
            profiles.push_back(make(name, first));
        }
        return 0;
    });
}

ResultCode COrx::GetProfileRecordsW(std::vector<sCalibrationProfileW>& profiles)
{
    return CollectProfiles("COrx::GetAvailableProfilesW", profiles, MakeCalibrationProfileW);
}

ResultCode COrx::GetProfileRecordsA(std::vector<sCalibrationProfileA>& profiles)
{
    return CollectProfiles("COrx::GetAvailableProfilesA", profiles, MakeCalibrationProfileA);
}

ResultCode COrx::GetAvailableProfilesW(uint32_t& count, std::vector<std::string>& profiles)
{
    std::vector<sCalibrationProfileW> records;
    // The code is an argument passed by value, so the records are fully collected before
    // RecordsAsTexts starts to read them.
    return RecordsAsTexts(GetProfileRecordsW(records), records, count, profiles);
}

ResultCode COrx::GetAvailableProfilesA(uint32_t& count, std::vector<std::string>& profiles)
{
    std::vector<sCalibrationProfileA> records;
    return RecordsAsTexts(GetProfileRecordsA(records), records, count, profiles);
}

ResultCode COrx::GetCameraSpecs(std::array<std::byte, kOrxCameraSpecsRecordSize>& record)
{
    std::lock_guard modelLock(m_csKinetra);
    // Zeroed before the first return, so a failure hands back zeros and not old data, and bytes
    // past the copied part stay zero.
    record.fill(std::byte{0});
    if (m_pKinetra == nullptr) return ORX_ERROR_NOT_INITIALIZED;
    kinematics::sCameraObject camera;
    if (const ResultCode code = Model().GetCameraObject(camera); code != 0) return code;
    // Words 5 to 19 of the camera object.
    constexpr std::size_t kFirstWord = 5;
    constexpr std::size_t kWords = 15;
    // Copies 4 * 15 = 60 bytes starting at byte 4 * 5 = 20, so the record needs room for at least
    // 60.
    std::memcpy(record.data(), reinterpret_cast<const std::byte*>(&camera) + 4 * kFirstWord, 4 * kWords);
    return 0;
}

// Switches the base class first, then makes the model follow under its own lock. An ID of 0 stands
// for tracking switched off.
ResultCode COrx::EnableLaserTracking(bool on)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED("COrx::EnableLaserTracking", result, errorBox.Policy(), [&]() -> ResultCode {
        if (const ResultCode code = CPCMM::EnableLaserTracking(on); code != 0)
            RaiseErrorCode(result, code, "EnableLaserTracking -> 0x%lX, %s", code, ::GetErrorText(code));
        std::lock_guard modelLock(m_csKinetra);
        KELT_RAISE_UNLESS(m_pKinetra != nullptr);
        if (const ResultCode code = Model().SelectVolumeExtenderUsingID(on ? kLaserTrackerVolumeExtender : 0);
            code != 0)
            RaiseErrorCode(result, code, "m_pKinetra->SelectVolumeExtenderUsingID -> 0x%lX, %s", code,
                           ::GetErrorText(code));
        // Has to come after the extender is selected, the same order as in the specs loading,
        // where selections precede InitSubModels.
        if (const ResultCode code = Model().InitSubModels(); code != 0)
            RaiseErrorCode(result, code, "m_pKinetra->InitSubModels -> 0x%lx (%s)", code,
                           ::GetErrorText(code));
        return 0;
    });
}
