/*
 * Translates internal result codes for clients through a single switch that keeps no state, so
 * calls don't depend on each other or on their order.
 */
#include "service/main_thread/client_result.h"

using namespace Halvik::KeltService::APIServer;

eClientResult MapResultToClientCode(ResultCode result)
{
    switch (result) {
        case ORX_ERROR_SUCCESS:
            return CLIENT_RESULT_SUCCESS;
        // Both codes give the same client code, so a client can't tell a bad argument size from
        // another bad argument.
        case ORX_ERROR_BAD_ARGUMENT:
        case ORX_ERROR_BAD_ARGUMENT_SIZE:
            return CLIENT_RESULT_BAD_ARGUMENT;
        case ORX_ERROR_NOT_IMPLEMENTED:
            return CLIENT_RESULT_NOT_SUPPORTED;
        case ORX_ERROR_NOT_CONNECTED:
            return CLIENT_RESULT_NOT_CONNECTED;
        case ORX_ERROR_NO_ANSWER:
            return CLIENT_RESULT_NO_ANSWER;
        case ORX_ERROR_BAD_ANSWER:
            return CLIENT_RESULT_BAD_ANSWER;
        case ORX_ERROR_NOT_INITIALIZED:
            return CLIENT_RESULT_NOT_INITIALISED;
        case ORX_ERROR_NOT_SUPPORTED_BY_ARM:
            return CLIENT_RESULT_NOT_SUPPORTED_BY_MOVER;
        case ORX_ERROR_UNSUPPORTED_VALUE:
            return CLIENT_RESULT_UNSUPPORTED_VALUE;
        case ORX_ERROR_INTERNAL:
            return CLIENT_RESULT_INTERNAL_ERROR;
        case ORX_ERROR_NOT_SUPPORTED_BY_PROBE:
            return CLIENT_RESULT_NOT_SUPPORTED_BY_PROBE;
        case ORX_ERROR_DEVICE_NOT_AVAILABLE:
            return CLIENT_RESULT_DEVICE_NOT_AVAILABLE;
        // A code without a case of its own lands here, so a client gets the general failure and
        // not a number it doesn't know.
        default:
            return CLIENT_RESULT_FAILURE;
    }
}
