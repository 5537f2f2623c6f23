/*
 * Derives message ids from names by hashing alone, so processes agree without exchanging anything.
 */
#include "platform/windows/registered_messages.h"

#include "platform/text.h"
#include "platform/win32_error.h"

namespace platform {

uint32_t Fnv1a32(std::string_view bytes)
{
    uint32_t hash = 0x811C9DC5u;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x01000193u;
    }
    return hash;
}

UINT RegisterWindowMessage(std::string_view name)
{
    if (name.empty()) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // The remainder is at most 0x3FFF; different names can still share an id.
    return kFirstRegisteredMessage + Fnv1a32(ToUpperAscii(name)) % 0x4000u;
}

}  // namespace platform
