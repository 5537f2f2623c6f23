// The kinematic model object: component properties, names and dumps.

#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/kinetra_detail.h"

namespace kinematics {

namespace {

// The index-th component of `type` among `components` (-1: the first).
const Component* NthOfType(const std::vector<Component>& components, uint32_t type, int32_t index)
{
    // Counts matches only, so the index is a position among components of that type, not in the
    // list. For types 2, 5, 2, asking for type 2 at index 1 returns the third component.
    int32_t seen = 0;
    for (const Component& component : components) {
        if (component.properties.Type != type) continue;
        if (index < 0 || seen == index) return &component;
        ++seen;
    }
    return nullptr;
}

}  // namespace

// Central lookup behind reading and writing properties. Null covers every miss, from unloaded
// specs to an unknown kind, and the callers turn it into a result code. The pointer refers into
// the specs' own vectors, so adding or removing components can invalidate it.
const Component* cKinetra::FindComponent(uint32_t kind, int32_t assemblyIndex, int32_t index) const
{
    if (!Loaded()) return nullptr;
    const auto& assemblies = m_specs->assemblies;
    const auto assemblyAt = [&](int32_t at) -> const Assembly* {
        // A negative index means the selected assembly, which can itself be null; one past the end
        // gives null as well.
        if (at < 0) return SelectedAssembly();
        return static_cast<std::size_t>(at) < assemblies.size() ? &assemblies[static_cast<std::size_t>(at)]
                                                                : nullptr;
    };
    switch (kind) {
        case KIND_ASSEMBLY_COMPONENT: {
            const Assembly* assembly = assemblyAt(assemblyIndex);
            // This kind needs explicit positions, so the fallback to the selected assembly that
            // assemblyAt offers is turned down here.
            if (!assembly || assemblyIndex < 0 || index < 0) return nullptr;
            const auto at = static_cast<std::size_t>(index);
            return at < assembly->components.size() ? &assembly->components[at] : nullptr;
        }
        case KIND_ARM:
            return ArmComponent();
        case KIND_PROBE:
            return ProbeAt(index);
        case KIND_REFERENCE: {
            // assemblyIndex is ignored for references, because the selected reference ID has a
            // meaning only within the selected assembly.
            const Assembly* assembly = SelectedAssembly();
            if (!assembly) return nullptr;
            if (index >= 0) return NthOfType(assembly->components, COMPONENT_REFERENCE, index);
            if (!m_selectedReference) return nullptr;
            for (const Component& component : assembly->components)
                if (component.properties.Type == COMPONENT_REFERENCE &&
                    component.properties.qwComponentID == *m_selectedReference)
                    return &component;
            return nullptr;
        }
        case KIND_PROFILE: {
            const Assembly* assembly = assemblyAt(assemblyIndex);
            return assembly ? ProfileOf(*assembly) : nullptr;
        }
        case KIND_TEMP_COMP:
        case KIND_CAMERA:
            // The kind is passed on as the component type, so the KIND_ values of these cases must
            // stay numerically equal to the matching COMPONENT_ values. The volume extender below
            // relies on the same match.
            return NthOfType(m_specs->components, kind, index);
        case KIND_VOLUME_EXTENDER:
            if (index < 0 && m_volumeExtender != 0) {
                for (const Component& component : m_specs->components)
                    if (component.properties.Type == COMPONENT_VOLUME_EXTENDER &&
                        component.properties.qwComponentID == m_volumeExtender)
                        return &component;
            }
            // Also reached when the selected extender's ID is not among the components; index -1
            // then yields the first extender, or null if there is none.
            return NthOfType(m_specs->components, kind, index);
        default:
            return nullptr;
    }
}

ResultCode cKinetra::GetComponentProperties(uint32_t kind, int32_t assemblyIndex, int32_t index,
                                            SpecsComponent& properties) const
{
    if (!Loaded()) return kNotInitialized;
    if (kind > KIND_VOLUME_EXTENDER) return kBadArgument;
    const Component* component = FindComponent(kind, assemblyIndex, index);
    // The code depends on how the caller asked: camera index 2 with one camera stored gives
    // kIndexOutOfRange, while index -1 with no camera gives kNotFound. A profile is found through
    // its assembly and not by index, so a missing one is always kNotFound.
    if (!component) return index >= 0 && kind != KIND_PROFILE ? kIndexOutOfRange : kNotFound;
    properties = component->properties;
    return kOk;
}

ResultCode cKinetra::SetComponentProperties(uint32_t kind, int32_t assemblyIndex, int32_t index,
                                            const SpecsComponent& properties)
{
    if (!Loaded()) return Fail(kNotInitialized, "SetComponentProperties: no specs are loaded");
    if (kind > KIND_VOLUME_EXTENDER)
        return Fail(kBadArgument, "SetComponentProperties: unknown kind %lu", kind);
    // FindComponent is const, but the component belongs to this non-const object's own specs, so
    // it may be modified here.
    auto* component = const_cast<Component*>(FindComponent(kind, assemblyIndex, index));
    if (!component)
        return Fail(kNotFound, "SetComponentProperties: no component of kind %lu at %ld, %ld", kind,
                    assemblyIndex, index);
    // Type and ID are saved before the whole record is overwritten and put back afterwards.
    // Selections and lookups find components by these two values, so taking the caller's could
    // orphan a selection or create a duplicate.
    const uint32_t type = component->properties.Type;
    const uint64_t id = component->properties.qwComponentID;
    component->properties = properties;
    component->properties.Type = type;
    component->properties.qwComponentID = id;
    // The record comes from the caller and its text arrays may lack a terminator, so they are
    // closed before anything reads them as strings.
    detail::TerminateTexts(component->properties);
    Touch(*component);
    return Succeed();
}

ResultCode cKinetra::SetComponentName(std::string_view name)
{
    Component* probe = SelectedProbe();
    if (!probe) return Fail(kNotInitialized, "SetComponentName: no probe is selected");
    // Changes the stored component only; a probe model that is already built is not rebuilt here.
    detail::SetName(probe->properties, name);
    Touch(*probe);
    return Succeed();
}

ResultCode cKinetra::GetComponentDump(uint32_t type, uint64_t componentID, std::string& text) const
{
    if (!Loaded()) return kNotInitialized;
    // Replaces the caller's text, and runs only on a match, so kNotFound leaves the text
    // unchanged.
    const auto dump = [&](const Component& component) {
        text = platform::Format("Name\t%s\r\nComponentID\t%llu\r\nType\t%lu\r\n",
                                detail::NameOf(component.properties), detail::IdOf(component.properties),
                                component.properties.Type) +
               component.vars;
    };
    // Components of the whole specs are searched before those of the assemblies, and the first
    // match ends the search. If two assemblies hold a component with the same type and ID, the one
    // in the earlier assembly is dumped.
    for (const Component& component : m_specs->components) {
        if (component.properties.Type == type && component.properties.qwComponentID == componentID) {
            dump(component);
            return kOk;
        }
    }
    for (const Assembly& assembly : m_specs->assemblies) {
        for (const Component& component : assembly.components) {
            if (component.properties.Type == type && component.properties.qwComponentID == componentID) {
                dump(component);
                return kOk;
            }
        }
    }
    return kNotFound;
}

}  // namespace kinematics
