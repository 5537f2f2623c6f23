// The kinematic model object: probes and probe models.

#include <cmath>

#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/kinetra_detail.h"
#include "vendorlibs/kinematics/model/files.h"
#include "vendorlibs/kinematics/model/geometry_vars.h"

namespace kinematics {

namespace {

// Returns a parsed copy, so edits to it reach the component only when ReplaceProbeVars writes them
// back as text.
VarsBlock VarsOf(const Component& component)
{
    VarsBlock vars;
    std::string error;
    VarsBlock::Parse(component.vars, vars, error);  // checked when the specs were loaded or changed
    return vars;
}

// The view shares the caller's bytes and is valid only while they are.
std::string_view TextOf(std::span<const std::byte> bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

// A probe's index is its place among the probes, not among all components: with probe, other,
// probe stored, the indices are 0 and 1. The pointers lead into the specs' component list, so they
// must not be kept across an insertion or removal there. Without specs the list is empty, and the
// lookups built on it find nothing.
std::vector<const Component*> cKinetra::Probes() const
{
    std::vector<const Component*> probes;
    if (!Loaded()) return probes;
    for (const Component& component : m_specs->components)
        if (component.properties.Type == COMPONENT_PROBE) probes.push_back(&component);
    return probes;
}

// A negative index stands for the selected probe; an index past the last probe gives null.
const Component* cKinetra::ProbeAt(int32_t index) const
{
    if (index < 0) return SelectedProbe();
    const std::vector<const Component*> probes = Probes();
    return static_cast<std::size_t>(index) < probes.size() ? probes[static_cast<std::size_t>(index)]
                                                           : nullptr;
}

// Gives -1 when no probe has the ID; if several had it, the first would win.
int32_t cKinetra::IndexOfProbe(uint64_t probeID) const
{
    const std::vector<const Component*> probes = Probes();
    for (std::size_t index = 0; index < probes.size(); ++index)
        if (probes[index]->properties.qwComponentID == probeID) return static_cast<int32_t>(index);
    return -1;
}

// The selection is kept as an ID and looked up again on each call, so it survives changes to the
// component list. Null means that nothing is selected or that the ID is no longer stored.
const Component* cKinetra::SelectedProbe() const
{
    if (!m_selectedProbe) return nullptr;
    const int32_t index = IndexOfProbe(*m_selectedProbe);
    return index < 0 ? nullptr : Probes()[static_cast<std::size_t>(index)];
}

// The cast only removes the const that the shared lookup added; the components themselves are
// modifiable.
Component* cKinetra::SelectedProbe()
{
    return const_cast<Component*>(std::as_const(*this).SelectedProbe());
}

// ID 0 clears the selection. The ID is checked before anything changes, so a failed call keeps
// both the old selection and its model.
ResultCode cKinetra::SelectProbeUsingID(uint64_t probeID)
{
    if (!Loaded()) return Fail(kNotInitialized, "SelectProbeUsingID: no specs are loaded");
    if (probeID != 0 && IndexOfProbe(probeID) < 0)
        return Fail(kNotFound, "SelectProbeUsingID: no probe has the ID %llu", probeID);
    if (probeID == 0)
        m_selectedProbe.reset();
    else
        m_selectedProbe = probeID;
    // The model belongs to the previous selection. It is dropped even if the same ID is selected
    // again, so InitProbeModel has to run before SolveProbeModel works.
    m_probeModel.reset();
    return Succeed();
}

// The index is turned into an ID at once, so the selection stays on the same probe when others go.
// After selecting index 2 and deleting the probe at index 0, GetProbeIndex gives 1.
ResultCode cKinetra::SelectProbeUsingIndex(uint32_t index)
{
    if (!Loaded()) return Fail(kNotInitialized, "SelectProbeUsingIndex: no specs are loaded");
    const std::vector<const Component*> probes = Probes();
    if (index >= probes.size())
        return Fail(kIndexOutOfRange, "SelectProbeUsingIndex: %lu is beyond the %zu probes", index,
                    probes.size());
    const uint64_t probeID = probes[index]->properties.qwComponentID;  // a copy: the record is packed
    m_selectedProbe = probeID;
    m_probeModel.reset();
    return Succeed();
}

// 0 is reported when nothing is selected; AddProbeComponent refuses that ID, so it cannot be
// mistaken for a probe added there.
ResultCode cKinetra::GetSelectedProbeID(uint64_t& probeID) const
{
    if (!Loaded()) return kNotInitialized;
    probeID = m_selectedProbe.value_or(0);
    return kOk;
}

// Having no selection is not an error here: the index is then -1 and the result kOk.
ResultCode cKinetra::GetProbeIndex(int32_t& index) const
{
    if (!Loaded()) return kNotInitialized;
    index = m_selectedProbe ? IndexOfProbe(*m_selectedProbe) : -1;
    return kOk;
}

ResultCode cKinetra::GetNumberOfProbes(uint32_t& count) const
{
    if (!Loaded()) return kNotInitialized;
    count = static_cast<uint32_t>(Probes().size());
    return kOk;
}

// The new model is built aside and installed only once it has accepted the vars, so a failure
// leaves the previous model in place.
ResultCode cKinetra::InitProbeModel()
{
    const Component* probe = SelectedProbe();
    if (!probe) return Fail(kNotInitialized, "InitProbeModel: no probe is selected");
    auto model = std::make_unique<cProbeModel>();
    std::optional<TempCompParameters> tempComp;
    std::string error;
    // Temperature parameters are optional: if they are absent or unreadable, the model keeps the
    // reference temperature it was created with.
    if (TempCompOfSpecs(tempComp, error) == kOk && tempComp)
        model->SetReferenceTemperature(tempComp->referenceTemperature);
    if (const ResultCode result = model->InitUsingVarsBlock(probe->vars); result != kOk)
        return Fail(result, "InitProbeModel: probe %llu: %s", detail::IdOf(probe->properties),
                    model->LastErrorText());
    m_probeModel = std::move(model);
    return Succeed();
}

ResultCode cKinetra::GetProbeCommonData(sProbeCommonData& data) const
{
    const Component* probe = SelectedProbe();
    if (!probe) return kNotInitialized;
    const VarsBlock vars = VarsOf(*probe);
    ProbeGeometry geometry;
    std::string error;
    data = ProbeCommonDataFromVars(vars);
    // ProbeCommonDataFromVars presets bValid to 1 without judging the vars, so the real verdict
    // must be written after it. Invalid vars still give kOk, and callers have to look at bValid.
    data.bValid = ProbeGeometryFromVars(vars, geometry, error) == kOk ? 1 : 0;
    return kOk;
}

ResultCode cKinetra::GetProbeData(int32_t index, sProbeData& data) const
{
    if (!Loaded()) return kNotInitialized;
    const Component* probe = ProbeAt(index);
    // A negative index fails for want of a selection, any other because it is out of range, hence
    // the two codes.
    if (!probe) return index < 0 ? kNotInitialized : kIndexOutOfRange;
    const VarsBlock vars = VarsOf(*probe);
    ProbeGeometry geometry;
    std::string error;
    const bool valid = ProbeGeometryFromVars(vars, geometry, error) == kOk;
    sProbeData result;
    // Looked up by ID rather than copied from the argument, so a request for the selected probe
    // with -1 still reports its real index.
    result.iIndex = IndexOfProbe(probe->properties.qwComponentID);
    result.qwProbeID = probe->properties.qwComponentID;
    platform::WriteAnsiField(detail::NameOf(probe->properties),
                             std::as_writable_bytes(std::span<char>(result.szName)));
    result.fQualification = probe->properties.fCalculationResult;
    result.ProbeCommonData = ProbeCommonDataFromVars(vars);
    result.ProbeCommonData.bValid = valid ? 1 : 0;
    // The dimensions are filled in only from vars that passed the full check. A contact probe with
    // Dx 1, Dy 2, Dz 150 and Diameter 6 gives the tip geometry 1, 2, 150, 6.
    if (valid) {
        const Eigen::Vector3d& offset = geometry.mount.translation;
        result.fXDev = static_cast<float>(offset.x());
        result.fYDev = static_cast<float>(offset.y());
        result.fLength = static_cast<float>(offset.z());
        result.fDiameter = static_cast<float>(geometry.diameter);
        result.fTipGeometry[0] = result.fXDev;
        result.fTipGeometry[1] = result.fYDev;
        result.fTipGeometry[2] = result.fLength;
        result.fTipGeometry[3] = result.fDiameter;
    }
    data = result;
    return kOk;
}

ResultCode cKinetra::GetProbeGeometry(ProbeGeometry& geometry) const
{
    const Component* probe = SelectedProbe();
    if (!probe) return kNotInitialized;
    std::string error;
    return ProbeGeometryFromVars(VarsOf(*probe), geometry, error);
}

ResultCode cKinetra::AddProbeComponent(uint64_t probeID)
{
    if (!Loaded()) return Fail(kNotInitialized, "AddProbeComponent: no specs are loaded");
    if (probeID == 0) return Fail(kBadArgument, "AddProbeComponent: probe ID 0 names no probe");
    if (IndexOfProbe(probeID) >= 0)
        return Fail(kAlreadyExists, "AddProbeComponent: probe %llu exists", probeID);
    // Inserting may move the stored components, so Component pointers taken earlier are not to be
    // used after this. The contact engine is a starting value that ReplaceProbeVars later sets
    // from the sensor type.
    m_specs->components.push_back(NewComponent(COMPONENT_PROBE, probeID, ENGINE_CONTACT_PROBE));
    m_selectedProbe = probeID;
    m_probeModel.reset();
    return Succeed();
}

// The common end of the probe setters. The vars must yield a valid geometry before anything is
// stored, so rejected values leave the component as it was.
ResultCode cKinetra::ReplaceProbeVars(Component& probe, const VarsBlock& vars)
{
    ProbeGeometry geometry;
    std::string error;
    if (const ResultCode result = ProbeGeometryFromVars(vars, geometry, error); result != kOk)
        return Fail(result, "probe %llu: %s", detail::IdOf(probe.properties), error);
    probe.vars = vars.ToText();
    // The engine follows the sensor type, which the new vars may have changed.
    probe.properties.Engine = EngineOfSensorType(geometry.sensorType);
    Touch(probe);
    // A model is rebuilt only if there was one. InitProbeModel reads the selected probe, so the
    // component passed in has to be the selected one.
    if (m_probeModel) return InitProbeModel();
    return Succeed();
}

// The block replaces the stored vars as a whole: keys it lacks are gone afterwards, not kept from
// before.
ResultCode cKinetra::UpdateProbeComponentVarsBlock(std::span<const std::byte> varsBlock)
{
    Component* probe = SelectedProbe();
    if (!probe) return Fail(kNotInitialized, "UpdateProbeComponentVarsBlock: no probe is selected");
    VarsBlock vars;
    std::string error;
    if (const ResultCode result = VarsBlock::Parse(TextOf(varsBlock), vars, error); result != kOk)
        return Fail(result, "UpdateProbeComponentVarsBlock: %s", error);
    return ReplaceProbeVars(*probe, vars);
}

ResultCode cKinetra::UpdateProbeComponentVarsBlockUsingFile(std::string_view path)
{
    std::string text;
    std::string error;
    if (const ResultCode result = detail::ReadWholeFile(path, kMaxVarsBlockBytes, text, error); result != kOk)
        return FailWith(result, error);
    return UpdateProbeComponentVarsBlock(std::as_bytes(std::span<const char>(text)));
}

// Applies the pairs to a parsed copy and stores them in one step, so either all of them take
// effect or none. A non-finite second value also discards the first.
ResultCode cKinetra::SetProbeParameter(std::initializer_list<std::pair<const char*, double>> values)
{
    Component* probe = SelectedProbe();
    if (!probe) return Fail(kNotInitialized, "no probe is selected");
    VarsBlock vars = VarsOf(*probe);
    for (const auto& [key, value] : values) {
        if (!std::isfinite(value)) return Fail(kBadArgument, "'%s' is not a number", key);
        vars.SetNumber(key, value);
    }
    return ReplaceProbeVars(*probe, vars);
}

ResultCode cKinetra::SetProbeDiameter(double diameter)
{
    const Component* probe = SelectedProbe();
    if (!probe) return Fail(kNotInitialized, "SetProbeDiameter: no probe is selected");
    ProbeGeometry geometry;
    std::string error;
    ProbeGeometryFromVars(VarsOf(*probe), geometry, error);
    if (IsScannerSensor(geometry.sensorType))
        return Fail(kBadArgument, "SetProbeDiameter: a scanner has no diameter");
    // A NaN passes this comparison but is refused by the finite check in SetProbeParameter; the
    // upper limit is enforced when the geometry is checked.
    if (diameter < 0.0) return Fail(kBadArgument, "SetProbeDiameter: %f is below 0", diameter);
    // ProbeGeometryFromVars reads the diameter of sensor type 1 from "BDiameter" and that of
    // contact sensors from "Diameter", so the key has to match the type.
    return SetProbeParameter({{geometry.sensorType == 1 ? "BDiameter" : "Diameter", diameter}});
}

// "Dz" is read for every sensor type, so no check of the type is needed here.
ResultCode cKinetra::SetProbeLength(double length)
{
    return SetProbeParameter({{"Dz", length}});
}

ResultCode cKinetra::SetProbeXYDev(double xDev, double yDev)
{
    const Component* probe = SelectedProbe();
    if (!probe) return Fail(kNotInitialized, "SetProbeXYDev: no probe is selected");
    ProbeGeometry geometry;
    std::string error;
    ProbeGeometryFromVars(VarsOf(*probe), geometry, error);
    // For sensor type 1 the geometry takes only "Dz" as its offset, so "Dx" and "Dy" would be
    // stored without effect.
    if (geometry.sensorType == 1)
        return Fail(kBadArgument, "SetProbeXYDev: a non-contact probe has no deviation");
    return SetProbeParameter({{"Dx", xDev}, {"Dy", yDev}});
}

ResultCode cKinetra::DeleteProbeComponent(uint64_t probeID)
{
    if (!Loaded()) return Fail(kNotInitialized, "DeleteProbeComponent: no specs are loaded");
    auto& components = m_specs->components;
    const auto found = std::find_if(components.begin(), components.end(), [&](const Component& c) {
        return c.properties.Type == COMPONENT_PROBE && c.properties.qwComponentID == probeID;
    });
    if (found == components.end())
        return Fail(kNotFound, "DeleteProbeComponent: no probe has the ID %llu", probeID);
    components.erase(found);
    // An empty selection never equals an ID, so the selection and model are dropped only when the
    // deleted probe was the selected one.
    if (m_selectedProbe == probeID) {
        m_selectedProbe.reset();
        m_probeModel.reset();
    }
    return Succeed();
}

// Creates a model independent of the selected probe: m_probeModel is not touched, and the output
// is assigned only on success.
ResultCode cKinetra::GetProbeModelUsingFilesPath(std::string_view path, std::unique_ptr<cProbeModel>& model)
{
    auto created = std::make_unique<cProbeModel>();
    if (const ResultCode result = created->Init(path); result != kOk)
        return Fail(result, "probe specs file '%s': %s", std::string(path), created->LastErrorText());
    model = std::move(created);
    return Succeed();
}

ResultCode cKinetra::ConvertProbeSpecsFileToVarsBlock(std::string_view path,
                                                      std::vector<std::byte>& varsBlock)
{
    std::unique_ptr<cProbeModel> model;
    if (const ResultCode result = GetProbeModelUsingFilesPath(path, model); result != kOk) return result;
    std::string text;
    model->ExportVarsBlock(text);
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    // The block holds exactly the characters of the text, with no terminating zero.
    varsBlock.assign(bytes, bytes + text.size());
    return Succeed();
}

}  // namespace kinematics
