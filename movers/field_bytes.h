#pragma once
// The bytes of a fixed-size record field, to copy into or out of.

#include <cstddef>
#include <span>

template <class Field>
std::span<std::byte> FieldBytes(Field& field)
{
    return std::as_writable_bytes(std::span(field));
}
