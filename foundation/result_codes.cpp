/*
 * Turns a 32-bit result code into a readable text. GetErrorText answers 0 itself, then asks
 * TableText, which picks a family by the upper 24 bits of the code and a text by the low byte.
 * Whatever the tables do not cover goes to the system's own message lookup, and "No description"
 * is the last resort. The tables are constant and the result is a new string, so the lookup keeps
 * no state between calls; the thread's last error is put back after the system lookup.
 */
#include "foundation/result_codes.h"

#include <array>
#include <cstddef>
#include <span>

#include "platform/win32_error.h"

namespace {

// Texts of each family by low byte; nullptr where the family has no text.
constexpr std::array<const char*, 0x4E> kGeneralTexts{
    "Unknown error",  // 00
    "Bad argument",
    "Not implemented",
    "Not found",
    "Not connected",
    "Already connected",
    "No answer",
    "Bad answer",
    "Bad arm message length",
    "Bad slaveboard type",
    "Bad event type",
    "Unknown arm return code",
    "Arm status received",
    "No more element",
    "Check arm return code",
    "Insufficient buffer size",
    "Bad CRC",  // 10
    "Memory allocation failed",
    "Too many elements",
    "We were waiting for other readings",
    "Not initialized",
    "Interpolation error",
    "Invalid format",
    "Invalid specs",
    "Assembly not selected",
    "Arm model not initialized",
    "Probe model not initialized",
    "Error occurred accessing file",
    "Already exists",
    "Invalid memory blocks index",
    "Bad argument size",
    "Invalid size",
    "Index is over limit",  // 20
    "Time out reached",
    "Aborted by user",
    "SSID has not been found",
    "API returned an error",
    "Only works if wireless is ON",
    "Error occurred allocating some memory space",
    "Unsupported structure version",
    "Not supported by the arm",
    "Unknown exception",
    "MatLab threw an exception",
    "MatLab library returned an error",
    "Unsupported value",
    "Reference missing",
    "Bad environment",
    "Internal error",
    nullptr,  // 30
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Bad WiFi chipset",  // 37
    "Arm security ID component not found",
    "Arm security ID is corrupted",
    "Bad input data",
    "Not supported by probe",
    "Device not available",
    "Check report",
    "No probe board detected",
    "Calibration data doesn't seem to match the arm. Please check this issue with your local supplier.",
    "Unknown request",  // 40
    "Invalid combination",
    "Access denied",
    nullptr,
    nullptr,
    "Check SR API return code",  // 45
    "Nothing to do",
    "End of thread required",
    "Not ready, try later",
    "Hardware",
    "Communication driver",
    "Face not selected",
    "Bad accuracy",
    "Synchronisation issue",  // 4D
};

// The position in the list is the low byte of the code, so 0x25145407 gives "Receive wait
// timeout". A text inserted in the middle would shift the meaning of every code after it; new ones
// belong at the end, together with a larger array size. The size matters in both directions: too
// many texts do not compile, while missing ones at the end become nullptr and count as having no
// text.
constexpr std::array<const char*, 0x2E> kCommTexts{
    "Config file not opened",  // 00
    "Config file invalid",
    "Config file no counters",
    "Connection already open",
    "Memory allocation",
    "Connection already closed",
    "Receive wait failure",
    "Receive wait timeout",
    "Send wait failure",
    "Send wait timeout",
    "Connection not open",
    "Disconnected",
    "Reply node id",
    "Incorrect msg checksum",
    "Changed event code",
    "Invalid counter",
    "Reset not done",  // 10
    "Special record not supported",
    "Send retry failure",
    "Not initialized",
    "No boards found",
    "All boards not found",
    "Record data count",
    "Soft comm",
    "Hard comm",
    "CE break",
    "CE frame",
    "CE ioe",
    "CE overrun",
    "CE rxover",
    "CE rxparity",
    "No usb devices found",
    "No usb firmware file",  // 20
    "Invalid pid or vid",
    "Usb hardware error",
    "Tcp cannot create socket",
    "Tcp cannot connect",
    "Tcp invalid ip address",
    "Out of arm specs memory",
    "Usb firmware wrong version",
    "Loading usb firmware file",
    "Tcp cannot communicate",
    "No eprom",
    "No serial number pgm",
    "Eprom crc error",
    "Bad id switch",  // 2D
};

// Indexed like the other families: 0x25145502 gives "Wifi connection timed out". The last reason
// is 07, and a higher one falls through to the system lookup.
constexpr std::array<const char*, 0x08> kWifiTexts{
    "Wifi unknown error",
    "Wifi profile not found",
    "Wifi connection timed out",
    "No available wireless interface",
    "Could not initialize Wifi API",
    "Could not get available Wifi interfaces",
    "Could not connect to Wifi profile",
    "Warning! Windows is not currently managing wireless connections.",
};

// These texts are identifiers rather than sentences and reach the caller exactly as spelled here.
// The comments at every sixteenth entry give the low byte, which helps to check a position:
// 0x25145710 is "XREFERENCE_DATA_FILE_NOT_OPENED".
constexpr std::array<const char*, 0x3D> kFileTexts{
    "PROBE_FILE_NOT_OPENED",  // 00
    "PROBE_DATA_FILE_NOT_OPENED",
    "ARMSPECS_FILE_NOT_OPENED",
    "PROBE_FILE_CORRUPTED",
    "PROBE_DATA_FILE_CORRUPTED",
    "ARMSPECS_FILE_CORRUPTED",
    "ARM_CONFIGURATION_FILE_NOT_OPENED",
    "PLANE1",
    "PLANE2",
    "STATIC_DATA_FILE_NOT_OPENED",
    "STATIC_DATA_FILE_CORRUPTED",
    "LEAPFROG_DATA_FILE_NOT_OPENED",
    "LEAPFROG_DATA_FILE_CORRUPTED",
    "LEAPFROG_DATA_CORRUPTED",
    "LEAPFROG_DATA_COMPUTABLE",
    "CALIBRATE_FILE_NOT_OPENED",
    "XREFERENCE_DATA_FILE_NOT_OPENED",  // 10
    "XREFERENCE_DATA_FILE_CORRUPTED",
    "LEAPFROG_DATA_NOT_COMPUTABLE",
    "LINEAR_AXIS_FILE_NOT_OPENED",
    "LINEAR_AXIS_FILE_CORRUPTED",
    "GRIDVAQ_POINTS_FILE_NOT_OPEN",
    "GRIDVAQ_POINTS_FILE_CORRUPTED",
    "GRIDVAQ_NOMINAL_FILE_NOT_OPEN",
    "GRIDVAQ_NOMINAL_FILE_CORRUPTED",
    "GRIDVAQ_PATTERN_NOT_FOUND",
    "GRIDVAQ_PATTERN_INDETERMINANT",
    "GRIDVAQ_REFERENCE_CORRUPTED",
    "LINEAR_AXIS_SET_UP_PROBLEM",
    "LINEAR_AXIS_DATA_OUT_OF_RANGE",
    "LINEAR_AXIS_BEST_FIT_EXCEEDS_LIMIT",
    "TUNEUP_DATA_FILE_NOT_OPENED",
    "TUNEUP_SPEC_FILE_NOT_OPENED",  // 20
    "TUNEUP_SPEC_FILE_CORRUPTED",
    "TUNEUP_PROCESS_FAILED",
    "REPAIR_DATA_FILE_CORRUPTED",
    "FINE_TUNE_DATA_FILE_NOT_OPENED",
    "FINE_TUNE_DATA_FILE_CORRUPTED",
    "FINE_TUNE_SPEC_FILE_NOT_OPENED",
    "FINE_TUNE_SPEC_FILE_CORRUPTED",
    "FINE_TUNE_PROCESS_FAILED",
    "ROTARY_AXIS_FILE_NOT_OPENED",
    "ROTARY_AXIS_FILE_CORRUPTED",
    "ROTARY_AXIS_SET_UP_PROBLEM",
    "ROTARY_AXIS_DATA_OUT_OF_RANGE",
    "ROTARY_AXIS_BEST_FIT_EXCEEDS_LIMIT",
    "PROFILE_DATA_FILE_NOT_OPENED",
    "PROFILE_PROCESS_FAILED",
    "PROFILE_FILE_NOT_OPENED",  // 30
    "PROFILE_FILE_CORRUPTED",
    "PROFILE_FILE_UNWRITEABLE",
    "PROFILE_DATA_FILES_OUT_OF_RANGE",
    "CALIBRATE_FILE_CORRUPTED",
    "TEMP_DATA_FILE_NOT_OPENED",
    "TEMP_PROCESS_FAILED",
    "PLANE_BAR_DATA_FILE_NOT_OPENED",
    "PLANE_BAR_PROCESS_FAILED",
    "PLANE_BAR_FILE_NOT_OPENED",
    "PLANE_BAR_FILE_CORRUPTED",
    "PLANE_BAR_FILE_UNWRITEABLE",
    "PLANE_BAR_DATA_FILES_OUT_OF_RANGE",  // 3C
};

// Must keep the order of the MATH_ERROR_ values in the header, since nothing but the position ties
// a text to its code: 0x25145D03 is MATH_ERROR_NULL_VECTOR and takes the fourth entry.
constexpr std::array<const char*, 0x08> kMathTexts{
    "MATH_ERROR_UNKNOWN",
    "MATH_ERROR_NOT_IMPLEMENTED",
    "MATH_ERROR_ARGUMENTS",
    "MATH_ERROR_NULL_VECTOR",
    "MATH_ERROR_STRAIGHT_AND_PLANE_PARALLELS",
    "MATH_ERROR_STRAIGHTS_PARALLELS",
    "MATH_ERROR_STRAIGHT_AND_PLANE_PERPENDICULARS",
    "MATH_ERROR_ALLOCATION_FAILED",
};

// Ties the upper 24 bits of a code to its table. The span lets tables of different lengths share
// one type; it owns nothing and points into the constant arrays above, which live as long as the
// program.
struct Family {
    // The low byte must be 0, because TableText compares the base with a code whose low byte is
    // masked off.
    uint32_t base;
    std::span<const char* const> texts;
};

// The second older arm generation's family (0x251458xx) has no texts.
constexpr std::array<Family, 5> kFamilies{{
    {ORX_GENERAL_BASE, kGeneralTexts},
    {ORX_COMM_BASE, kCommTexts},
    {ORX_WIFI_BASE, kWifiTexts},
    {ORX_FILE_BASE, kFileTexts},
    {ORX_MATH_BASE, kMathTexts},
}};

// The bits shared by the family bases. The family digit, such as the E in 0x25145E00, is not part
// of them.
constexpr uint32_t kOwnCodeBits = 0x25145000;

// Gives nullptr for any code without a table text, which GetErrorText takes as the sign to ask the
// system. For 0x25145E42 the masked code matches the general family, and reason 0x42 selects
// "Access denied".
const char* TableText(uint32_t code)
{
    // Rejects ordinary Win32 numbers early: 5 has none of these bits. Passing the test is not yet
    // a match, since the loop still compares the upper 24 bits exactly.
    if ((code & kOwnCodeBits) != kOwnCodeBits) return nullptr;
    for (const Family& family : kFamilies) {
        if ((code & 0xFFFFFF00u) != family.base) continue;
        const uint32_t reason = code & 0xFFu;
        // Two cases end in nullptr here: a reason past the table, such as 0x4E in the general
        // family with its 78 entries, and a gap inside it, such as 0x30.
        return reason < family.texts.size() ? family.texts[reason] : nullptr;
    }
    // Reached by codes that carry the common bits but belong to no listed family, for example
    // 0x25145801.
    return nullptr;
}

}  // namespace

std::string GetErrorText(uint32_t code)
{
    // Has to come first: 0 is in no table and would otherwise be handed to the system lookup.
    if (code == ORX_ERROR_SUCCESS) return "No error";
    if (const char* text = TableText(code)) return text;
    // The lookup must not change what the caller reads as its last error.
    const uint32_t lastError = platform::GetLastError();
    // Codes of the system's own families that have no table text arrive here too, not only Win32
    // numbers.
    std::string text = platform::SystemErrorText(code);
    platform::SetLastError(lastError);
    return text.empty() ? std::string("No description") : text;
}

std::string GetLastErrorText()
{
    // The last error is read before any other work, but a Win32 call made between the failure and
    // this function can already have replaced it.
    return GetErrorText(platform::GetLastError());
}
