#pragma once
// Byte views of fields of packed wire records. A packed field may be unaligned, so
// code never takes a typed pointer or reference to it; it works on its bytes.

#include <cstddef>
#include <span>
#include <type_traits>

#define KELT_FIELD_BYTES(object, field)                                                    \
    std::span<const std::byte>(reinterpret_cast<const std::byte*>(&(object)) +             \
                                   offsetof(std::remove_cvref_t<decltype(object)>, field), \
                               sizeof((object).field))

#define KELT_MUTABLE_FIELD_BYTES(object, field)                                                           \
    std::span<std::byte>(                                                                                 \
        reinterpret_cast<std::byte*>(&(object)) + offsetof(std::remove_cvref_t<decltype(object)>, field), \
        sizeof((object).field))
