#pragma once
// Making references: an empty reference of a kind, and a reference from a file of
// any kind.

#include <cstdint>
#include <memory>
#include <string_view>

#include "references/components/reference.h"

// An empty reference of `kind` (eReferenceKind), or none for another value.
std::unique_ptr<cReference> MakeReferenceOfKind(int32_t kind);
// Tries the grid, space, tool and part locators, then the leapfrog, on the file;
// the first that loads it and has the right kind, or none.
std::unique_ptr<cReference> CreateReferenceFromFile(std::string_view path);
