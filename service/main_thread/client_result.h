#pragma once
// Folding of the system's result codes into the client result codes that result
// chunks carry.

#include <cstdint>

#include "api/messages/chunk_types.h"
#include "foundation/result_codes.h"

// 0 -> 0; the codes with a client meaning -> theirs; any other code -> 1.
Halvik::KeltService::APIServer::eClientResult MapResultToClientCode(ResultCode result);
