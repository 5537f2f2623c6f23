/*
 * Opens or creates a branch under HKEY_LOCAL_MACHINE, lets the callback write its values, then
 * commits the batch; if the callback raises, Commit is not reached.
 */
#include "scanners/settings/registry_branch.h"

#include "foundation/error_raising.h"
#include "foundation/registry_key.h"

void WriteRegistryBranch(const std::string& branch, const std::function<void(cRegistryKey&)>& write)
{
    platform::RegWriteBatch batch;
    cRegistryKey key;
    if (const uint32_t error = key.Create(platform::HKEY_LOCAL_MACHINE, branch, platform::KEY_WRITE);
        error != 0)
        RaiseError("key.Create('%s') -> %ld", branch, error);
    write(key);
    if (const uint32_t error = batch.Commit(); error != 0)
        RaiseError("key.Create('%s') -> %ld", branch, error);
}
