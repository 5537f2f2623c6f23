#pragma once
// Registered window messages: a name maps to the same id in every process,
// without any shared table: 0xC000 + (FNV-1a 32-bit of the name with ASCII
// letters upper-cased, as UTF-8) mod 0x4000. Names differing only in the case
// of ASCII letters share an id. Thread-safe; never fails for a non-empty name.

#include <cstdint>
#include <string_view>

#include "platform/windows/window_types.h"

namespace platform {

// FNV-1a 32-bit (offset basis 0x811C9DC5, prime 0x01000193) of the bytes.
uint32_t Fnv1a32(std::string_view bytes);

// The message id of `name`; 0 for an empty name (last error 87).
UINT RegisterWindowMessage(std::string_view name);

}  // namespace platform
