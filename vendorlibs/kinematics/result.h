#pragma once
// The result codes that the kinematic model library returns: the system's own
// codes (foundation/result_codes.h), so callers log them with GetErrorText. Every
// operation returns one of them; 0 is success. A failed operation also leaves a
// text that tells exactly what was wrong (cKinetra::LastErrorText) and writes it
// to the library's log sink.

#include "foundation/result_codes.h"

namespace kinematics {

inline constexpr ResultCode kOk = ORX_ERROR_SUCCESS;
inline constexpr ResultCode kBadArgument = ORX_ERROR_BAD_ARGUMENT;
inline constexpr ResultCode kNotFound = ORX_ERROR_NOT_FOUND;
inline constexpr ResultCode kNotInitialized = ORX_ERROR_NOT_INITIALIZED;
// A text file or block with bad syntax.
inline constexpr ResultCode kInvalidFormat = ORX_ERROR_INVALID_FORMAT;
inline constexpr ResultCode kFileAccess = ORX_ERROR_FILE_ACCESS;
inline constexpr ResultCode kAlreadyExists = ORX_ERROR_ALREADY_EXISTS;
// An iterative solve that ran out of iterations.
inline constexpr ResultCode kTimeout = ORX_ERROR_TIMEOUT;
// A sample or a data set that cannot be solved.
inline constexpr ResultCode kBadInputData = ORX_ERROR_BAD_INPUT_DATA;
// Specs that are damaged or not specs at all.
inline constexpr ResultCode kInvalidSpecs = ORX_ERROR_INVALID_SPECS;
inline constexpr ResultCode kIndexOutOfRange = ORX_ERROR_INDEX_OVER_LIMIT;

}  // namespace kinematics
