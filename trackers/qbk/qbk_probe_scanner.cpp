// cVentrelTrackerMoverQBK: the probe change to the tracker-mounted scanner. The
// scanner starts, the kinematic model loads the sensor's specs (a path set by the
// operator, else the sensor's memory, else the sensor type's default file, which is
// then written into the sensor), the first custom trigger profile is set up and its
// sink connected. The scanner and the model are set up under the record lock;
// the tracker is asked for the profile with the lock released.
#include <array>
#include <cstring>

#include "foundation/settings/kelt_settings.h"
#include "movers/kinetra_kinematics.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "scanners/scanner.h"
#include "trackers/qbk/com_calls.h"
#include "trackers/qbk/qbk_tracker_mover.h"
#include "vendorlibs/qbk/qbk_probe_objects.h"

namespace {

// Names the probe change that StartScanner is a step of, so its log line reads as part of
// ManageProbeChange.
constexpr const char* kQBKStartScannerMethod = "cVentrelTrackerMoverQBK::ManageProbeChange";
// The sensor types that have a default specs file. LoadScannerSpecs compares against them only
// when the sensor's memory holds no valid specs.
constexpr int32_t kQBKSensorCorvane12 = 51;
constexpr int32_t kQBKSensorCorvane27 = 61;
// The sensor type code: the last word of the scanner's description block.
constexpr std::size_t kQBKSensorTypeOffset = scanners::kScannerDescriptionSize - sizeof(int32_t);

// The model's call `call` gave `code`: raises unless it is 0.
void CheckModelCall(ResultCode code, const char* format)
{
    // The format must take the code first, as a hexadecimal number, and its text second, as a
    // string.
    if (code != 0) RaiseError(format, code, ::GetErrorText(code));
}

}  // namespace

// ChangeProbe calls this with the record lock released, after FillProbe has set the type. Errors
// are not handled here: they end the probe change in ManageProbeChange, which posts the notice and
// plays the failure sound.
void cVentrelTrackerMoverQBK::StartScanner()
{
    {
        std::lock_guard recordLock(m_csRecord);
        ResultCode code = Scanning_Init();
        // An existing scanner is no failure here: it is kept, and only its widget, which
        // ChangeProbe has freed, is set up again.
        if (code == ORX_ERROR_ALREADY_EXISTS) {
            LogInfo("%s - Scanner is already initialized, show widget...", kQBKStartScannerMethod);
            code = Scanning_InitWidget();
            if (code != 0) RaiseError("Scanning_InitWidget -> 0x%lx (%s)", code, ::GetErrorText(code));
        } else if (code != 0) {
            RaiseError("Scanning_Init -> 0x%lx (%s)", code, ::GetErrorText(code));
        }
        CScanner* scanner = ScannerDriver();
        KELT_RAISE_UNLESS(scanner != nullptr);
        std::array<std::byte, scanners::kScannerDescriptionSize> block{};
        scanner->GetScannerDescription(block.data());
        int32_t sensorType = 0;
        // Copied bytewise, because the byte block need not be aligned for an int32_t.
        std::memcpy(&sensorType, block.data() + kQBKSensorTypeOffset, sizeof(sensorType));
        LoadScannerSpecs(*scanner, sensorType);
        // ChangeProbe told the queue before the scanner was started; repeated here so that
        // bScannerAttached is true. It reads the current probe, so it stays under the record lock.
        TellQueueTheProbe();
    }

    const cComPtr<qbk::IUnknown> profile = SetUpTriggerProfile();
    // The queue and the record in progress are emptied before the sink connects, so nothing left
    // from the previous probe mixes with what the new profile's events bring.
    m_Queue.ClearMeasurements();
    {
        std::lock_guard lock(m_csCurrentRecord);
        m_CurrentRecord.Reset();
    }
    if (!m_Sinks[QBK_SINK_CUSTOM_TRIGGER_PROFILE].Advise(profile.Get(), qbk::DIID_CustomTriggerProfileEvents))
        RaiseError("COMQBK_CustomTriggerProfile.Advise failed");
    std::lock_guard recordLock(m_csRecord);
    // Set last, so a start that raises never gets here. ChangeProbe then reads the flag to play
    // the identified sound.
    m_CurrentProbe.bScannerPresent = true;
}

// Runs with the record lock held and takes m_csKinetra inside it; code that needs both locks must
// keep this order to avoid a deadlock.
void cVentrelTrackerMoverQBK::LoadScannerSpecs(CScanner& scanner, int32_t sensorType)
{
    const sDirectorySettings folders = m_context.settings.Copy(&CKeltSettings::m_Directories);
    if (!folders.sArmSpecsFiles.empty()) {
        LogInfo("Specs file path used = '%s'", folders.sArmSpecsFiles);
        CheckModelCall(Kinetra_InitUsingFile(folders.sArmSpecsFiles), "Kinetra_InitUsingFile -> 0x%lx (%s)");
        InitScannerSubModels();
        // Locked only now, because InitScannerSubModels takes the same lock itself.
        std::lock_guard modelLock(m_csKinetra);
        m_dwSpecsMode = kQBKSpecsModeFile;
        return;
    }
    LogInfo("Getting specs from sensor...");
    std::vector<uint8_t> memory;
    const ResultCode read = scanner.GetSensorMemoryContent(memory);
    if (read == 0) {
        // The specs go in first: the init call below is given only the mode, not the data.
        SetSensorSpecs(
            std::vector<std::byte>(reinterpret_cast<const std::byte*>(memory.data()),
                                   reinterpret_cast<const std::byte*>(memory.data() + memory.size())));
        CheckModelCall(Kinetra_InitUsingGivenSpecs(kQBKSpecsModeSensor),
                       "Kinetra_InitUsingGivenSpecs -> 0x%lx (%s)");
        InitScannerSubModels();
        return;
    }
    // Only invalid specs lead on to the defaults. Any other read error raises, so a failed read
    // never causes the sensor's memory to be overwritten.
    if (read != ORX_ERROR_INVALID_SPECS)
        RaiseError("m_pScanner->GetSensorMemoryContent -> 0x%lx (%s)", read, ::GetErrorText(read));

    // An empty or foreign sensor memory gets the default specs of its sensor type.
    const char* sensorModel = nullptr;
    const char* fileName = nullptr;
    // Type 61, for example, gives "Corvane-27.90" and ZX410+WVN-XL.sb. An unlisted type raises
    // before anything is written to the sensor.
    if (sensorType == kQBKSensorCorvane12) {
        sensorModel = "Corvane-12.4";
        fileName = "ZX410+WVN.sb";
    } else if (sensorType == kQBKSensorCorvane27) {
        sensorModel = "Corvane-27.90";
        fileName = "ZX410+WVN-XL.sb";
    } else {
        RaiseError("Probe type %ld is not supported", static_cast<long>(sensorType));
    }
    const std::string message = platform::Format(
        "Invalid specs, initializing sensor memory with \"%s\" Ventrel default", sensorModel);
    LogWarn("%s", message);
    // Only queued here; ShowProbeChangeNotices hands it to the message box later, and the probe
    // change goes on.
    PostProbeChangeNotice(message);
    // With D:\Specs as the factory folder and type 51 this gives D:\Specs\Movers\ZX410+WVN.sb.
    const std::string path = platform::Format("%s\\Movers\\%s", folders.sFactorySpecs, fileName);
    LogInfo("Reading default specs file '%s'...", path);
    CheckModelCall(Kinetra_InitUsingFile(path), "Kinetra_InitUsingFile -> 0x%lx (%s)");
    InitScannerSubModels();
    std::vector<std::byte> blob;
    {
        // The blob comes from the loaded model, not from the file. The lock ends with this block,
        // so the write to the sensor does not hold up other users of the model.
        std::lock_guard modelLock(m_csKinetra);
        KELT_RAISE_UNLESS(m_pKinetra != nullptr);
        CheckModelCall(static_cast<cKinetraKinematics&>(*m_pKinetra).Model().GetSpecsBlob(blob),
                       "m_pKinetra->GetSpecsBlob -> 0x%lX (%s)");
    }
    std::vector<uint8_t> bytes(blob.size());
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(bytes.data(), blob.data(), bytes.size());
    if (const ResultCode code = scanner.SetSensorMemoryContent(bytes); code != 0)
        RaiseError("m_pScanner->SetSensorMemoryContent -> 0x%lx (%s)", code, ::GetErrorText(code));
    // Reached only once the sensor has accepted the bytes. From then on the sensor holds these
    // specs, hence the sensor mode although the model was loaded from a file.
    std::lock_guard modelLock(m_csKinetra);
    m_SensorSpecs = std::move(blob);
    m_dwSpecsMode = kQBKSpecsModeSensor;
}

// Call it after a Kinetra_Init call has succeeded. The cast is unchecked and relies on m_pKinetra
// being a cKinetraKinematics.
void cVentrelTrackerMoverQBK::InitScannerSubModels()
{
    std::lock_guard modelLock(m_csKinetra);
    KELT_RAISE_UNLESS(m_pKinetra != nullptr);
    CheckModelCall(static_cast<cKinetraKinematics&>(*m_pKinetra).Model().InitSubModels(),
                   "m_pKinetra->InitSubModels -> 0x%lx (%s)");
}

// Goes from the tracker through its measurement to the profile collection, sets the options of the
// first custom trigger profile and returns it for the sink. Without a tracker or such a profile it
// raises.
cComPtr<qbk::IUnknown> cVentrelTrackerMoverQBK::SetUpTriggerProfile()
{
    cComPtr<qbk::ITracker> tracker = Tracker();
    if (!tracker) throw sQBKComError{qbk::E_Pointer, "Tracker"};
    const auto measurement = GetInterface<qbk::IMeasurement>(
        [&](qbk::IUnknown** o) { return tracker->get_Measurement(o); }, qbk::IID_Measurement, "Measurement");
    const auto profiles = GetInterface<qbk::ICollection>(
        [&](qbk::IUnknown** o) { return measurement->get_ProfileCollection(o); }, qbk::IID_ProfileCollection,
        "ProfileCollection");
    int32_t count = 0;
    CheckCall(profiles->get_Count(&count), "Profiles.Count");
    cComPtr<qbk::ICustomTriggerProfile> profile;
    for (int32_t index = 0; index < count && !profile; ++index) {
        cComPtr<qbk::IUnknown> item;
        CheckCall(profiles->get_Item(index, item.Put()), "Profiles.Item");
        if (!item) continue;
        qbk::HResult hr = qbk::S_Ok;
        // hr is not examined: an item that does not give the interface leaves profile empty, and
        // the search moves on to the next one.
        profile = item.Query<qbk::ICustomTriggerProfile>(qbk::IID_CustomTriggerProfile, hr);
    }
    if (!profile) RaiseError("Measurement profile not found");

    // Takes the getter as a member pointer, so the three integer options share one way of fetching
    // and querying.
    const auto option = [&](auto get, const qbk::Guid& iid, const char* what) {
        return GetInterface<qbk::IIntegerOption>([&](qbk::IUnknown** o) { return (profile.Get()->*get)(o); },
                                                 iid, what);
    };
    CheckCall(
        option(&qbk::ICustomTriggerProfile::get_Option1, qbk::IID_ProfileOption1, "Option1")->put_Value(1),
        "Option1");
    CheckCall(
        option(&qbk::ICustomTriggerProfile::get_Option2, qbk::IID_ProfileOption2, "Option2")->put_Value(0),
        "Option2");
    const auto numeric =
        GetInterface<qbk::INumericOption>([&](qbk::IUnknown** o) { return profile->get_NumericOption(o); },
                                          qbk::IID_ProfileNumericOption, "NumericOption");
    CheckCall(numeric->put_Value(1.0), "NumericOption");
    CheckCall(
        option(&qbk::ICustomTriggerProfile::get_Option3, qbk::IID_ProfileOption3, "Option3")->put_Value(0),
        "Option3");
    // The local profile releases its reference on return; this one is for the returned pointer.
    profile->AddRef();
    return cComPtr<qbk::IUnknown>(profile.Get());
}
