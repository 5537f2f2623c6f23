#pragma once
// Client types, proven at registration by the client's token.

#include <cstdint>

namespace Halvik::KeltService::APIServer {

enum eClientType : int32_t {
    CLIENT_TYPE_UNKNOWN = 0,
    CLIENT_TYPE_INTERNAL = 1,
    CLIENT_TYPE_QUENBREL = 2,
    CLIENT_TYPE_TOOLBOX = 3,
    CLIENT_TYPE_GALVOR_TRIVANE_SOFTWARE = 4,
    CLIENT_TYPE_GALVOR = 5,
    CLIENT_TYPE_IXO = 6,
};

// The type's name as the server logs it ("Unknown", "Internal", ...).
const char* ClientTypeName(int32_t type);

// Types 1, 2, 3 and 6 receive the private messages.
constexpr bool IsPrivilegedClient(int32_t type)
{
    return type == CLIENT_TYPE_INTERNAL || type == CLIENT_TYPE_QUENBREL || type == CLIENT_TYPE_TOOLBOX ||
           type == CLIENT_TYPE_IXO;
}

}  // namespace Halvik::KeltService::APIServer
