#pragma once
// Writing the values of one scanning branch in one registry write.

#include <functional>
#include <string>

class cRegistryKey;

// Creates or opens `branch` for writing and runs `write` on it; the values are
// stored together. Raises "key.Create('%s') -> %ld" when the branch cannot be
// created or stored.
void WriteRegistryBranch(const std::string& branch, const std::function<void(cRegistryKey&)>& write);
