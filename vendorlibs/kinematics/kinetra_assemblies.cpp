// The kinematic model object: assemblies (calibration profiles and the
// reference-holder assembly).

#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/kinetra_detail.h"
#include "vendorlibs/kinematics/model/pose_block.h"
#include "vendorlibs/kinematics/model/specs_blob.h"

namespace kinematics {

namespace {

// The longest prefix of a UTF-8 text that fits `maxBytes` without cutting a character.
std::string CutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) return std::string(text);
    // text[end] is the first byte to be dropped, and it exists because the text is longer than
    // maxBytes. While it is a continuation byte (10xxxxxx) the cut would split a character, so the
    // end moves back to that character's lead byte. With maxBytes 4 and "abc€" (3 + 3 bytes),
    // text[4] is a continuation byte and text[3] a lead byte, so "abc" remains.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

}  // namespace

// Only the lower bound is tested, so m_selectedAssembly must be negative or a valid index into the
// current list. Code that shortens or replaces the list has to reset it first.
const Assembly* cKinetra::SelectedAssembly() const
{
    if (!Loaded() || m_selectedAssembly < 0) return nullptr;
    return &m_specs->assemblies[static_cast<std::size_t>(m_selectedAssembly)];
}

Assembly* cKinetra::SelectedAssembly()
{
    // Shares the lookup of the const overload; the cast only takes off the const that
    // std::as_const added to this non-const object.
    return const_cast<Assembly*>(std::as_const(*this).SelectedAssembly());
}

// Looks at the front component alone: a profile stored at a later position is not found, so
// whatever builds an assembly must put its profile first.
const Component* cKinetra::ProfileOf(const Assembly& assembly) const
{
    if (assembly.components.empty() || assembly.components.front().properties.Type != COMPONENT_PROFILE)
        return nullptr;
    return &assembly.components.front();
}

ResultCode cKinetra::SelectAssemblyUsingIDs(uint32_t kind, uint64_t id)
{
    if (!Loaded()) return Fail(kNotInitialized, "SelectAssemblyUsingIDs: no specs are loaded");
    const auto& assemblies = m_specs->assemblies;
    for (std::size_t index = 0; index < assemblies.size(); ++index) {
        if (assemblies[index].kind == kind && assemblies[index].id == id) {
            // The selection is kept as a position, not as kind and ID, so reordering the list
            // would silently select another assembly.
            m_selectedAssembly = static_cast<int32_t>(index);
            // A reference selection is an ID searched for in the selected assembly, so it must not
            // outlive a change of assembly. The arm model is left as it was built; the new profile
            // counts from the next InitSubModels.
            m_selectedReference.reset();
            return Succeed();
        }
    }
    return Fail(kNotFound, "SelectAssemblyUsingIDs: no assembly of kind %lu has the ID %llu", kind, id);
}

ResultCode cKinetra::SelectAssemblyUsingIndex(uint32_t index)
{
    if (!Loaded()) return Fail(kNotInitialized, "SelectAssemblyUsingIndex: no specs are loaded");
    if (index >= m_specs->assemblies.size())
        return Fail(kIndexOutOfRange, "SelectAssemblyUsingIndex: %lu is beyond the %zu assemblies", index,
                    m_specs->assemblies.size());
    m_selectedAssembly = static_cast<int32_t>(index);
    m_selectedReference.reset();
    return Succeed();
}

ResultCode cKinetra::AddAssembly(uint32_t kind, uint64_t id)
{
    if (!Loaded()) return Fail(kNotInitialized, "AddAssembly: no specs are loaded");
    auto& assemblies = m_specs->assemblies;
    // Kind and ID together form the key: two assemblies may share an ID when their kinds differ.
    // Both refusals come before the list is touched.
    for (const Assembly& assembly : assemblies)
        if (assembly.kind == kind && assembly.id == id)
            return Fail(kAlreadyExists, "AddAssembly: an assembly of kind %lu has the ID %llu", kind, id);
    if (assemblies.size() >= kMaxAssemblies) return Fail(kBadArgument, "AddAssembly: too many assemblies");
    Assembly assembly;
    assembly.kind = kind;
    assembly.id = id;
    // Growing the vector can move its elements, so Assembly and Component pointers obtained before
    // this call must not be used after it.
    assemblies.push_back(std::move(assembly));
    m_selectedAssembly = static_cast<int32_t>(assemblies.size() - 1);
    m_selectedReference.reset();
    return Succeed();
}

ResultCode cKinetra::SetAssemblyName(std::string_view name)
{
    Assembly* assembly = SelectedAssembly();
    if (!assembly) return Fail(kNotInitialized, "SetAssemblyName: no assembly is selected");
    assembly->name = CutUtf8(name, kMaxAssemblyNameBytes);
    return Succeed();
}

ResultCode cKinetra::GetAssemblyData(sAssemblyData& data) const
{
    const Assembly* assembly = SelectedAssembly();
    if (!assembly) return kNotInitialized;
    // Filled locally and copied out at the end, so a failing BuildArmGeometry leaves the caller's
    // data as it was.
    sAssemblyData result;
    ArmGeometry geometry;
    // Without an arm component the geometry stays empty and the call still succeeds, reporting
    // zero axes along with the ID, kind and name.
    if (ArmComponent()) {
        if (const ResultCode code = BuildArmGeometry(geometry); code != kOk) return code;
    }
    result.dwAxisCount = static_cast<uint32_t>(geometry.axes.size());
    for (std::size_t axis = 0; axis < geometry.axes.size(); ++axis) {
        // The limits leave the geometry in degrees and are reported in radians as float: 180
        // becomes about 3.1416.
        result.fUpperLimits[axis] = static_cast<float>(geometry.axes[axis].upperLimit * kRadiansPerDegree);
        result.fLowerLimits[axis] = static_cast<float>(geometry.axes[axis].lowerLimit * kRadiansPerDegree);
    }
    result.qwAssemblyID = assembly->id;
    result.dwKind = assembly->kind;
    platform::WriteAnsiField(assembly->name, std::as_writable_bytes(std::span<char>(result.szName)));
    data = result;
    return kOk;
}

ResultCode cKinetra::GetNumberOfAssemblies(uint32_t& count) const
{
    if (!Loaded()) return kNotInitialized;
    count = static_cast<uint32_t>(m_specs->assemblies.size());
    return kOk;
}

ResultCode cKinetra::GetAssemblyProperties(uint32_t index, sAssemblyProperties& properties) const
{
    if (!Loaded()) return kNotInitialized;
    if (index >= m_specs->assemblies.size()) return kIndexOutOfRange;
    const Assembly& assembly = m_specs->assemblies[index];
    properties.kind = assembly.kind;
    properties.id = assembly.id;
    properties.name = assembly.name;
    properties.componentCount = static_cast<uint32_t>(assembly.components.size());
    return kOk;
}

ResultCode cKinetra::GetAssemblyIndexUsingProfileIndex(uint32_t profileIndex, uint32_t& assemblyIndex) const
{
    if (!Loaded()) return kNotInitialized;
    uint32_t profile = 0;
    for (std::size_t index = 0; index < m_specs->assemblies.size(); ++index) {
        if (!ProfileOf(m_specs->assemblies[index])) continue;
        // The counter advances only on assemblies that have a profile. For the list profile,
        // references only, profile and profileIndex 1, the first compares 0, the second is skipped
        // and the third compares 1, giving assembly index 2.
        if (profile++ == profileIndex) {
            assemblyIndex = static_cast<uint32_t>(index);
            return kOk;
        }
    }
    return kIndexOutOfRange;
}

}  // namespace kinematics
