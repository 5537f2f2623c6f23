// The texts of the camera library's result codes.

#include <array>
#include <cstdint>
#include <string>

#include "scanners/qzx/qzx.h"

namespace {

// Codes run consecutively within each group: first code, step, texts.
struct sTextGroup {
    // Code of the first text; the text at index i belongs to code first + i * step.
    int32_t first;
    // 1 where the codes rise from `first`, -1 where they fall. It must not be zero, since the
    // lookup divides by it.
    int32_t step;
    const char* const* texts;
    std::size_t count;
};

// Codes 1 to 7, given by position alone. In this and the following tables a text inserted in the
// middle shifts the code of each text after it, so new texts belong at the end.
constexpr const char* kPositive[] = {
    "string was found",
    "integer was found",
    "Z has an overflow",
    "float was found",
    "values are different",
    "values are equal",
    "connection to the camera established",
};

// Codes -1 down to -10; the third text, for example, belongs to -3.
constexpr const char* kFile[] = {
    "camera descriptor is a nullpointer",
    "nullpointer exception",
    "allocate memory failed",
    "file couldn't be read",
    "function wasn't successful",
    "write data to file failed",
    "no file found",
    "invalid filename",
    "invalid filetype",
    "file is not a qzcam update file",
};

// Codes -1000 down to -1053.
constexpr const char* kCamera[] = {
    "API is still initialized",
    "number of instances is to less",
    "number of instances is to much",
    "camera is still active",
    "camera is not active",
    "connection to camera can't be closed",
    "camera is not connected",
    "size of the read data doesn't match with the expected size",
    "numUserCB_RawData is equal to MAXNUM_SRCB_RAWDATA",
    "numUserCB_CamData is equal to MAXNUM_SRCB_CAMDATA",
    "numUserCB_DataExt is equal to MAXNUM_SRCB_CAMDATAEXT",
    "numUserCB_PixelMode is equal to MAXNUM_SRCB_PIXELMODE",
    "no valid CBtype",
    "no MPAR for the selected camera available",
    "no SYSPAR for the selected camera available",
    "newport or new IP are zero",
    "newip contain 4 times the value 255",
    "the width is zero",
    "the height is zero",
    "centerX is not between 0 and 1280",
    "centerY is not between 0 and 1280",
    "index is lesser then zero",
    "no trace was found",
    "index is greater than the maximum",
    "camera is not running",
    "another dattyp is expected",
    "values are not in range",
    "x coordinate of the calculated scale vektor is zero",
    "angle is greater than 15 degree, this is to much",
    "no y coordinate is greater than NONWORLDMARK",
    "lutWidth less than zero or greater than the MAXIMAGERSIZE",
    "lutHeight less than zero or greater than the MAXIMAGERSIZE",
    "item in the LUTinfo not found",
    "the width of the lut is zero",
    "the height of the lut is zero",
    "no image point was found",
    "range of startx and width is greatern than imager size",
    "correction lut is not valid",
    "correction lut version is not as expected",
    "step is less or equal zero",
    "widht *height / step is greater than 64*256",
    "maximum number of module reached in mode 0",
    "maximum number of module reached in mode 1",
    "gain is not between 0 and 15",
    "value is less than zero",
    "no connection to the camera established",
    "Parameterfile not found",
    "NULL pointer for argument",
    "Invalid Parameterset",
    "Row number out of range",
    "String Length out of range",
    "No valid LUT found in memory",
    "Parameter out of range",
    "Function not available for this sensor type",
};

// Codes -10000 down to -10014.
constexpr const char* kModules[] = {
    "Module Order: Name not found!",
    "Module: Get Next Line, Reference Name Not Found",
    "Profile Tracking, Reference Name Not Found",
    "Correlator, Reference Profiles File not found",
    "Profile Trigger, Reference Name Not Found",
    "Module: Calculator, Reference Name Not Found",
    "Module: Compare, Reference Name Not Found",
    "Module: Get Val, Reference Name Not Found",
    "Module: Logic, Reference Name Not Found",
    "Read Input, Reference Name Not Found",
    "Module: Send TCP, Reference Name Not Found",
    "Module: CMOS Setup, ROI Value < 0",
    "Module: CMOS Setup, StartX and Width must be a multiple of 8(32)",
    "Module: CMOS Setup, ROI  Exceeds Sensor Size",
    "Module: CMOS Setup, Gain Exceeds Limits 0..15",
};

// Taking the array by reference lets N be deduced, so the count follows the table when texts are
// added.
template <std::size_t N>
constexpr sTextGroup Group(int32_t first, int32_t step, const char* const (&texts)[N])
{
    return {first, step, texts, N};
}

// The four code ranges do not overlap, so at most one group matches a code and their order does
// not change the result. A table that grows must stay clear of the next range.
constexpr std::array<sTextGroup, 4> kGroups = {Group(1, 1, kPositive), Group(-1, -1, kFile),
                                               Group(-1000, -1, kCamera), Group(-10000, -1, kModules)};

}  // namespace

// Turns the code into an index for one group after another and takes the first that lies inside
// its table. For -1003 the first group gives -1004 and the second 1002, both outside; the third
// gives (-1003 + 1000) / -1 = 3, "camera is still active".
std::string CQZx::GetSRErrorText(int32_t code)
{
    if (code == 0) return "No error";
    for (const sTextGroup& group : kGroups) {
        // Computed in 64 bits because the difference can leave the 32-bit range, as with the
        // lowest int32_t minus 1.
        const int64_t index = (static_cast<int64_t>(code) - group.first) / group.step;
        // With steps of 1 and -1 the remainder is zero for any code. With a larger step it would
        // reject codes between two entries, which the truncating division would otherwise give a
        // neighbour's text.
        if ((static_cast<int64_t>(code) - group.first) % group.step == 0 && index >= 0 &&
            index < static_cast<int64_t>(group.count))
            return group.texts[index];
    }
    // An unknown code gives an empty text, so callers print the number beside it.
    return {};
}
