#pragma once
// Small stand-ins for what the arm link is given by its owner: the named-object
// service and the key file.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arm/key_source.h"
#include "arm/motherboard/motherboard_options.h"

namespace armtest {

// Named mutexes within one process: a name exists while a handle to it lives.
class cFakeNamedMutexService : public INamedMutexService {
public:
    std::unique_ptr<INamedObjectHandle> CreateMutex(std::string_view name, bool& alreadyExisted,
                                                    uint32_t& error) override;
    int Holders(const std::string& name) const;
    // The next creation fails with this Win32 error.
    void FailNext(uint32_t error) { m_failNext = error; }
    std::vector<std::string> Names() const { return m_created; }

private:
    std::shared_ptr<std::map<std::string, int>> m_holders = std::make_shared<std::map<std::string, int>>();
    std::vector<std::string> m_created;
    uint32_t m_failNext = 0;
};

class cFakeKeys : public IKeySource {
public:
    std::map<std::string, std::string, std::less<>> keys;
    std::optional<std::string> GetKey(std::string_view name) const override;
};

}  // namespace armtest
