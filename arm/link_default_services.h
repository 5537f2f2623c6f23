#pragma once
// The arm link's default services, used when its owner gives none: the platform's
// named mutexes and the key file ($KELT_ROOT/keys.conf).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "arm/key_source.h"
#include "arm/motherboard/motherboard_options.h"

// Named mutexes of the platform, open to the service and the `kelt` group only.
class cPlatformNamedMutexService : public INamedMutexService {
public:
    std::unique_ptr<INamedObjectHandle> CreateMutex(std::string_view name, bool& alreadyExisted,
                                                    uint32_t& error) override;
};

// The keys of the arm link from the key file; a key that cannot be read is logged
// by name (never by value) and reported missing.
class cKeyFileKeySource : public IKeySource {
public:
    std::optional<std::string> GetKey(std::string_view name) const override;
};
const IKeySource& KeyFileKeySource();
