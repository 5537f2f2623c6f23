#pragma once
// The result codes that the kinematic model library returns: the system's own
// codes (foundation/result_codes.h), so callers log them with GetErrorText. Every
// operation returns one of them; 0 is success. A failed operation also leaves a
// text that tells exactly what was wrong (cKinetra::LastErrorText) and writes it
// to the library's log sink.

#include "foundation/result_codes.h"

namespace kinematics {

inline constexpr ResultCode kOk = ORX_ERROR_SUCCESS;
inline constexpr ResultCode kFailed = ORX_ERROR_UNKNOWN;
inline constexpr ResultCode kBadArgument = ORX_ERROR_BAD_ARGUMENT;
inline constexpr ResultCode kNotFound = ORX_ERROR_NOT_FOUND;
inline constexpr ResultCode kNotInitialized = ORX_ERROR_NOT_INITIALIZED;
inline constexpr ResultCode kInvalidFormat =
    ORX_ERROR_INVALID_FORMAT;  // a text file or block with bad syntax
inline constexpr ResultCode kFileAccess = ORX_ERROR_FILE_ACCESS;
inline constexpr ResultCode kAlreadyExists = ORX_ERROR_ALREADY_EXISTS;
inline constexpr ResultCode kTimeout = ORX_ERROR_TIMEOUT;  // an iterative solve ran out of iterations
inline constexpr ResultCode kUnsupportedValue = ORX_ERROR_UNSUPPORTED_VALUE;
inline constexpr ResultCode kBadInputData =
    ORX_ERROR_BAD_INPUT_DATA;                            // a sample or data set that cannot be solved
inline constexpr ResultCode kInvalidSpecs = 0x25145E17;  // a specs blob that is damaged or not a specs blob
inline constexpr ResultCode kIndexOutOfRange = 0x25145E20;

}  // namespace kinematics
