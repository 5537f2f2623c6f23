/*
 * Turns a client type number into a static string, which the caller must not free; a number
 * outside 1 to 6, such as 0 or 7, gives "Unknown", so unchecked values may be passed.
 */
#include "api/client_types.h"

namespace Halvik::KeltService::APIServer {

const char* ClientTypeName(int32_t type)
{
    switch (type) {
        case CLIENT_TYPE_INTERNAL:
            return "Internal";
        case CLIENT_TYPE_QUENBREL:
            return "Quenbrel";
        case CLIENT_TYPE_TOOLBOX:
            return "Toolbox";
        case CLIENT_TYPE_GALVOR_TRIVANE_SOFTWARE:
            return "Galvor_trivane_software";
        case CLIENT_TYPE_GALVOR:
            return "Galvor";
        case CLIENT_TYPE_IXO:
            return "Ixo";
        default:
            return "Unknown";
    }
}

}  // namespace Halvik::KeltService::APIServer
