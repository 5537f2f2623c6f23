/*
 * Carries out the client's reference operations and the check of solved readings. Temporary
 * references are changed directly in the arm's holder, while the others go through
 * RewriteUserSpecs, which edits the specs in a separate model, writes them to the arm and then
 * reloads the mover from them. Failures are raised through CheckCall and its relatives inside a
 * guarded block, so the steps after a failed one do not run. The check and the exchange of the
 * holder share the model lock, so a reading never meets a half-replaced holder.
 */
#include "arm/mover/references/orx_references.h"
#include "arm/wire_bytes.h"

#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/operator/ui_services.h"
#include "foundation/translation/trans_engine.h"
#include "platform/folders.h"
#include "platform/io/contained_path.h"
#include "platform/win32_error.h"
#include "references/files/reference_factory.h"
#include "references/files/reference_folders.h"

namespace {

constexpr uint32_t kSpecsUpdatedTextId = 10086;

// Gives a view, not a copy: the vector must stay alive and unresized while the span is in use.
std::span<const std::byte> AsBytes(const std::vector<uint8_t>& bytes)
{
    return std::as_bytes(std::span(bytes));
}

// The 96-byte solver outputs hold three axes, then the origin, as a geometry frame.
sGeoFrame ToGeoFrame(const std::array<double, 12>& v)
{
    // For i = 1 the axis is taken from v[3], v[4] and v[5]; the origin fills the last three
    // places, 9 to 11. FromGeoFrame must keep the same order.
    sGeoFrame frame;
    for (std::size_t i = 0; i < 3; ++i) frame.axes[i] = {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
    frame.origin = {v[9], v[10], v[11]};
    return frame;
}

void FromGeoFrame(const sGeoFrame& frame, std::array<double, 12>& v)
{
    // The origin is treated as a fourth point, so i = 3 writes v[9] to v[11].
    const sGeoPoint* points[4] = {&frame.axes[0], &frame.axes[1], &frame.axes[2], &frame.origin};
    for (std::size_t i = 0; i < 4; ++i) {
        v[3 * i] = points[i]->x;
        v[3 * i + 1] = points[i]->y;
        v[3 * i + 2] = points[i]->z;
    }
}

// Raises "<call> -> 0x%lx (%s)" with the code as the result, unless it is 0.
void CheckCall(ResultCode& result, ResultCode code, const char* format)
{
    // Callers count on this not returning for a nonzero code: DeleteReference, for one, uses the
    // pointer from GetReferenceAt straight after it.
    if (code != 0) RaiseErrorCode(result, code, format, code, ::GetErrorText(code));
}

// Whether the specs hold the reference holder assembly: looked up in the list, so
// specs without references (the usual case) log no failed selection.
bool HasReferenceAssembly(const kinematics::cKinetra& model)
{
    uint32_t count = 0;
    // An unreadable count is treated like specs without the assembly.
    if (model.GetNumberOfAssemblies(count) != 0) return false;
    for (uint32_t index = 0; index < count; ++index) {
        kinematics::sAssemblyProperties properties;
        // An entry whose properties can't be read is passed over and the search goes on. Kind and
        // id must both match.
        if (model.GetAssemblyProperties(index, properties) == 0 &&
            properties.kind == kReferenceAssemblyKind && properties.id == kReferenceAssemblyId)
            return true;
    }
    return false;
}

}  // namespace

void cMoverReferenceDisplay::ShowPictureText(const std::filesystem::path& picture, const std::string& text,
                                             uint32_t durationMs, uint32_t colour)
{
    // Without an on-screen display the notice is dropped silently, since a missing service must
    // not disturb the check.
    if (m_context.pOSD != nullptr) m_context.pOSD->SetPictureText(picture.string(), text, durationMs, colour);
}

void cMoverReferenceDisplay::ShowText(const std::string& text, uint32_t colour)
{
    if (m_context.pOSD != nullptr) m_context.pOSD->SetText(text, colour);
}

void cMoverReferenceDisplay::ShowMessageBox(const std::string& text, const std::string& caption,
                                            uint32_t flags)
{
    if (m_context.pMessageBox != nullptr) m_context.pMessageBox->Show(text, caption, flags);
}

// m_Host receives the address of m_Display, so m_Display must stay declared before it in the
// class. The display options are taken from the context once, here; changing the context later
// does not change the options passed.
cOrxReferences::cOrxReferences(IOrxReferenceArm& arm, const sMoverContext& context,
                               ReferenceProcessLauncher launch)
    : m_arm(arm),
      m_context(context),
      m_Display(context),
      m_Host(context.clock, context.settings, arm, &m_Display,
             sReferenceDisplayOptions{.bOSDEnabled = context.bOSD_Enabled,
                                      .dwWarningColour = context.dwOSD_WarningColor},
             std::move(launch))
{
}

std::shared_ptr<cReferenceHolder> cOrxReferences::HolderOrRaise(ResultCode& result)
{
    // The caller gets a share of the holder and should keep it as long as it uses pointers into
    // it.
    std::shared_ptr<cReferenceHolder> holder = m_arm.ReferenceHolder();
    if (holder == nullptr)
        RaiseErrorCode(result, ORX_ERROR_NOT_INITIALIZED, "The arm's specs hold no reference holder");
    return holder;
}

void cOrxReferences::RewriteUserSpecs(ResultCode& result, bool addAssembly, const SpecsChange& change)
{
    COrxMotherboard& motherboard = m_arm.Motherboard();
    std::vector<uint8_t> block;
    motherboard.ReadMemoryBlock(MEMORY_BLOCK_USER_SPECS, block);  // a failed read fails the load below
    // The edit happens in a model of its own, so the mover's model goes on solving with the old
    // specs until the new ones are written.
    kinematics::cKinetra model(m_context.clock);
    CheckCall(result, model.InitUsingSpecsBlob(AsBytes(block)), "pKinetra->InitUsingSpecsBlob -> 0x%lx (%s)");
    if (const ResultCode code = model.SelectAssemblyUsingIDs(kReferenceAssemblyKind, kReferenceAssemblyId);
        code != 0) {
        // Without addAssembly this raises, because deleting or modifying makes no sense in specs
        // that have no references. AddAssembly is therefore reached only when adding.
        if (!addAssembly) CheckCall(result, code, "pKinetra->SelectAssemblyUsingIDs -> 0x%lx (%s)");
        CheckCall(result, model.AddAssembly(kReferenceAssemblyKind, kReferenceAssemblyId),
                  "pKinetra->AddAssembly -> 0x%lx (%s)");
        CheckCall(result, model.SetAssemblyName(kReferenceAssemblyName),
                  "pKinetra->SetAssemblyName -> 0x%lx (%s)");
    }
    // Runs with the assembly selected or newly added. If the change raises, nothing has been
    // written to the arm yet.
    change(model, result);
    std::vector<std::byte> specs;
    CheckCall(result, model.GetSpecsBlob(specs), "pKinetra->GetSpecsBlob -> 0x%lX (%s)");
    if (addAssembly) LogTrace("Updating user specs...");
    // The arm's memory is written before the mover's copy changes: when the write fails, the mover
    // keeps its holder and specs, which still match each other.
    if (!motherboard.WriteMemoryBlock(AsUint8(specs), MEMORY_BLOCK_USER_SPECS)) {
        const uint32_t code = motherboard.GetLastErrorCode();
        RaiseErrorCode(result, code, "m_pMotherboard->WriteMemoryBlock -> 0x%lX (%s)", code,
                       ::GetErrorText(code));
    }
    {
        // The holder goes and comes back with the specs, under the model lock.
        std::lock_guard lock(m_arm.ModelLock());
        m_arm.ReplaceReferenceHolder(nullptr);
        // Moving empties specs, so this must come after the write above. The reload must follow
        // it, because it reads the mover's user specs.
        m_arm.UserSpecs() = std::move(specs);
        CheckCall(result, m_arm.ReloadUserSpecs(), "Kinetra_InitUsingGivenSpecs -> 0x%lx (%s)");
    }
    LogInfo("%s", GlobalTransEngine().GetString(kSpecsUpdatedTextId));
}

ResultCode cOrxReferences::AddReference(const sReferenceRequest& request)
{
    // RaiseError takes no code, so result still holds ORX_ERROR_UNKNOWN for the failures raised
    // that way below.
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::AddReference", result, [&]() -> ResultCode {
        // A file named by a client is opened only from the References folder.
        const std::string named = ReferenceRequestPath(request);
        const sDirectorySettings directories = m_context.settings.Copy(&CKeltSettings::m_Directories);
        const std::filesystem::path folder = ReferencesFolder(directories);
        std::filesystem::path resolved;
        if (!platform::ResolveFileInFolder(folder, platform::ToNativePath(named), resolved))
            RaiseErrorCode(
                result, ORX_ERROR_ACCESS_DENIED,
                "Reference file '%s' refused: only files of the References folder '%s' are read (%lu)", named,
                folder.string(), platform::GetLastError());
        // From here on the resolved path is used and not the client's text, so the file opened is
        // the one that was checked against the folder.
        const std::string path = platform::FromNativePath(resolved);
        std::unique_ptr<cReference> reference = CreateReferenceFromFile(path);
        // CreateReferenceFromFile may give null; the order of the two tests keeps Init from being
        // called on it.
        if (reference == nullptr || reference->Init(std::string_view(path)) != 0)
            RaiseError("Invalid Reference File");
        // An added reference takes part in the check.
        reference->m_bEnabled = 1;
        if (reference->m_nStorage == REFERENCE_STORAGE_TEMPORARY) {
            // A temporary reference needs a holder that already exists and fails with
            // ORX_ERROR_NOT_INITIALIZED otherwise. The other branch needs none, as it adds the
            // missing assembly to the specs.
            CheckCall(result, HolderOrRaise(result)->AddRefToTempStorage(std::move(reference)),
                      "m_pReferenceHolder->AddRefToTempStorage -> 0x%lx (%s)");
        } else {
            // This holder serves only to turn the reference into the text that
            // AddReferenceComponents takes. The arm's own holder gets the reference when the specs
            // are reloaded.
            cReferenceHolder added(TempRefsFilePath(directories));
            if (added.AddRef(std::move(reference)) != 0) RaiseError("Reference File Already exists");
            std::string text;
            CheckCall(result, added.ExportVarsBlock(&text), "pRefH->ExportVarsBlock -> 0x%lx (%s)");
            RewriteUserSpecs(result, true, [&](kinematics::cKinetra& model, ResultCode& code) {
                CheckCall(code, model.AddReferenceComponents(text),
                          "pKinetra->AddReferenceComponents -> 0x%lx (%s)");
            });
        }
        // Reached after either branch, but only on success, since a raised failure leaves the
        // block earlier.
        m_arm.ResetCurrentProbe();
        return 0;
    });
}

ResultCode cOrxReferences::DeleteReference(const sReferenceRequest& request)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::DeleteReference", result, [&]() -> ResultCode {
        // The local share matters: reference below is a bare pointer obtained from this holder,
        // and RewriteUserSpecs replaces the mover's holder while this method is still running.
        const std::shared_ptr<cReferenceHolder> holder = HolderOrRaise(result);
        const uint64_t id = request.qwReferenceId;
        cReference* reference = nullptr;
        CheckCall(result, holder->GetReferenceAt(id, &reference),
                  "m_pReferenceHolder->GetReferenceAt -> 0x%lx (%s)");
        // Temporary references are not in the specs, so the arm's memory is left alone.
        if (reference->m_nStorage == REFERENCE_STORAGE_TEMPORARY) {
            CheckCall(result, holder->DeleteRefFromTempStorage(*reference),
                      "m_pReferenceHolder->DeleteRefFromTempStorage -> 0x%lx (%s)");
            return 0;
        }
        // The holder is built anew from the specs written: until they are, it keeps
        // the reference, as the arm does.
        RewriteUserSpecs(result, false, [&](kinematics::cKinetra& model, ResultCode& code) {
            CheckCall(code, model.DeleteReferenceComponent(id),
                      "pKinetra->DeleteReferenceComponent -> 0x%lx (%s)");
            LogInfo("%s", GlobalTransEngine().GetString(kSpecsUpdatedTextId));
        });
        return 0;
    });
}

ResultCode cOrxReferences::ModifyReference(const sReferenceRequest& request)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::ModifyReference", result, [&]() -> ResultCode {
        const std::shared_ptr<cReferenceHolder> holder = HolderOrRaise(result);
        // Only the two check choices are told apart here. Any other operation value falls through
        // to the change of name and macros further down.
        if (request.nOperation == REFERENCE_OPERATION_CHECK_ALL) {
            holder->CheckAll();
            return 0;
        }
        if (request.nOperation == REFERENCE_OPERATION_CHECK_ONE) {
            // For this operation the id field carries the position of the reference, not its id.
            holder->CheckOnly(request.qwReferenceId);
            return 0;
        }
        const uint64_t id = request.qwReferenceId;
        cReference* reference = nullptr;
        CheckCall(result, holder->GetReferenceAt(id, &reference),
                  "m_pReferenceHolder->GetReferenceAt -> 0x%lx (%s)");
        if (reference->m_nStorage == REFERENCE_STORAGE_TEMPORARY) {
            CheckCall(result, holder->ModRefInTempStorage(*reference, request),
                      "m_pReferenceHolder->ModRefInTempStorage -> 0x%lx (%s)");
            return 0;
        }
        // The changed texts go to a copy: the held reference changes with the
        // specs, once they are written.
        std::string text;
        // The copy is made by a round trip: export the held reference as text, make an empty one
        // of the same kind, fill it from the text, apply the request and export again. If any step
        // raises, the held reference and the specs are unchanged.
        CheckCall(result, reference->ExportVarsBlock(text, ""), "pRef->ExportVarsBlock -> 0x%lx (%s)");
        std::unique_ptr<cReference> changed = MakeReferenceOfKind(reference->m_nKind);
        KELT_RAISE_UNLESS(changed != nullptr);
        CheckCall(result, changed->InitFromText(text, 1), "pRef->InitFromText -> 0x%lx (%s)");
        CheckCall(result, ApplyModifiedTexts(request, *changed), "ApplyModifiedTexts -> 0x%lx (%s)");
        std::string changedText;
        CheckCall(result, changed->ExportVarsBlock(changedText, ""), "pRef->ExportVarsBlock -> 0x%lx (%s)");
        RewriteUserSpecs(result, false, [&](kinematics::cKinetra& model, ResultCode& code) {
            // The update works on the selected component, so the selection has to come first.
            CheckCall(code, model.SelectReferenceUsingID(id),
                      "pKinetra->SelectReferenceUsingID -> 0x%lx (%s)");
            CheckCall(code, model.UpdateSelectedReferenceComponent(changedText),
                      "pKinetra->GetSpecsBlob -> 0x%lX (%s)");
        });
        return 0;
    });
}

ResultCode cOrxReferences::SetLeap(const sReferenceRequest& request)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("COrx::SetLeap", result, [&]() -> ResultCode {
        // The holder's code is returned as it is, without being raised; only a missing holder
        // raises here.
        return HolderOrRaise(result)->SelectLeap(ReferenceRequestLeapPosition(request));
    });
}

void cOrxReferences::ApplyReferenceTransform(std::array<double, 12>& armFrame,
                                             std::array<double, 12>& probeFrame)
{
    // Held for the whole check, so RewriteUserSpecs can't exchange the holder halfway through a
    // reading. The mutex must be recursive, because the mover's ReferenceHolder() locks it again
    // on this thread.
    std::lock_guard lock(m_arm.ModelLock());
    const std::shared_ptr<cReferenceHolder> holder = m_arm.ReferenceHolder();
    if (holder == nullptr || m_arm.EncodersOverLimit()) return;
    sGeoFrame probe = ToGeoFrame(probeFrame);
    sGeoFrame arm = ToGeoFrame(armFrame);
    // CheckReferences takes the probe's frame before the arm's, the reverse of this method's
    // parameters. Both have the same type, so swapping them would still compile.
    holder->CheckReferences(m_Host, probe, arm);
    FromGeoFrame(probe, probeFrame);
    FromGeoFrame(arm, armFrame);
}

std::unique_ptr<cReferenceHolder> BuildReferenceHolder(kinematics::cKinetra& model,
                                                       const CKeltSettings& settings)
{
    // The look through the list comes first, so that the selection is attempted only when the
    // assembly is there.
    if (!HasReferenceAssembly(model)) return nullptr;
    if (model.SelectAssemblyUsingIDs(kReferenceAssemblyKind, kReferenceAssemblyId) != 0) return nullptr;
    std::string text;
    // The text is that of the assembly selected above. A failure is logged and gives no holder,
    // which callers can't tell from specs without references.
    if (const ResultCode code = model.GetReferenceHolderText(text); code != 0) {
        LogError("pKinetra->GetReferenceHolderText -> 0x%lx (%s)", code, ::GetErrorText(code));
        return nullptr;
    }
    auto holder =
        std::make_unique<cReferenceHolder>(TempRefsFilePath(settings.Copy(&CKeltSettings::m_Directories)));
    // The references of the specs are loaded before those of the temporary file, and this order of
    // calls puts the temporary ones last.
    holder->Init(text.data(), text.size());
    holder->LoadTempStorage();
    return holder;
}

bool ReadReferenceRequest(std::span<const std::byte> bytes, sReferenceRequest& request)
{
    // The size must match exactly; shorter and longer requests are both refused and leave request
    // untouched. Copying the bytes avoids any demand on their alignment.
    if (bytes.size() != sizeof(request)) return false;
    std::memcpy(&request, bytes.data(), sizeof(request));
    return true;
}
