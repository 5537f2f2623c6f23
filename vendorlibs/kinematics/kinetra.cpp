// The kinematic model object: specs loading and saving, the arm component, the
// sub-models and the shared helpers.

#include "vendorlibs/kinematics/kinetra.h"

#include <cmath>
#include <limits>

#include "platform/format.h"
#include "vendorlibs/kinematics/kinetra_detail.h"
#include "vendorlibs/kinematics/log_sink.h"
#include "vendorlibs/kinematics/model/files.h"
#include "vendorlibs/kinematics/model/geometry_vars.h"
#include "vendorlibs/kinematics/model/reference_text.h"
#include "vendorlibs/kinematics/model/specs_blob.h"

namespace kinematics {

cKinetra::cKinetra(platform::Clock& clock) : m_clock(clock) {}

cKinetra::~cKinetra() = default;

// Stores and logs the text, then hands the code back so that a caller can fail in one return
// statement. The log call reads m_lastError because text has already been moved from, and passes
// it as an argument so that a percent sign in a path or parser message is not read as a format.
ResultCode cKinetra::FailWith(ResultCode code, std::string text)
{
    m_lastError = std::move(text);
    detail::LogLibraryError("%s", m_lastError);
    return code;
}

// Drops the text of an earlier failure, so that it cannot be mistaken for the outcome of this
// call.
ResultCode cKinetra::Succeed()
{
    m_lastError.clear();
    return kOk;
}

// Returns to the state without specs. Selections and models go together with the specs they came
// from, so no solver model of the previous arm outlives them. The standard deviation control is
// not touched and carries over to the next specs.
void cKinetra::Unload()
{
    m_specs.reset();
    m_selectedAssembly = -1;
    m_selectedProbe.reset();
    m_selectedReference.reset();
    m_volumeExtender = 0;
    m_armModel.reset();
    m_probeModel.reset();
    m_conditionLimits.reset();
}

// The last step of the blob and folder loads. The old specs are dropped before the first check, so
// a refusal leaves the model empty rather than on its previous arm. Parameter blocks are only
// parsed here; whether the arm's values form a usable geometry is decided in InitSubModels.
ResultCode cKinetra::LoadSpecs(Specs specs)
{
    Unload();
    // Every parameter block must read back, and IDs must be unique where they name a probe.
    std::vector<uint64_t> probeIDs;
    const auto check = [&](const Component& component) -> ResultCode {
        std::string error;
        if (component.properties.Type == COMPONENT_REFERENCE) {
            // A reference carries its own text format instead of a parameter block. It must split
            // into exactly one block with the component's own ID: component 12 is refused if its
            // text holds block 13, or blocks 12 and 13.
            std::vector<ReferenceBlock> blocks;
            if (SplitReferenceHolderText(component.vars, blocks, error) != kOk || blocks.size() != 1 ||
                blocks.front().id != component.properties.qwComponentID)
                return Fail(kInvalidSpecs, "specs refused: reference %llu is not one reference block (%s)",
                            detail::IdOf(component.properties), error);
            return kOk;
        }
        VarsBlock vars;
        if (VarsBlock::Parse(component.vars, vars, error) != kOk)
            return Fail(kInvalidSpecs, "specs refused: component %llu of type %lu: %s",
                        detail::IdOf(component.properties), component.properties.Type, error);
        return kOk;
    };
    for (Assembly& assembly : specs.assemblies)
        for (Component& component : assembly.components) detail::TerminateTexts(component.properties);
    for (Component& component : specs.components) {
        detail::TerminateTexts(component.properties);
        if (const ResultCode result = check(component); result != kOk) return result;
        // Other component types skip the duplicate test, and so do components inside assemblies.
        // Probe IDs 5, 7, 5 are refused at the third entry.
        if (component.properties.Type != COMPONENT_PROBE) continue;
        const uint64_t id = component.properties.qwComponentID;
        if (std::find(probeIDs.begin(), probeIDs.end(), id) != probeIDs.end())
            return Fail(kInvalidSpecs, "specs refused: probe ID %llu occurs twice", id);
        probeIDs.push_back(id);
    }
    for (const Assembly& assembly : specs.assemblies)
        for (const Component& component : assembly.components)
            if (const ResultCode result = check(component); result != kOk) return result;
    // Taken over only after the checks above, so later code may parse these blocks again without
    // testing the result.
    m_specs = std::move(specs);
    return Succeed();
}

ResultCode cKinetra::InitUsingSpecsBlobFile(std::string_view path)
{
    // Needed here as well: an unreadable file returns before InitUsingSpecsBlob is reached, and
    // must also leave no specs loaded.
    Unload();
    std::string content;
    std::string error;
    if (const ResultCode result = detail::ReadWholeFile(path, kMaxSpecsBlobSize, content, error);
        result != kOk)
        return FailWith(result, error);
    return InitUsingSpecsBlob(std::as_bytes(std::span<const char>(content)));
}

ResultCode cKinetra::InitUsingSpecsBlob(std::span<const std::byte> blob)
{
    Unload();
    Specs specs;
    std::string error;
    if (const ResultCode result = ReadSpecsBlob(blob, specs, error); result != kOk)
        return FailWith(result, error);
    return LoadSpecs(std::move(specs));
}

// Starts a set of specs to be filled by hand. They count as loaded at once, so the setters and
// AddArmComponent work, but InitSubModels answers kNotFound until an arm has been added.
ResultCode cKinetra::CreateSpecsBlob()
{
    Unload();
    m_specs = Specs{};
    return Succeed();
}

ResultCode cKinetra::SetSerialNumber(uint32_t serialNumber)
{
    if (!Loaded()) return Fail(kNotInitialized, "SetSerialNumber: no specs are loaded");
    m_specs->summary.SerialNumber = serialNumber;
    return Succeed();
}

// InitSubModels passes this value to the arm model it builds, so set it before that call.
ResultCode cKinetra::SetArmType(uint32_t armType)
{
    if (!Loaded()) return Fail(kNotInitialized, "SetArmType: no specs are loaded");
    m_specs->summary.ArmType = armType;
    return Succeed();
}

ResultCode cKinetra::AddArmComponent(uint64_t componentID)
{
    if (!Loaded()) return Fail(kNotInitialized, "AddArmComponent: no specs are loaded");
    if (ArmComponent()) return Fail(kAlreadyExists, "AddArmComponent: the specs already hold an arm");
    // The arm goes to the front, which shifts the other components: pointers into the list do not
    // survive this call. The new arm has no parameters until UpdateArmComponentVarsBlock supplies
    // them.
    m_specs->components.insert(m_specs->components.begin(),
                               NewComponent(COMPONENT_ARM, componentID, ENGINE_DEV));
    return Succeed();
}

ResultCode cKinetra::UpdateArmComponentVarsBlock(std::string_view text)
{
    if (!Loaded()) return Fail(kNotInitialized, "UpdateArmComponentVarsBlock: no specs are loaded");
    Component* arm = ArmComponent();
    if (!arm) return Fail(kNotFound, "UpdateArmComponentVarsBlock: the specs hold no arm");
    VarsBlock vars;
    // Built only to prove that the text describes a usable arm, then thrown away.
    ArmGeometry geometry;
    std::string error;
    if (const ResultCode result = VarsBlock::Parse(text, vars, error); result != kOk)
        return FailWith(result, "arm specs: " + error);
    if (const ResultCode result = ArmGeometryFromVars(vars, geometry, error); result != kOk)
        return FailWith(result, error);
    // Stored after both checks, so a refused text leaves the arm as it was. The arm model already
    // in use is not rebuilt; the new values reach it with the next InitSubModels.
    arm->vars = vars.ToText();
    Touch(*arm);
    return Succeed();
}

ResultCode cKinetra::UpdateArmComponentVarsBlockUsingFilesPath(std::string_view folder)
{
    std::string text;
    std::string error;
    if (const ResultCode result =
            detail::ReadWholeFile(std::string(folder) + "/arm.txt", kMaxVarsBlockBytes, text, error);
        result != kOk)
        return FailWith(result, error);
    return UpdateArmComponentVarsBlock(text);
}

// Makes complete specs out of a folder of text files: one arm, one probe and one assembly. They
// then pass through LoadSpecs and InitSubModels like specs from a blob, so on success the model is
// ready to solve without further selection calls.
ResultCode cKinetra::InitArmModelUsingFilesPath(std::string_view folder)
{
    Unload();
    const std::string base(folder);
    std::string armText;
    std::string error;
    if (const ResultCode result =
            detail::ReadWholeFile(base + "/arm.txt", kMaxVarsBlockBytes, armText, error);
        result != kOk)
        return FailWith(result, error);
    VarsBlock armVars;
    ArmGeometry geometry;
    if (const ResultCode result = VarsBlock::Parse(armText, armVars, error); result != kOk)
        return FailWith(kInvalidSpecs, "arm.txt: " + error);
    if (const ResultCode result = ArmGeometryFromVars(armVars, geometry, error); result != kOk)
        return FailWith(result, "arm.txt: " + error);

    VarsBlock probeVars;
    std::string probeText;
    // probe.txt is optional. If it cannot be read, a ball probe of 15 mm diameter with no Z offset
    // takes its place; if it can be read but not parsed, the whole call fails.
    if (detail::ReadWholeFile(base + "/probe.txt", kMaxVarsBlockBytes, probeText, error) == kOk) {
        ProbeGeometry probe;
        if (VarsBlock::Parse(probeText, probeVars, error) != kOk ||
            ProbeGeometryFromVars(probeVars, probe, error) != kOk)
            return FailWith(kInvalidSpecs, "probe.txt: " + error);
    } else {
        probeVars.Set("SensorType", "0");
        probeVars.Set("Description", detail::kFixedProbeName);
        probeVars.Set("Dz", "0");
        probeVars.Set("Diameter", "15");
    }

    VarsReader summaryReader(armVars, "arm.txt");
    Specs specs;
    // Absent summary keys read as 0. A bad value does not stop the reading; the reader remembers
    // it, and the single Ok() test below covers all the keys.
    const auto summaryValue = [&](const char* key) {
        return static_cast<uint32_t>(summaryReader.IntegerOr(key, 0, 0, 0xFFFFFFFF));
    };
    specs.summary.SerialNumber = summaryValue("SerialNumber");
    specs.summary.ArmType = summaryValue("ArmType");
    specs.summary.Volume = summaryValue("Volume");
    specs.summary.PerformanceLevel = summaryValue("PerformanceLevel");
    specs.summary.ArmBrand = summaryValue("ArmBrand");
    specs.summary.ArmVersion = summaryValue("ArmVersion");
    specs.summary.qwArmSecurityID = static_cast<uint64_t>(
        summaryReader.IntegerOr("SecurityID", 0, 0, std::numeric_limits<int64_t>::max()));
    if (!summaryReader.Ok()) return FailWith(kInvalidSpecs, summaryReader.Error());

    Component arm = NewComponent(COMPONENT_ARM, 0, ENGINE_DEV);
    arm.vars = armVars.ToText();
    Component probe = NewComponent(COMPONENT_PROBE, detail::kFixedProbeID, ENGINE_CONTACT_PROBE);
    detail::SetName(probe.properties, detail::kFixedProbeName);
    probe.vars = probeVars.ToText();
    specs.components = {arm, probe};
    Assembly assembly;
    assembly.name = "Default";
    // This profile has no parameters, so overlaying it in EffectiveArmVars leaves the arm's own
    // values in force.
    Component profile = NewComponent(COMPONENT_PROFILE, 0, ENGINE_DEV);
    detail::SetName(profile.properties, "Default");
    assembly.components.push_back(profile);
    specs.assemblies.push_back(assembly);

    if (const ResultCode result = LoadSpecs(std::move(specs)); result != kOk) return result;
    // LoadSpecs clears the selections, so they can only be set after it. They must also precede
    // InitSubModels, which builds a probe model only if a probe is selected.
    m_selectedAssembly = 0;
    m_selectedProbe = detail::kFixedProbeID;
    return InitSubModels();
}

// The const queries report through their code alone and leave the last error text as it was.
ResultCode cKinetra::GetSpecsBlob(std::vector<std::byte>& blob) const
{
    if (!Loaded()) return kNotInitialized;
    blob = WriteSpecsBlob(*m_specs);
    return kOk;
}

ResultCode cKinetra::GetBlobVarsBlock(sArmInformationBlock& block) const
{
    if (!Loaded()) return kNotInitialized;
    block = m_specs->summary;
    // Set from the structure's size here, whatever size the loaded summary carried.
    block.dwSize = sizeof(sArmInformationBlock);
    return kOk;
}

// Gives the parameters the arm works with: its own block, overlaid with the profile of the
// selected assembly if there is one. The stored arm component is not changed, so choosing another
// assembly starts again from the arm's own values.
ResultCode cKinetra::EffectiveArmVars(VarsBlock& vars) const
{
    const Component* arm = ArmComponent();
    if (!arm) return kNotFound;
    std::string error;
    VarsBlock::Parse(arm->vars, vars, error);  // checked when the specs were loaded
    if (const Assembly* assembly = SelectedAssembly()) {
        if (const Component* profile = ProfileOf(*assembly)) {
            VarsBlock profileVars;
            VarsBlock::Parse(profile->vars, profileVars, error);
            vars.Overlay(profileVars);
        }
    }
    return kOk;
}

// Reads the geometry afresh from the specs, without the volume extender's transform that
// InitSubModels adds to the base.
ResultCode cKinetra::BuildArmGeometry(ArmGeometry& geometry) const
{
    if (!Loaded()) return kNotInitialized;
    VarsBlock vars;
    if (EffectiveArmVars(vars) != kOk) return kNotFound;
    std::string error;
    return ArmGeometryFromVars(vars, geometry, error);
}

// The first temperature compensation component decides and later ones are ignored. Having none is
// a success with empty parameters, so callers test the optional and not only the code. The specs
// must be loaded, since m_specs is used unchecked.
ResultCode cKinetra::TempCompOfSpecs(std::optional<TempCompParameters>& parameters, std::string& error) const
{
    parameters.reset();
    for (const Component& component : m_specs->components) {
        if (component.properties.Type != COMPONENT_TEMP_COMP) continue;
        VarsBlock vars;
        TempCompParameters found;
        VarsBlock::Parse(component.vars, vars, error);  // checked when the specs were loaded
        if (const ResultCode result = TempCompParametersFromVars(vars, found, error); result != kOk)
            return result;
        parameters = found;
        return kOk;
    }
    return kOk;
}

// Turns the specs and the current selections into the models that solve. Call it again after
// changing parameters, assembly or volume extender, as those calls only store their values.
// Everything is read into locals first, so an error in the arm, compensation, extender or limits
// leaves the previous arm model and limits in place.
ResultCode cKinetra::InitSubModels()
{
    if (!Loaded()) return Fail(kNotInitialized, "InitSubModels: no specs are loaded");
    VarsBlock vars;
    if (EffectiveArmVars(vars) != kOk) return Fail(kNotFound, "InitSubModels: the specs hold no arm");
    ArmGeometry geometry;
    std::string error;
    if (const ResultCode result = ArmGeometryFromVars(vars, geometry, error); result != kOk)
        return FailWith(result, error);

    std::optional<TempCompParameters> tempComp;
    if (const ResultCode result = TempCompOfSpecs(tempComp, error); result != kOk)
        return FailWith(result, error);

    if (m_volumeExtender != 0) {
        const auto& components = m_specs->components;
        const auto extender = std::find_if(components.begin(), components.end(), [&](const Component& c) {
            return c.properties.Type == COMPONENT_VOLUME_EXTENDER &&
                   c.properties.qwComponentID == m_volumeExtender;
        });
        if (extender == components.end())
            return Fail(kNotFound, "InitSubModels: no volume extender has the ID %llu", m_volumeExtender);
        VarsBlock extenderVars;
        VarsBlock::Parse(extender->vars, extenderVars, error);
        VarsReader reader(extenderVars, "volume extender");
        const Frame transform = FrameFromVars(reader, "Transform");
        if (!reader.Ok()) return FailWith(kInvalidSpecs, reader.Error());
        // The extender's transform goes on the left because it acts in the measuring frame, after
        // the arm's own base. A pure shift of 1000 mm along X turns a base at (0, 0, 500) into
        // (1000, 0, 500), and the poses solved from it move along.
        geometry.base = transform * geometry.base;
    }

    ConditionLimits limits;
    if (const ResultCode result = ConditionLimitsFromVars(vars, limits, error); result != kOk)
        return FailWith(result, error);

    m_armModel = std::make_unique<cArmModel>(std::move(geometry), m_specs->summary.ArmType,
                                             m_specs->summary.Volume, tempComp);
    m_conditionLimits = limits;
    // By now the arm model is already replaced, so a probe failure is reported with the new arm in
    // place.
    if (m_selectedProbe) return InitProbeModel();
    return Succeed();
}

// A threshold must be finite and above 0 to be enabled; NaN is caught by the isfinite test, as it
// would pass the comparison. When disabling, the value is stored unchecked.
ResultCode cKinetra::ControlStandardDeviation(bool enable, double thresholdDeg)
{
    if (enable && (!std::isfinite(thresholdDeg) || thresholdDeg <= 0.0))
        return Fail(kBadArgument, "ControlStandardDeviation: threshold %f is not above 0", thresholdDeg);
    m_standardDeviation.enabled = enable;
    m_standardDeviation.thresholdDeg = thresholdDeg;
    return Succeed();
}

ResultCode cKinetra::GetEncoderResolution(uint32_t board, uint32_t& resolution) const
{
    ArmGeometry geometry;
    if (const ResultCode result = BuildArmGeometry(geometry); result != kOk) return result;
    // Boards count from 0, so a 7-axis arm accepts 0 to 6. The result is in lines or counts per
    // turn, depending on the axis's encoder kind.
    if (board >= geometry.axes.size()) return kIndexOutOfRange;
    resolution = geometry.axes[board].resolution;
    return kOk;
}

ResultCode cKinetra::SelectVolumeExtenderUsingID(uint64_t componentID)
{
    if (!Loaded()) return Fail(kNotInitialized, "SelectVolumeExtenderUsingID: no specs are loaded");
    // ID 0 means no extender and needs no lookup. Another ID must exist now, yet it moves the base
    // only at the next InitSubModels.
    if (componentID != 0) {
        const auto& components = m_specs->components;
        const bool known = std::any_of(components.begin(), components.end(), [&](const Component& c) {
            return c.properties.Type == COMPONENT_VOLUME_EXTENDER &&
                   c.properties.qwComponentID == componentID;
        });
        if (!known)
            return Fail(kNotFound, "SelectVolumeExtenderUsingID: no volume extender has the ID %llu",
                        componentID);
    }
    m_volumeExtender = componentID;
    return Succeed();
}

// Answers with the first camera in the specs. The caller's structure is written only once every
// value has been read without error, so a failure leaves it untouched.
ResultCode cKinetra::GetCameraObject(sCameraObject& camera) const
{
    if (!Loaded()) return kNotInitialized;
    for (const Component& component : m_specs->components) {
        if (component.properties.Type != COMPONENT_CAMERA) continue;
        VarsBlock vars;
        std::string error;
        VarsBlock::Parse(component.vars, vars, error);
        VarsReader reader(vars, "camera specs");
        sCameraObject result;
        result.qwComponentID = component.properties.qwComponentID;
        result.dwImageWidth = static_cast<uint32_t>(reader.Integer("ImageWidth", 1, 100000));
        result.dwImageHeight = static_cast<uint32_t>(reader.Integer("ImageHeight", 1, 100000));
        // Unlike the image size, these values have a fallback: a missing key reads as 0.
        const auto value = [&](const char* key) {
            return static_cast<float>(reader.NumberOr(key, 0.0, -1e6, 1e6));
        };
        result.fFocalLengthX = value("FocalLengthX");
        result.fFocalLengthY = value("FocalLengthY");
        result.fPrincipalPointX = value("PrincipalPointX");
        result.fPrincipalPointY = value("PrincipalPointY");
        result.fK1 = value("K1");
        result.fK2 = value("K2");
        result.fK3 = value("K3");
        result.fP1 = value("P1");
        result.fP2 = value("P2");
        result.fPixelSize = value("PixelSize");
        result.fFrameRate = value("FrameRate");
        if (!reader.Ok()) return kInvalidSpecs;
        result.dwValid = 1;
        camera = result;
        return kOk;
    }
    return kNotFound;
}

Component cKinetra::NewComponent(uint32_t type, uint64_t id, uint32_t engine) const
{
    Component component;
    component.properties.Type = type;
    component.properties.Engine = engine;
    component.properties.qwComponentID = id;
    component.properties.dtCreationDateTime = m_clock.LocalTime();
    // Copied rather than read from the clock again, so a new component shows equal times until
    // Touch moves the second one.
    component.properties.dtUpdateDateTime = component.properties.dtCreationDateTime;
    // NaN keeps a result that was never calculated apart from a genuine 0.
    for (float& result : component.properties.CalculationDetailedResults)
        result = std::numeric_limits<float>::quiet_NaN();
    return component;
}

void cKinetra::Touch(Component& component) const
{
    component.properties.dtUpdateDateTime = m_clock.LocalTime();
}

// Finds the first arm, or gives null when no specs are loaded or they hold none. The pointer leads
// into m_specs and is valid only until the component list changes or the specs are unloaded.
const Component* cKinetra::ArmComponent() const
{
    if (!Loaded()) return nullptr;
    for (const Component& component : m_specs->components)
        if (component.properties.Type == COMPONENT_ARM) return &component;
    return nullptr;
}

Component* cKinetra::ArmComponent()
{
    // Shares the const search; casting the const away is sound because this overload runs only on
    // a non-const model.
    return const_cast<Component*>(std::as_const(*this).ArmComponent());
}

}  // namespace kinematics
