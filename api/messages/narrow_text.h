#pragma once
// Narrow text fields made from wide ones, as the client interface converts them:
// the text in the ANSI code page, terminator included, must fit the field whole;
// otherwise (or when a character has no narrow form) the field holds the empty text.

#include <cstddef>
#include <span>

namespace Halvik::KeltService::APIServer {

void WideToNarrowField(std::span<const std::byte> wide, std::span<std::byte> narrow);

}  // namespace Halvik::KeltService::APIServer
