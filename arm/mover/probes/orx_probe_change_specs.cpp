// CreateProbeInSpecs: adds a probe that the arm's specs do not hold yet, from the
// probe's own memory (arm memory block 3) or, for a probe without memory (ID 2),
// from a template file the operator picks. An external scanner probe (type 11)
// gets a name from the operator and, when the operator agrees, is written into the
// arm's specs at once; any other probe's specs replace the mover's copy of the
// arm's specs.
#include <cstring>

#include "arm/motherboard/memory_block.h"
#include "arm/motherboard/motherboard.h"
#include "arm/mover/probes/orx_probe_change.h"
#include "arm/mover/probes/probe_change_texts.h"
#include "arm/mover/probes/specs_modes.h"
#include "foundation/error_raising.h"
#include "movers/probes/probe_templates.h"
#include "vendorlibs/kinematics/kinetra.h"

using namespace probechange;

namespace {

constexpr uint8_t kProbeSpecsBlock = 3;
// StoreNewProbeInArm picks between this block and the user block: factory mode writes the backup
// specs, user mode the user specs.
constexpr uint8_t kBackupSpecsBlock = 1;
constexpr uint8_t kUserSpecsBlock = 2;
constexpr uint32_t kInputBoxFlags = 0x10000;
constexpr int kInputBoxCancel = 2;

// The format must take the code first and its text second, as in "0x%lx (%s)", because both are
// passed on in that order.
void Check(ResultCode code, const char* format)
{
    if (code != 0) RaiseError(format, code, ::GetErrorText(code));
}

}  // namespace

bool cOrxProbeChange::CreateProbeInSpecs(uint64_t id)
{
    // Clears the type and blob of an earlier creation, because the later stages, which may run
    // cycles from now, read them from m_NewProbe.
    m_NewProbe = {};
    m_NewProbe.qwId = id;
    return ContinueCreation(RunCreationStage([&] {
        LogInfo("%s...", kMethodCreateProbeInSpecs);
        return ChooseSource(id);
    }));
}

// Turns the outcome of a stage into the probe change's next step. Created goes on with the new
// specs, Waiting returns true until the operator has answered, and the other two raise an error.
bool cOrxProbeChange::ContinueCreation(eCreation creation)
{
    switch (creation) {
        case eCreation::Created:
            return ContinueWithSpecs(false);
        case eCreation::Waiting:
            return true;
        case eCreation::Refused:
            // There is no break here: the code counts on RaiseFinal not returning, or a refusal
            // would run on into the failed case.
            RaiseFinal(Text(kTextProbeNotAdded));
        case eCreation::Failed:
            break;
    }
    RaiseError("%s", Text(kTextProbeNotAdded));
}

cOrxProbeChange::eCreation cOrxProbeChange::ChooseSource(uint64_t id)
{
    if (id == kProbeWithoutMemory) {
        PostNotice(Text(kTextTemplateNeeded), kBoxWarning);
        // The text is shared between m_pAwaitText and the prompt, so it stays alive whichever of
        // the two lets go of it first.
        auto chosen = std::make_shared<sPromptText>();
        m_pAwaitText = chosen;
        const sMoverContext* context = &m_context;
        Await(eAwait::TemplateChoice, [context, chosen] {
            std::string path;
            const ResultCode result = GetProbeTemplateFilePath(*context, path, nullptr);
            chosen->text = path;
            // The result code becomes the prompt's answer, while the path travels beside it in the
            // shared text.
            return static_cast<int>(result);
        });
        return eCreation::Waiting;
    }
    std::vector<uint8_t> memory;
    COrxMotherboard& motherboard = m_arm.Motherboard();
    if (!motherboard.ReadMemoryBlock(kProbeSpecsBlock, memory)) {
        const uint32_t code = motherboard.GetLastErrorCode();
        RaiseError("%s (0x%lx, %s)", Text(kTextProbeMemoryUnreadable), code, ::GetErrorText(code));
    }
    // The empty template path tells CreateFromSource to take the specs from the memory just read.
    return CreateFromSource(memory, {});
}

cOrxProbeChange::eCreation cOrxProbeChange::CreateFromSource(const std::vector<uint8_t>& memory,
                                                             const std::string& templatePath)
{
    kinematics::cKinetra& model = Model();
    const uint64_t id = m_NewProbe.qwId;
    const ResultCode selected = model.SelectProbeUsingID(id);
    // Not found is the expected answer for a new probe; any other failure stops here. If the probe
    // is there already, its component and name are kept and just its vars block is replaced.
    if (selected != 0 && selected != ORX_ERROR_NOT_FOUND)
        Check(selected, "m_pKinetra->SelectProbeUsingID -> 0x%lx (%s)");
    if (selected == ORX_ERROR_NOT_FOUND) {
        Check(model.AddProbeComponent(id), "Unable to add a probe component to specs (0x%lx, %s)");
        Check(model.SetComponentName(Text(kTextNewProbeComponent)),
              "m_pKinetra->SetComponentName -> 0x%lx (%s)");
    }
    const ResultCode loaded = templatePath.empty()
                                  ? model.UpdateProbeComponentVarsBlock(std::as_bytes(std::span(memory)))
                                  : model.UpdateProbeComponentVarsBlockUsingFile(templatePath);
    if (loaded != 0)
        RaiseError("%s (0x%lx, %s)", Text(kTextProbeSpecsRefused), loaded, ::GetErrorText(loaded));
    kinematics::sProbeData data;
    Check(model.GetProbeData(-1, data), "m_pKinetra->GetProbeData -> 0x%lx (%s)");
    // The type can be read once the vars block is loaded. It is kept in m_NewProbe for the later
    // stages and copied to the mounted probe.
    m_NewProbe.nType = SensorTypeToProbeType(data.ProbeCommonData.Type);
    m_arm.CurrentProbe().nProbeType = m_NewProbe.nType;
    kinematics::SpecsComponent properties;
    Check(model.GetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties),
          "pKinetra->GetComponentProperties -> 0x%lx (%s)");
    // Not qualified yet; an external scanner probe needs no qualification.
    properties.fCalculationResult = m_NewProbe.nType == PROBE_TYPE_EXTERNAL_SCANNER ? 0.0f : -1.0f;
    Check(model.SetComponentProperties(kinematics::KIND_PROBE, -1, -1, properties),
          "pKinetra->SetComponentProperties -> 0x%lx (%s)");
    if (m_NewProbe.nType != PROBE_TYPE_EXTERNAL_SCANNER) return FinishProbeInSpecs({});

    auto entered = std::make_shared<sPromptText>();
    m_pAwaitText = entered;
    ui::IInputBox* box = m_context.pInputBox;
    const std::string prompt = Text(kTextProbeNamePrompt);
    Await(eAwait::ProbeName, [box, prompt, entered] {
        std::string name;
        // An OK with an empty name asks again; the loop ends with a name, or with a cancel, which
        // is also the answer when there is no input box.
        while (name.empty())
            if (box == nullptr || box->DoModal(kCaption, prompt, name, kInputBoxFlags) != kAnswerOk)
                return kInputBoxCancel;
        entered->text = name;
        return kAnswerOk;
    });
    return eCreation::Waiting;
}

cOrxProbeChange::eCreation cOrxProbeChange::FinishProbeInSpecs(const std::string& name)
{
    kinematics::cKinetra& model = Model();
    // For an external scanner probe this runs after the operator's answer, when the model may have
    // another probe selected, so the probe is selected again.
    Check(model.SelectProbeUsingID(m_NewProbe.qwId), "m_pKinetra->SelectProbeUsingID -> 0x%lx (%s)");
    const bool external = m_NewProbe.nType == PROBE_TYPE_EXTERNAL_SCANNER;
    if (external) Check(model.SetComponentName(name), "m_pKinetra->SetComponentName -> 0x%lx (%s)");
    Check(model.InitProbeModel(), "m_pKinetra->InitProbeModel -> 0x%lx (%s)");
    std::vector<std::byte> blob;
    // The blob is taken after the name is set and the probe model is initialised, so that it holds
    // both.
    Check(model.GetSpecsBlob(blob), "m_pKinetra->GetSpecsBlob -> 0x%lx (%s)");
    if (!external) {
        const uint32_t mode = m_arm.SpecsMode();
        // Checked first because ReplaceSpecsCopy would put the blob of any other mode into the
        // factory copy.
        if (mode != kSpecsModeFactory && mode != kSpecsModeUser) RaiseError("Wrong specs mode");
        m_arm.ReplaceSpecsCopy(mode, blob);
        return eCreation::Created;
    }
    // Kept until the operator has answered; StoreNewProbeInArm writes this same blob.
    m_NewProbe.blob = std::move(blob);
    Await(eAwait::StoreInArm, Question(Text(kTextStoreInArm), kBoxQuestionNotTopmost));
    return eCreation::Waiting;
}

cOrxProbeChange::eCreation cOrxProbeChange::StoreNewProbeInArm(bool yes)
{
    // A No refuses the probe as a whole: ContinueCreation turns it into the final error that the
    // probe was not added.
    if (!yes) return eCreation::Refused;
    const uint32_t mode = m_arm.SpecsMode();
    uint8_t block = 0;
    if (mode == kSpecsModeFactory) {
        LogInfo("Updating backup specs...");
        block = kBackupSpecsBlock;
    } else if (mode == kSpecsModeUser) {
        LogInfo("Updating user specs...");
        block = kUserSpecsBlock;
    } else {
        RaiseError("Impossible to continue. Service is not using specs coming from arm.");
    }
    std::vector<uint8_t> bytes(m_NewProbe.blob.size());
    // The motherboard takes uint8_t, so the bytes are copied over. An empty vector may have a null
    // data pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(bytes.data(), m_NewProbe.blob.data(), bytes.size());
    COrxMotherboard& motherboard = m_arm.Motherboard();
    if (!motherboard.WriteMemoryBlock(bytes, block))
        RaiseError("m_pMotherboard->WriteMemoryBlock -> 0x%lX", motherboard.GetLastErrorCode());
    return eCreation::Created;
}
