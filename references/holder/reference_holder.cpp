/*
 * Keeps the references in the order in which they were added and finds them by id, GUID text or
 * position. The public list operations take m_cs themselves; FindById and HoldsGuid do not, so
 * their callers must hold it already. Lookups hand out plain pointers, and the list stays the
 * owner.
 */
#include "references/holder/reference_holder.h"

#include <algorithm>

cReferenceHolder::cReferenceHolder(std::filesystem::path tempRefsFile)
    : m_TempRefsFile(std::move(tempRefsFile))
{
}

cReferenceHolder::~cReferenceHolder() = default;

cReference* cReferenceHolder::FindById(uint64_t id) const
{
    for (const std::unique_ptr<cReference>& reference : m_References)
        if (reference->GetId() == id) return reference.get();
    return nullptr;
}

bool cReferenceHolder::HoldsGuid(const std::string& guid) const
{
    return std::any_of(
        m_References.begin(), m_References.end(),
        [&](const std::unique_ptr<cReference>& reference) { return reference->m_strGUID == guid; });
}

ResultCode cReferenceHolder::AddRef(std::unique_ptr<cReference> reference)
{
    std::lock_guard lock(m_cs);
    if (reference == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    if (HoldsGuid(reference->m_strGUID)) return ORX_ERROR_ALREADY_EXISTS;
    // Only the owning pointer moves into the list, so pointers handed out earlier stay valid when
    // the vector grows.
    m_References.push_back(std::move(reference));
    return 0;
}

ResultCode cReferenceHolder::DelRef(uint64_t id)
{
    std::lock_guard lock(m_cs);
    const auto found =
        std::find_if(m_References.begin(), m_References.end(),
                     [&](const std::unique_ptr<cReference>& reference) { return reference->GetId() == id; });
    if (found == m_References.end()) return ORX_ERROR_NOT_FOUND;
    // Later references move down one position, so a position remembered from before may now mean
    // another reference.
    m_References.erase(found);
    return 0;
}

ResultCode cReferenceHolder::GetReferenceAt(uint64_t id, cReference** out)
{
    std::lock_guard lock(m_cs);
    cReference* reference = FindById(id);
    if (reference == nullptr) return ORX_ERROR_NOT_FOUND;
    // A null out turns the call into a test of whether the id is held.
    if (out != nullptr) *out = reference;
    return 0;
}

ResultCode cReferenceHolder::GetReferenceByIndex(int index, cReference** out)
{
    std::lock_guard lock(m_cs);
    if (index < 0 || static_cast<std::size_t>(index) >= m_References.size()) return ORX_ERROR_NOT_FOUND;
    if (out != nullptr) *out = m_References[static_cast<std::size_t>(index)].get();
    return 0;
}

std::size_t cReferenceHolder::GetCount() const
{
    std::lock_guard lock(m_cs);
    return m_References.size();
}

// change runs with the recursive lock held and may call the holder again, but it must not delete
// the reference it was given and then go on using it.
ResultCode cReferenceHolder::ChangeReference(uint64_t id,
                                             const std::function<ResultCode(cReference&)>& change)
{
    std::lock_guard lock(m_cs);
    cReference* reference = FindById(id);
    return reference == nullptr ? ORX_ERROR_NOT_FOUND : change(*reference);
}

ResultCode cReferenceHolder::SelectLeap(int position)
{
    std::lock_guard lock(m_cs);
    const auto count = static_cast<int>(m_References.size());
    // With three references, -1 becomes 2. Position 3 passes the next test but matches no index,
    // so all leapfrogs become inactive; 4 is refused before anything changes.
    if (position == -1) position = count - 1;
    if (position > count) return ORX_ERROR_NOT_FOUND;
    for (int index = 0; index < count; ++index) {
        cReference& reference = *m_References[static_cast<std::size_t>(index)];
        if (reference.m_nKind == REFERENCE_LEAPFROG) reference.m_bLocked = index == position ? 1 : 0;
    }
    return 0;
}

// A position past the end matches nothing and keeps all references out until CheckAll or another
// call here.
void cReferenceHolder::CheckOnly(uint64_t position)
{
    std::lock_guard lock(m_cs);
    for (std::size_t index = 0; index < m_References.size(); ++index)
        m_References[index]->m_bExcluded = index == position ? 0 : 1;
}

void cReferenceHolder::CheckAll()
{
    std::lock_guard lock(m_cs);
    for (const std::unique_ptr<cReference>& reference : m_References) reference->m_bExcluded = 0;
}
