/*
 * Looks for a waiting tool by creating the named mutex, whose handle is released when the function
 * returns.
 */
#include "service/access/tool_access.h"

#include "platform/named/named_objects.h"

bool CheckToolArmAccessRequest()
{
    bool existed = false;
    const auto mutex = platform::NamedMutex::Create(kToolRequestsAccessMutexName, false,
                                                    platform::ObjectAccess::KeltGroup, &existed);
    return mutex != nullptr && existed;
}
