// COrx::UpdateProbeSpecs: a client changes or deletes a probe of the arm's specs.
//
// The probe specs record (572 bytes) of the request, as far as it is read here:
//   0 int32 operation (1 update, 2 delete)   4 uint32 change mask (bit 0 name,
//   bit 1 diameter, bit 2 length, bits 3 and 4 X/Y deviation)   8 float64 diameter
//   16 float64 length   24 uint64 probe ID   118 wide name (up to offset 348)
//   348 float64 X deviation   356 float64 Y deviation
#include <cstring>

#include "arm/mover/orx.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "platform/text.h"
#include "vendorlibs/kinematics/kinetra.h"

namespace {

constexpr uint32_t kChangeName = 0x01;
constexpr uint32_t kChangeDiameter = 0x02;
constexpr uint32_t kChangeLength = 0x04;
// Either of the two bits sets both deviations: a mask of 0x08 alone still writes X and Y, so the
// client has to fill in both fields.
constexpr uint32_t kChangeDeviations = 0x18;
// The four masks joined: 0x01, 0x02, 0x04 and 0x18 give 0x1F. Bits above these do not count as a
// change.
constexpr uint32_t kChanges = 0x1F;
constexpr int32_t kOperationUpdate = 1;
constexpr int32_t kOperationDelete = 2;
constexpr std::size_t kNameOffset = 118;
// The name field spans 348 - 118 = 230 bytes, which is 115 UTF-16 units.
constexpr std::size_t kNameEnd = 348;

// Copies the bytes because fields such as the doubles at 348 and 356 are not on 8-byte boundaries.
// There is no bounds check here; the size test in UpdateProbeSpecs has to come first.
template <class T>
T Field(std::span<const std::byte> record, std::size_t offset)
{
    T value{};
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

}  // namespace

// Copies the loaded specs into a private model, changes or deletes the probe there, and hands the
// resulting blob to SetNewSpecs. An error raised before that call leaves the mover's own model as
// it was.
ResultCode COrx::UpdateProbeSpecs(std::span<const std::byte> record)
{
    constexpr const char* kMethod = "COrx::UpdateProbeSpecs";
    ResultCode result = ORX_ERROR_UNKNOWN;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    return KELT_GUARDED(kMethod, result, errorBox.Policy(), [&]() -> ResultCode {
        LogInfo("%s...", kMethod);
        // Comes before any field is read; a longer record is accepted and its extra bytes are
        // ignored.
        if (record.size() < kOrxProbeSpecsRecordSize)
            RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT_SIZE, "The probe specs record holds %lu bytes",
                           static_cast<uint32_t>(record.size()));
        const auto operation = Field<int32_t>(record, 0);
        const auto mask = Field<uint32_t>(record, 4);
        const auto probeId = Field<uint64_t>(record, 24);
        const uint64_t mounted = CurrentProbeCopy().qwProbeId;
        // An update must name the mounted probe, since its memory may be read or written below; a
        // deletion may name any probe except ID 0.
        if (probeId == 0 || (operation != kOperationDelete && probeId != mounted))
            RaiseError("%s", GlobalTransEngine().GetString(10014));
        const auto check = [&](ResultCode code, const char* call) {
            if (code != 0)
                RaiseErrorCode(result, code, "pKinetra->%s -> 0x%lX (%s)", call, code, ::GetErrorText(code));
        };
        // The change is made on a model of its own, loaded from the loaded specs:
        // the data read keeps solving with the model meanwhile, and no lock it
        // takes is held while the probe's memory is read or written.
        std::vector<std::byte> loaded;
        {
            // Held just while the blob is copied out; the slower work below runs without it.
            std::lock_guard modelLock(m_csKinetra);
            if (m_pKinetra == nullptr) RaiseError("pKinetra is null");
            check(Model().GetSpecsBlob(loaded), "GetSpecsBlob");
        }
        kinematics::cKinetra model(m_context.clock);
        check(model.InitUsingSpecsBlob(loaded), "InitUsingSpecsBlob");
        // Done for a deletion too, so an ID that the specs do not hold fails here.
        check(model.SelectProbeUsingID(probeId), "SelectProbeUsingID");
        int32_t index = -1;
        check(model.GetProbeIndex(index), "GetProbeIndex");
        // Index 0 is refused along with negative values, so the component at that index can be
        // neither changed nor deleted here.
        KELT_RAISE_UNLESS(index > 0);
        check(model.InitProbeModel(), "InitProbeModel");
        kinematics::sProbeData data;
        check(model.GetProbeData(-1, data), "GetProbeData");
        const eProbeType type = SensorTypeToProbeType(data.ProbeCommonData.Type);

        if (operation == kOperationUpdate) {
            if ((mask & kChanges) == 0) {
                LogInfo("No change detected");
                return 0;
            }
            // New dimensions void the calibration, while a new name or new deviations do not. Mask
            // 0x03 (name and diameter) invalidates; mask 0x19 (name and both deviations) keeps the
            // calibration.
            const bool invalidate = (mask & (kChangeDiameter | kChangeLength)) != 0;
            if (invalidate) KELT_RAISE_UNLESS(type != PROBE_TYPE_EXTERNAL_SCANNER);
            // For a probe without its own ID, the theoretical values are loaded back from its
            // memory first. The client's values are set after that, because loading the block
            // later could overwrite them.
            if (invalidate && !HasOwnProbeId(mounted)) {
                LogInfo("Reading theoretical probe specs...");
                std::vector<uint8_t> theoretical;
                if (!m_pMotherboard->ReadMemoryBlock(MEMORY_BLOCK_PROBE_SPECS, theoretical)) {
                    const uint32_t code = m_pMotherboard->GetLastErrorCode();
                    RaiseError("m_pMotherboard->ReadMemoryBlock -> 0x%lX (%s)", code, ::GetErrorText(code));
                }
                check(model.UpdateProbeComponentVarsBlock(std::as_bytes(std::span(theoretical))),
                      "UpdateProbeComponentVarsBlock");
                // The block has just changed the component, so the probe model is built again from
                // it before the setters below work on it.
                check(model.InitProbeModel(), "InitProbeModel");
            }
            if ((mask & kChangeName) != 0) {
                const std::string name =
                    platform::ReadUtf16Field(record.subspan(kNameOffset, kNameEnd - kNameOffset));
                check(model.SetComponentName(name), "SetComponentName");
            }
            if ((mask & kChangeDiameter) != 0)
                check(model.SetProbeDiameter(Field<double>(record, 8)), "SetProbeDiameter");
            if ((mask & kChangeLength) != 0)
                check(model.SetProbeLength(Field<double>(record, 16)), "SetProbeLength");
            if ((mask & kChangeDeviations) != 0)
                check(model.SetProbeXYDev(Field<double>(record, 348), Field<double>(record, 356)),
                      "SetProbeXYDev");
            LogInfo("Updating specs blob...");
            if (invalidate) {
                kinematics::SpecsComponent properties;
                check(model.GetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties),
                      "GetComponentProperties");
                // The same mark for "not qualified" that a newly created probe gets; AskQuestions
                // reacts to a negative value by asking for a calibration.
                properties.fCalculationResult = -1.0f;
                check(model.SetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties),
                      "SetComponentProperties");
            }
            // A probe with its own ID also carries its specs in its memory, so these are brought
            // into line, even after a change of the name alone.
            if (HasOwnProbeId(mounted) && mounted == probeId) {
                LogInfo("Updating theoretical probe specs...");
                kinematics::cProbeModel* probeModel = model.GetCurrentProbeModel();
                KELT_RAISE_UNLESS(probeModel != NULL);
                std::string vars;
                check(probeModel->ExportVarsBlock(vars), "ExportVarsBlock");
                std::vector<uint8_t> block(vars.begin(), vars.end());
                // Rounds the size up to a multiple of 32 and fills with zeros: 100 bytes become
                // (100 + 31) / 32 * 32 = 128, while 64 bytes stay 64.
                block.resize((block.size() + 31) / 32 * 32, 0);
                LogInfo("Sending vars block to probe...");
                if (!m_pMotherboard->WriteMemoryBlock(block, MEMORY_BLOCK_PROBE_SPECS))
                    RaiseError("m_pMotherboard->WriteMemoryBlock -> 0x%lX",
                               m_pMotherboard->GetLastErrorCode());
            }
        } else if (operation == kOperationDelete) {
            // Needs no qualification mark and no write to the probe's memory; the component just
            // leaves the specs.
            check(model.DeleteProbeComponent(probeId), "DeleteProbeComponent");
        } else {
            RaiseErrorCode(result, ORX_ERROR_NOT_IMPLEMENTED, "Not supported");
        }

        std::vector<std::byte> blob;
        check(model.GetSpecsBlob(blob), "GetSpecsBlob");
        const uint32_t mode = m_dwSpecsMode;
        // The new specs can go back to the arm in these two modes alone; in any other mode the
        // request ends here, before SetNewSpecs.
        if (mode != SPECS_MODE_FACTORY && mode != SPECS_MODE_USER)
            RaiseError("Impossible to continue. Service is not using specs coming from arm.");
        // The flag follows the mode in use, 2 for user specs and 1 for factory specs, so the
        // change goes to the same set that it was loaded from.
        if (const ResultCode code = SetNewSpecs(blob, mode == SPECS_MODE_USER ? 2 : 1, 0); code != 0)
            RaiseErrorCode(result, code, "pKinetra->SetNewSpecs -> 0x%lX (%s)", code, ::GetErrorText(code));
        LogInfo("Specs updated");
        return 0;
    });
}
