#include "tests/arm/support/fakes.h"

#include <cstdlib>

#include "foundation/error_raising.h"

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

cFakeIniReader::cFakeIniReader(std::map<std::string, std::map<std::string, std::string>> values,
                               std::shared_ptr<std::vector<std::string>> sectionsRead)
    : m_values(std::move(values)), m_sectionsRead(std::move(sectionsRead))
{
}

const std::string* cFakeIniReader::Find(const std::string& section, const std::string& key, bool mandatory)
{
    if (m_sectionsRead) m_sectionsRead->push_back(section);
    auto s = m_values.find(section);
    const std::string* value = nullptr;
    if (s != m_values.end()) {
        auto k = s->second.find(key);
        if (k != s->second.end() && !k->second.empty()) value = &k->second;
    }
    if (value == nullptr && mandatory) RaiseError("Value '%s-%s' not found !", section, key);
    return value;
}

bool cFakeIniReader::ReadLong(const std::string& section, const std::string& key, int32_t& value,
                              bool mandatory)
{
    const std::string* text = Find(section, key, mandatory);
    if (text == nullptr) return false;
    value = static_cast<int32_t>(std::strtol(text->c_str(), nullptr, 10));
    return true;
}

uint32_t cFakeIniReader::ReadLongList(const std::string& section, const std::string& key,
                                      std::span<int32_t> values, bool mandatory)
{
    const std::string* text = Find(section, key, mandatory);
    if (text == nullptr) return 0;
    uint32_t count = 0;
    std::size_t at = 0;
    while (at < text->size() && count < values.size()) {
        std::size_t end = text->find_first_of(";,", at);
        if (end == std::string::npos) end = text->size();
        if (end > at)
            values[count++] =
                static_cast<int32_t>(std::strtol(text->substr(at, end - at).c_str(), nullptr, 10));
        at = end + 1;
    }
    return count;
}

bool cFakeIniReader::ReadString(const std::string& section, const std::string& key, std::string& value,
                                bool mandatory)
{
    const std::string* text = Find(section, key, mandatory);
    if (text == nullptr) return false;
    value = *text;
    return true;
}

}  // namespace armtest
