/*
 * Adapts the platform's named mutexes and key lookup to the arm link's interfaces, turning
 * platform failures into an error code with a null handle, or into an empty optional.
 */
#include "arm/link_default_services.h"

#include "foundation/log/log.h"
#include "platform/named/named_objects.h"
#include "platform/registry/key_file.h"
#include "platform/win32_error.h"

namespace {

// Sole owner of the mutex object, which is destroyed with this handle.
class cNamedMutexHandle : public INamedObjectHandle {
public:
    explicit cNamedMutexHandle(std::unique_ptr<platform::NamedMutex> mutex) : m_mutex(std::move(mutex)) {}

private:
    std::unique_ptr<platform::NamedMutex> m_mutex;
};

}  // namespace

std::unique_ptr<INamedObjectHandle> cPlatformNamedMutexService::CreateMutex(std::string_view name,
                                                                            bool& alreadyExisted,
                                                                            uint32_t& error)
{
    auto mutex =
        platform::NamedMutex::Create(name, false, platform::ObjectAccess::KeltGroup, &alreadyExisted);
    if (!mutex) {
        // Read straight after the failed creation, before another platform call can replace the
        // last error.
        error = platform::GetLastError();
        return nullptr;
    }
    error = 0;
    return std::make_unique<cNamedMutexHandle>(std::move(mutex));
}

std::optional<std::string> cKeyFileKeySource::GetKey(std::string_view name) const
{
    // Only the two bridge login names reach the key file; any other name is reported missing
    // without a log line.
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
    // Built on the first call and shared afterwards, so the returned reference stays valid until
    // program exit.
    static const cKeyFileKeySource source;
    return source;
}
