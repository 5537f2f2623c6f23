#pragma once
// Byte views of fields of packed wire records. A packed field may be unaligned, so
// code never takes a typed pointer or reference to it; it works on its bytes, or
// on an aligned copy of its value (KELT_FIELD_COPY: a scalar, or a std::array for an
// array field, whose data() may be passed on as a typed pointer).

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

namespace platform {

template <class Field>
struct PackedFieldCopy {
    using Type = Field;
};
template <class Element, std::size_t N>
struct PackedFieldCopy<Element[N]> {
    using Type = std::array<Element, N>;
};

// The value held in `bytes`, the bytes of a field of type `Field`.
template <class Field>
typename PackedFieldCopy<Field>::Type CopyPackedField(std::span<const std::byte> bytes)
{
    typename PackedFieldCopy<Field>::Type value;
    static_assert(sizeof(value) == sizeof(Field) && std::is_trivially_copyable_v<decltype(value)>);
    std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}

}  // namespace platform

#define KELT_FIELD_BYTES(object, field)                                                    \
    std::span<const std::byte>(reinterpret_cast<const std::byte*>(&(object)) +             \
                                   offsetof(std::remove_cvref_t<decltype(object)>, field), \
                               sizeof((object).field))

#define KELT_MUTABLE_FIELD_BYTES(object, field)                                                           \
    std::span<std::byte>(                                                                                 \
        reinterpret_cast<std::byte*>(&(object)) + offsetof(std::remove_cvref_t<decltype(object)>, field), \
        sizeof((object).field))

#define KELT_FIELD_COPY(object, field) \
    platform::CopyPackedField<std::remove_cvref_t<decltype((object).field)>>(KELT_FIELD_BYTES(object, field))
