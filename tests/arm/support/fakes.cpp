/*
 * Counts live handles per mutex name to imitate named objects within one process, and serves keys
 * from a map the test fills. The counts are shared by the service and its handles, so a handle may
 * outlive the service.
 */
#include "tests/arm/support/fakes.h"

namespace armtest {
namespace {

class cFakeHandle : public INamedObjectHandle {
public:
    cFakeHandle(std::shared_ptr<std::map<std::string, int>> holders, std::string name)
        : m_holders(std::move(holders)), m_name(std::move(name))
    {
        ++(*m_holders)[m_name];
    }
    ~cFakeHandle() override { --(*m_holders)[m_name]; }

private:
    std::shared_ptr<std::map<std::string, int>> m_holders;
    std::string m_name;
};

}  // namespace

std::unique_ptr<INamedObjectHandle> cFakeNamedMutexService::CreateMutex(std::string_view name,
                                                                        bool& alreadyExisted, uint32_t& error)
{
    if (m_failNext != 0) {
        error = m_failNext;
        m_failNext = 0;
        return nullptr;
    }
    error = 0;
    const std::string key(name);
    // Must be read before the new handle raises the count. A first creation reports false; a
    // second one, made while the first handle lives, reports true.
    alreadyExisted = (*m_holders)[key] > 0;
    m_created.push_back(key);
    return std::make_unique<cFakeHandle>(m_holders, key);
}

int cFakeNamedMutexService::Holders(const std::string& name) const
{
    auto found = m_holders->find(name);
    return found != m_holders->end() ? found->second : 0;
}

std::optional<std::string> cFakeKeys::GetKey(std::string_view name) const
{
    auto found = keys.find(name);
    if (found == keys.end()) return std::nullopt;
    return found->second;
}

}  // namespace armtest
