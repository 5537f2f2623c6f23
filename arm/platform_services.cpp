/*
 * Binds the arm code's service interfaces to the platform: named mutexes, ini files and the key
 * file. Small adapters forward the calls, and the factories hand out owning pointers to
 * interfaces, so the two adapter classes stay local. The key source is the exception: it is one
 * shared object that callers only borrow.
 */
#include "arm/platform_services.h"

#include "foundation/files/ini_file.h"
#include "foundation/log/log.h"
#include "platform/named/named_objects.h"
#include "platform/registry/key_file.h"
#include "platform/win32_error.h"

namespace {

// Carries no operations of its own; it keeps the mutex object alive, and destroying the handle
// destroys it.
class cNamedMutexHandle : public INamedObjectHandle {
public:
    explicit cNamedMutexHandle(std::unique_ptr<platform::NamedMutex> mutex) : m_mutex(std::move(mutex)) {}

private:
    std::unique_ptr<platform::NamedMutex> m_mutex;
};

class cIniFileReader : public IIniReader {
public:
    explicit cIniFileReader(const std::string& path) : m_file(path) {}
    bool ReadLong(const std::string& section, const std::string& key, int32_t& value, bool mandatory) override
    {
        return m_file.ReadLong(section, key, value, mandatory);
    }
    uint32_t ReadLongList(const std::string& section, const std::string& key, std::span<int32_t> values,
                          bool mandatory) override
    {
        return static_cast<uint32_t>(m_file.ReadLongList(section, key, values, mandatory));
    }
    bool ReadString(const std::string& section, const std::string& key, std::string& value,
                    bool mandatory) override
    {
        return m_file.ReadString(section, key, value, mandatory);
    }

private:
    cIniFile m_file;
};

}  // namespace

std::unique_ptr<INamedObjectHandle> cPlatformNamedMutexService::CreateMutex(std::string_view name,
                                                                            bool& alreadyExisted,
                                                                            uint32_t& error)
{
    auto mutex =
        platform::NamedMutex::Create(name, false, platform::ObjectAccess::KeltGroup, &alreadyExisted);
    if (!mutex) {
        // Read straight after the failed creation, before another system call can replace the
        // thread's last error.
        error = platform::GetLastError();
        return nullptr;
    }
    // Also 0 when the mutex existed before; alreadyExisted alone tells that case.
    error = 0;
    return std::make_unique<cNamedMutexHandle>(std::move(mutex));
}

std::optional<std::string> cKeyFileKeySource::GetKey(std::string_view name) const
{
    // Other names are refused without a lookup or a log entry.
    if (name != kKeyArmWiFiBridgeUser && name != kKeyArmWiFiBridgePassword) return std::nullopt;
    platform::KeyLookup lookup = platform::GetKey(name);
    if (!lookup.ok) {
        LogError("%s - %s", "cKeyFileKeySource::GetKey", lookup.error);
        return std::nullopt;
    }
    return std::move(lookup.value);
}

const IKeySource& KeyFileKeySource()
{
    // Built on the first call, which C++ makes thread-safe, and kept until the program exits, so
    // the reference can be stored.
    static const cKeyFileKeySource source;
    return source;
}

std::unique_ptr<IIniReader> OpenIniFile(const std::string& path)
{
    return std::make_unique<cIniFileReader>(path);
}
