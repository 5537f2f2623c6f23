// The kinematic model object: reference components of the selected assembly.

#include "vendorlibs/kinematics/kinetra.h"
#include "vendorlibs/kinematics/kinetra_detail.h"
#include "vendorlibs/kinematics/model/reference_text.h"

namespace kinematics {

namespace {

// Both type and ID must match, so another kind of component with the same ID is passed over. The
// pointer leads into the assembly's component list and is not to be used after an insertion or
// removal there.
Component* FindReference(Assembly& assembly, uint64_t referenceID)
{
    for (Component& component : assembly.components)
        if (component.properties.Type == COMPONENT_REFERENCE &&
            component.properties.qwComponentID == referenceID)
            return &component;
    return nullptr;
}

}  // namespace

ResultCode cKinetra::AddReferenceComponents(std::string_view holderText)
{
    Assembly* assembly = SelectedAssembly();
    if (!assembly) return Fail(kNotInitialized, "AddReferenceComponents: no assembly is selected");
    std::vector<ReferenceBlock> blocks;
    std::string error;
    if (const ResultCode result = SplitReferenceHolderText(holderText, blocks, error); result != kOk)
        return Fail(result, "AddReferenceComponents: %s", error);
    // All blocks are checked before the first is stored, so a repeated ID leaves the assembly
    // unchanged. The inner loop finds repeats within the text itself: for IDs 5, 7, 5 the third
    // block matches the first and the call fails.
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const uint64_t id = blocks[index].id;
        bool repeated = FindReference(*assembly, id) != nullptr;
        for (std::size_t before = 0; before < index; ++before) repeated = repeated || blocks[before].id == id;
        if (repeated)
            return Fail(kAlreadyExists, "AddReferenceComponents: reference %llu is already stored", id);
    }
    for (const ReferenceBlock& block : blocks) {
        Component component = NewComponent(COMPONENT_REFERENCE, block.id, ENGINE_NONE);
        detail::SetName(component.properties, block.name);
        // The text of the block is kept whole, which lets GetReferenceHolderText rebuild the
        // holder by joining the stored texts.
        component.vars = block.text;
        assembly->components.push_back(std::move(component));
    }
    return Succeed();
}

// Joins the texts in stored order and adds no separators; an assembly without references gives an
// empty text and kOk.
ResultCode cKinetra::GetReferenceHolderText(std::string& holderText) const
{
    const Assembly* assembly = SelectedAssembly();
    if (!assembly) return kNotInitialized;
    holderText.clear();
    for (const Component& component : assembly->components)
        if (component.properties.Type == COMPONENT_REFERENCE) holderText += component.vars;
    return kOk;
}

ResultCode cKinetra::DeleteReferenceComponent(uint64_t referenceID)
{
    Assembly* assembly = SelectedAssembly();
    if (!assembly) return Fail(kNotInitialized, "DeleteReferenceComponent: no assembly is selected");
    Component* reference = FindReference(*assembly, referenceID);
    if (!reference)
        return Fail(kNotFound, "DeleteReferenceComponent: no reference has the ID %llu", referenceID);
    // The distance from the start of the storage turns the pointer into an index: the third
    // component gives 2. The pointer is invalid after the erase.
    assembly->components.erase(assembly->components.begin() + (reference - assembly->components.data()));
    if (m_selectedReference == referenceID) m_selectedReference.reset();
    return Succeed();
}

// ID 0 has no special meaning here: unlike in probe selection it is looked up like any other, and
// fails if it is not stored.
ResultCode cKinetra::SelectReferenceUsingID(uint64_t referenceID)
{
    Assembly* assembly = SelectedAssembly();
    if (!assembly) return Fail(kNotInitialized, "SelectReferenceUsingID: no assembly is selected");
    if (!FindReference(*assembly, referenceID))
        return Fail(kNotFound, "SelectReferenceUsingID: no reference has the ID %llu", referenceID);
    m_selectedReference = referenceID;
    return Succeed();
}

ResultCode cKinetra::UpdateSelectedReferenceComponent(std::string_view referenceText)
{
    Assembly* assembly = SelectedAssembly();
    // Null covers three cases: no assembly, no selected reference, and a selected ID that the
    // current assembly does not hold.
    Component* reference =
        (assembly && m_selectedReference) ? FindReference(*assembly, *m_selectedReference) : nullptr;
    if (!reference)
        return Fail(kNotInitialized, "UpdateSelectedReferenceComponent: no reference is selected");
    std::vector<ReferenceBlock> stored;
    std::string error;
    SplitReferenceHolderText(reference->vars, stored,
                             error);  // read back what was checked when it was stored
    // The update works on stored.front(), so exactly one block has to be there.
    if (stored.size() != 1)
        return Fail(kInvalidSpecs, "reference %llu holds no single block", *m_selectedReference);
    ReferenceBlock updated;
    if (const ResultCode result = ReplaceReferenceExport(stored.front(), referenceText, updated, error);
        result != kOk)
        return Fail(result, "UpdateSelectedReferenceComponent: %s", error);
    // The component is found by its ID and the selection holds that ID, so an update must not
    // change it. The component is written only after this last check.
    if (updated.id != reference->properties.qwComponentID)
        return Fail(kBadArgument, "UpdateSelectedReferenceComponent: the ID would change from %llu to %llu",
                    detail::IdOf(reference->properties), updated.id);
    reference->vars = updated.text;
    detail::SetName(reference->properties, updated.name);
    Touch(*reference);
    return Succeed();
}

}  // namespace kinematics
