// Request 5006 on the Tavero mover: a client renames a probe and changes its
// diameter and length, deletes a probe, restores the armspecs from a folder the
// operator chooses, or suspends and resumes the one-wire probe polling.
//
// The probe specs record (572 bytes), as far as it is read here:
//   0 int32 operation   8 float64 diameter   16 float64 length   24 uint64 probe id
//   118 wide name, zero-terminated within its field (up to offset 348)

#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_keyword_lines.h"
#include "legacyarms/tavero_tab_files.h"
#include "movers/mover_operations.h"
#include "platform/folders.h"
#include "platform/io/file_handle.h"
#include "platform/io/file_lookup.h"
#include "platform/text.h"

namespace {

constexpr int32_t kOperationUpdate = 1;
constexpr int32_t kOperationDelete = 2;
constexpr int32_t kOperationRestoreArmspecs = 3;
constexpr int32_t kOperationSuspendPolling = 4;
constexpr int32_t kOperationResumePolling = 5;
constexpr std::size_t kSpecsNameOffset = 118;
constexpr std::size_t kSpecsNameEnd = 348;
constexpr uint32_t kTextNoSuchProbe = 10014;
constexpr ResultCode kProbeSpecsFailed = 0x25145E00;

template <class T>
T RecordField(std::span<const std::byte> record, std::size_t offset)
{
    // The record is a plain byte span with no promised alignment, so the field is copied out
    // instead of being read through a cast pointer. The offset is not checked here; the caller
    // must have made sure that the record is long enough.
    T value{};
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

// Rewrites a probe file with the request's length and diameter, uncalibrated.
template <class Values>
ResultCode RewriteValues(const std::string& path, const sTaveroProbeHeader& header,
                         const std::string& lastCal, const sProbeSpecsUpdate& update,
                         bool (*read)(const std::string&, Values&),
                         bool (*write)(const std::string&, const std::string&, double,
                                       const sTaveroProbeHeader&, const Values&),
                         float Values::*diameter, const char* failure)
{
    // The old values are read first because the request carries only length and diameter. The
    // remaining ones, such as Dx and Dy or the beam directions, go back into the file as they
    // were.
    Values values;
    if (!read(path, values)) {
        LogInfo("%s", failure);
        return kProbeSpecsFailed;
    }
    // The length is Dz in both record types, while the diameter has a different name in each and
    // so comes in as a member pointer.
    values.Dz = static_cast<float>(update.dLength);
    values.*diameter = static_cast<float>(update.dDiameter);
    return write(path, lastCal, -1, header, values) ? 0 : kProbeSpecsFailed;
}

bool DeleteSystemFile(const std::string& path)
{
    // The path may hold backslashes and differ in letter case from the file on disk, so it is
    // converted and looked up before the deletion.
    return platform::DeleteFile(platform::FindPathIgnoringCase(platform::ToNativePath(path)));
}

}  // namespace

sProbeSpecsUpdate sProbeSpecsUpdate::FromRecord(std::span<const std::byte> record)
{
    sProbeSpecsUpdate update;
    update.nOperation = RecordField<int32_t>(record, 0);
    update.dDiameter = RecordField<double>(record, 8);
    update.dLength = RecordField<double>(record, 16);
    update.qwProbeId = RecordField<uint64_t>(record, 24);
    // The span ends at offset 348, so a name without a terminator stops after 230 bytes, or 115
    // UTF-16 units, and does not run into the fields behind it.
    update.strName =
        platform::ReadUtf16Field(record.subspan(kSpecsNameOffset, kSpecsNameEnd - kSpecsNameOffset));
    return update;
}

// Restore and the two polling operations finish early and need no probe. Update and delete share
// the rest: select the probe in the model, change its file and its component, select the current
// probe again, save the armspecs and refresh the probe lists. Both locks are held throughout, the
// arm's before the model's; code that takes both has to keep this order.
ResultCode CTavero::UpdateProbeSpecs(std::span<const std::byte> record)
{
    ResultCode result = kProbeSpecsFailed;
    return KELT_GUARDED("CTavero::UpdateProbeSpecs", result, [&]() -> ResultCode {
        std::lock_guard armLock(m_csArm);
        std::lock_guard modelLock(m_csKinetra);
        LogTrace("%s...", "CTavero::UpdateProbeSpecs");
        // FromRecord reads at fixed offsets without looking at the size, so a short record must be
        // stopped here.
        if (record.size() < kProbeSpecsRecordSize)
            RaiseError("The probe specs record holds %lu bytes", static_cast<uint32_t>(record.size()));
        const sProbeSpecsUpdate update = sProbeSpecsUpdate::FromRecord(record);
        if (update.nOperation == kOperationRestoreArmspecs) {
            // The folder question is asked once and never waited for here: the
            // request fails while it is open, and a later one takes its answer.
            if (!RestoreArmspecsFromBackup()) {
                if (ArmspecsFolderQuestionOpen()) RaiseError("%s", kWaitingForArmspecsFolder);
                return kProbeSpecsFailed;
            }
            // The outcome of the save is kept and reported only after Kinetra_Init, so the model
            // is rebuilt from the restored files even when the save fails.
            const bool saved = StartSaveArmspecs() == 1;
            result = Kinetra_Init();
            if (result != 0) RaiseError("IterateProbesEx fails after restoring armspecs");
            if (!saved) RaiseErrorCode(result, kProbeSpecsFailed, "%s", kArmspecsNotSaved);
            return 0;
        }
        if (update.nOperation == kOperationSuspendPolling || update.nOperation == kOperationResumePolling) {
            m_bOneWirePolling = update.nOperation == kOperationSuspendPolling;
            return 0;
        }
        // Id 0 is refused. A delete may name a probe other than the current one; an update must
        // name the current one. Unknown operation numbers also get past this point when the id
        // matches, and are refused in the last branch below.
        if (update.qwProbeId == 0 ||
            (update.nOperation != kOperationDelete && update.qwProbeId != m_CurrentProbe.qwProbeId))
            RaiseError("%s", GlobalTransEngine().GetString(kTextNoSuchProbe));
        kinematics::cKinetra* model = KinetraModel();
        if (model == nullptr) RaiseError("m_pKinetra is null");
        // Each call leaves its code in result, so after a success result is 0. A later failure
        // without a model code must therefore put an error code back first, which is what fail
        // does.
        const auto check = [&](ResultCode code, const char* format) {
            result = code;
            if (code != 0) RaiseError(format, code, GetErrorText(code));
        };
        // A failure after the model calls is a failure of the request too.
        const auto fail = [&](const char* text) {
            result = kProbeSpecsFailed;
            RaiseError("%s", text);
        };

        check(model->SelectProbeUsingID(update.qwProbeId), "m_pKinetra->SelectProbeUsingID -> 0x%lX (%s)");
        int32_t probeIndex = -1;
        check(model->GetProbeIndex(probeIndex), "m_pKinetra->GetProbeIndex -> 0x%lX (%s)");
        // The index starts at -1, and 0 is refused as well, so only a probe at position 1 or
        // higher can be changed or deleted.
        if (!(probeIndex > 0)) fail("iProbeIndex > 0");
        check(model->InitSubModels(), "m_pKinetra->InitSubModels -> 0x%lx (%s)");
        check(model->InitProbeModel(), "m_pKinetra->InitProbeModel -> 0x%lx (%s)");

        if (update.nOperation == kOperationUpdate) {
            // The file is rewritten first because the tab file for the model is converted from it.
            if (RewriteProbeFile(update.qwProbeId, update) != 0) fail("RewriteProbeFile failed");
            WriteWide(m_pLive->ProbeInfo.wszProbeName, 40, update.strName);
            const std::string path = GetProbeFilePath(update.qwProbeId);
            std::string tab;
            if (!ConvertProbeFileToTabFile(path, tab)) fail("Failed to convert the rewritten probe file");
            // Its destructor deletes the tab file when this branch ends, so the model has to read
            // the file before that.
            const cTaveroTemporaryFile removeTab(tab);
            check(
                model->UpdateProbeComponentVarsBlockUsingFile(tab),
                "m_pKinetra->UpdateProbeComponentVarsBlockUsingFileUpdateProbeComponentVarsBlockUsingFile -> "
                "0x%lX (%s)");
            // Kinetra_Init destroys the model and builds a new one. The pointer in model is
            // dangling from here on and must be fetched again before its next use.
            Kinetra_Init();
            SelectCurrentProbe();
            AskToCalibrateProbe();  // the rewritten file has no calibration result
            model = KinetraModel();
            if (model == nullptr) fail("m_pKinetra is null");
        } else if (update.nOperation == kOperationDelete) {
            // The result is not looked at: a probe file that could not be deleted does not keep
            // the component in the model.
            DeleteProbeFiles(update.qwProbeId);
            check(model->DeleteProbeComponent(update.qwProbeId),
                  "m_pKinetra->DeleteProbeComponent -> 0x%lX (%s)");
        } else {
            RaiseErrorCode(result, 0x25145E02, "Not supported");
        }

        // The steps above selected the probe of the request, so the selection is put back to the
        // current probe before the armspecs are saved.
        check(model->SelectProbeUsingID(m_CurrentProbe.qwProbeId),
              "pKinetra->SelectProbeUsingID -> 0x%lX (%s)");
        // As with a restore, a failed save is raised only at the end, after the current probe is
        // reset and the lists are refreshed.
        const bool saved = StartSaveArmspecs() == 1;
        m_CurrentProbe.Reset();  // the next cycle identifies the probe again
        RefreshProbeEntries(update.qwProbeId);
        if (!saved) fail(kArmspecsNotSaved);
        LogTrace("Specs updated");
        return 0;
    });
}

// Keeps the header and the lastCal text of the existing file, replaces only the description, and
// lets the probe type choose which value record RewriteValues works on.
ResultCode CTavero::RewriteProbeFile(uint64_t probeId, const sProbeSpecsUpdate& update)
{
    const std::string path = GetProbeFilePath(probeId);
    sTaveroProbeHeader header;
    double calibration = -1;
    std::string lastCal;
    if (!ReadProbeResult(path, header, calibration, lastCal)) {
        LogInfo("Failed to obtain probe type from the file.");
        return kProbeSpecsFailed;
    }
    // A client's name never brings lines of its own into the file.
    const std::string name = ProbeFileLineName(platform::Utf8ToAnsi(update.strName).value_or(""));
    // copy adds no terminator, so the field is zeroed first. At most 31 characters are copied,
    // which leaves the last byte zero and no remains of a longer old name.
    header.Description.fill('\0');
    name.copy(header.Description.data(), header.Description.size() - 1);
    if (header.Type == kTaveroProbeTypeBeam)
        return RewriteValues<sNonContactProbeValues>(
            path, header, lastCal, update, &CTavero::ReadNonContactProbeValues,
            &CTavero::WriteNonContactProbeFile, &sNonContactProbeValues::BDiameter,
            "Failed to load non-contact probe from the file.");
    if (header.Type == kTaveroProbeTypeBall || header.Type == kTaveroProbeTypeTouchTrigger)
        return RewriteValues<sContactProbeValues>(
            path, header, lastCal, update, &CTavero::ReadContactProbeValues, &CTavero::WriteContactProbeFile,
            &sContactProbeValues::Diameter, "Failed to load contact probe from the file.");
    // Other types, such as kTaveroProbeTypeNone, fail here with the file untouched.
    return kProbeSpecsFailed;
}

ResultCode CTavero::DeleteProbeFiles(uint64_t probeId)
{
    const std::string name = "probe." + ProbeIdTextOf(probeId);
    // The probe file exists in two folders, and 0 is returned only when both deletions succeed.
    // The second one is not tried after the first has failed.
    const bool deleted = DeleteSystemFile(ArmdataFolder() + name) &&
                         DeleteSystemFile(m_strSuiteFolder + "armdata.s6x\\" + name);
    return deleted ? 0 : kProbeSpecsFailed;
}
