// The probe file text of a probe's one-wire memory image (format 2): a 32-byte
// head (format, data length, CRC of the data) and the data area from byte 32.

#include <bit>
#include <cstring>
#include <span>

#include "arm/transport/orx_crc.h"
#include "foundation/text/text_format.h"
#include "legacyarms/tavero.h"

namespace {

constexpr uint8_t kProbeMemoryFormat = 2;
constexpr std::size_t kDataOffset = 32;
// 512 bytes of image less the 32-byte head leave 480 for data, so a length within this limit keeps
// the CRC span inside the image.
constexpr uint32_t kMaxDataLength = 480;

uint32_t Le32(const TaveroProbeMemory& image, std::size_t offset)
{
    // The lower three bytes stay below 2^24 as int. The top byte is made unsigned before its
    // shift, so a value such as 0x80 does not pass through a negative int.
    return image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 |
           static_cast<uint32_t>(image[offset + 3]) << 24;
}

float LeF32(const TaveroProbeMemory& image, std::size_t offset)
{
    return std::bit_cast<float>(Le32(image, offset));
}

std::string ValueLine(const char* prefix, double value)
{
    return prefix + FormatWStringNumbers("%f\n", value);
}

}  // namespace

bool CTavero::ProbeRecordToProbeFile(const TaveroProbeMemory& image, std::string& text)
{
    // The length follows the format byte directly and is therefore unaligned; Le32 puts it
    // together byte by byte.
    const uint32_t length = Le32(image, 1);
    // The length has to be checked before the CRC, because subspan does not check its range.
    if (image[0] != kProbeMemoryFormat || length > kMaxDataLength) return false;
    const uint16_t storedCrc = static_cast<uint16_t>(image[5] | image[6] << 8);
    if (ComputeCrc16Aug(std::span(image).subspan(kDataOffset, length)) != storedCrc) return false;

    const uint8_t version = image[32];
    const uint8_t type = image[33];
    std::string model;
    double location = 1, code = 1;
    bool custom = false, lastCal = false;
    // Version 0 has no name, location or code, so its floats start at byte 39. Later versions put
    // the name at 39 to 70, the location at 71 and the code at 72, which moves the floats to 73.
    std::size_t reals = 39;
    if (version != 0) {
        model.assign(reinterpret_cast<const char*>(&image[39]),
                     strnlen(reinterpret_cast<const char*>(&image[39]), 32));
        location = image[71];
        // One byte holds two flags and a six-bit code: 0xC5 sets lastCal and custom and leaves
        // code 5.
        const uint8_t codeByte = image[72];
        lastCal = (codeByte & 0x80) != 0;
        custom = (codeByte & 0x40) != 0;
        code = codeByte & 0x3F;
        reals = 73;
    }
    double plth = 0, b1rx = 0, b2rx = 0, ptmx = 0, ptmy = 0, pdia = 0, pdir = 0, pedg = 0;
    if (type == kTaveroProbeTypeBeam) {
        plth = LeF32(image, reals);
        b1rx = LeF32(image, reals + 4);
        b2rx = LeF32(image, reals + 8);
    } else if (type == kTaveroProbeTypeBall || type == kTaveroProbeTypeTouchTrigger) {
        // The fifth float depends on the type: a ball stores it in pdir, a touch trigger in pedg.
        // The other one stays 0, and its line is then left out below.
        ptmx = LeF32(image, reals);
        ptmy = LeF32(image, reals + 4);
        plth = LeF32(image, reals + 8);
        pdia = LeF32(image, reals + 12);
        (type == kTaveroProbeTypeBall ? pdir : pedg) = LeF32(image, reals + 16);
    }

    // The caller's text is first touched here, so a rejected image leaves it unchanged.
    text = FormatWStringNumbers("MODEL - %S\n", model);
    if (custom) text += "CUSTOM\n";
    if (lastCal) text += "LastCal=\n";
    text += "$$\n";
    if (type == kTaveroProbeTypeBeam) text += "BEAM 16\n";
    if (type == kTaveroProbeTypeTouchTrigger) text += "TRIGGER-OFF 6\n";
    // The number counts the value lines that follow. A ball has PCOD, PLOC, PLTH, PDIA, PTMX and
    // PTMY, which makes 6, and a nonzero PDIR adds the seventh.
    if (type == kTaveroProbeTypeBall) text += pdir != 0 ? "BALL 7\n" : "BALL 6\n";
    text += ValueLine("PCOD 0 ", code);
    text += ValueLine("PLOC 0 ", location);
    text += ValueLine("PLTH 1 ", plth);
    if (type == kTaveroProbeTypeBeam) {
        text += "B1MX 1  0.0\nB2MX 1  0.0\nB1MY 1  0.0\nB2MY 1  0.0\nB1MZ 1  0.0\nB2MZ 1  0.0\n";
        text += ValueLine("B1RX 1 ", b1rx);
        text += ValueLine("B2RX 1 ", b2rx);
        text += "B1RY 1  0.0\nB2RY 1  0.0\nB1RZ 1  0.0\nB2RZ 1  0.0\nBMDR 1  0.0\n";
    } else if (type == kTaveroProbeTypeBall || type == kTaveroProbeTypeTouchTrigger) {
        text += ValueLine(pdia == 0 ? "PDIA 0 " : "PDIA 1 ", pdia);
        text += ValueLine("PTMX 1 ", ptmx);
        text += ValueLine("PTMY 1 ", ptmy);
        if (pdir != 0) text += ValueLine("PDIR 0 ", pdir);
        if (pedg != 0) text += ValueLine("PEDG 0 ", pedg);
    }
    return true;
}
