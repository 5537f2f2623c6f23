#pragma once
// The system's 32-bit result codes (ORX_error_labels) and their texts. 0 is
// success; the system's own codes carry the bits 0x25145000, the third hex digit
// from the right selects the family and the low byte the reason. Win32 error
// numbers share the same type and are returned unchanged.

#include <cstdint>
#include <string>

using ResultCode = uint32_t;

enum ORX_error_labels : uint32_t {
    ORX_ERROR_SUCCESS = 0,
    // Communication with the arm and other devices (0x251454xx).
    ORX_COMM_BASE = 0x25145400,
    // Wi-Fi link of the arm (0x251455xx).
    ORX_WIFI_BASE = 0x25145500,
    // Files and processes (0x251457xx).
    ORX_FILE_BASE = 0x25145700,
    // Library of the second older arm generation (0x251458xx), no texts.
    ORX_QUOLLA_BASE = 0x25145800,
    // Geometry of cMath (0x25145Dxx).
    ORX_MATH_BASE = 0x25145D00,
    // General codes (0x25145Exx).
    ORX_GENERAL_BASE = 0x25145E00,

    ORX_ERROR_UNKNOWN = 0x25145E00,
    ORX_ERROR_BAD_ARGUMENT = 0x25145E01,
    ORX_ERROR_NOT_IMPLEMENTED = 0x25145E02,
    ORX_ERROR_NOT_FOUND = 0x25145E03,
    ORX_ERROR_NOT_CONNECTED = 0x25145E04,
    ORX_ERROR_ALREADY_CONNECTED = 0x25145E05,
    ORX_ERROR_NO_ANSWER = 0x25145E06,
    ORX_ERROR_BAD_ANSWER = 0x25145E07,
    ORX_ERROR_NO_MORE_ELEMENT = 0x25145E0D,
    ORX_ERROR_INSUFFICIENT_BUFFER = 0x25145E0F,
    ORX_ERROR_BAD_CRC = 0x25145E10,
    ORX_ERROR_TOO_MANY_ELEMENTS = 0x25145E12,
    ORX_ERROR_NOT_INITIALIZED = 0x25145E14,
    ORX_ERROR_INVALID_FORMAT = 0x25145E16,
    ORX_ERROR_FILE_ACCESS = 0x25145E1B,
    ORX_ERROR_ALREADY_EXISTS = 0x25145E1C,
    ORX_ERROR_INVALID_SIZE = 0x25145E1F,
    ORX_ERROR_TIMEOUT = 0x25145E21,
    ORX_ERROR_ABORTED = 0x25145E22,
    ORX_ERROR_NOT_SUPPORTED_BY_ARM = 0x25145E28,
    ORX_ERROR_UNKNOWN_EXCEPTION = 0x25145E29,
    ORX_ERROR_UNSUPPORTED_VALUE = 0x25145E2C,
    ORX_ERROR_INTERNAL = 0x25145E2F,
    ORX_ERROR_BAD_INPUT_DATA = 0x25145E3A,
    ORX_ERROR_ACCESS_DENIED = 0x25145E42,

    // Geometry operations of cMath; the text of each is its name.
    MATH_ERROR_UNKNOWN = 0x25145D00,
    MATH_ERROR_NOT_IMPLEMENTED = 0x25145D01,
    MATH_ERROR_ARGUMENTS = 0x25145D02,
    MATH_ERROR_NULL_VECTOR = 0x25145D03,
    MATH_ERROR_STRAIGHT_AND_PLANE_PARALLELS = 0x25145D04,
    MATH_ERROR_STRAIGHTS_PARALLELS = 0x25145D05,
    MATH_ERROR_STRAIGHT_AND_PLANE_PERPENDICULARS = 0x25145D06,
    MATH_ERROR_ALLOCATION_FAILED = 0x25145D07,
};

// The text of any code: "No error" for 0, the table text for the system's own
// codes, the system's text for Win32 numbers, else "No description".
// Returned by value: no buffer is shared between threads.
std::string GetErrorText(uint32_t code);
// GetErrorText of the calling thread's last Win32 error.
std::string GetLastErrorText();
