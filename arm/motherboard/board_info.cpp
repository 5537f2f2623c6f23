/*
 * Turns numeric codes into fixed English texts through three independent lookups that share no
 * state. What they return are string literals, so a caller may keep the pointer and must not free
 * it.
 */
#include "arm/motherboard/board_info.h"

const char* ArmKindLabel(uint32_t subType)
{
    switch (subType) {
        case 0:
            return "Undefined";
        case 1:
            return "6 axis";
        case 2:
            return "7 axis";
        case 3:
            return "6 axis haptic";
        case 4:
            return "7 axis haptic";
        // A null result means no label is known, so callers must test for it before printing.
        default:
            return nullptr;
    }
}

const char* EncoderModelLabel(uint32_t modelIndex)
{
    switch (modelIndex) {
        case 0:
            return "ZT30";
        case 1:
            return "ZT50";
        case 2:
            return "ZT80";
        case 3:
            return "ZT40-ROVA";
        case 4:
            return "ZT50-QTN";
        case 5:
            return "ZT40-GUP";
        case 6:
            return "ZT40-JW";
        // The index comes from four bits, so 15 (byte 0xF0) is its highest value; 7 to 14 have no
        // label.
        case 15:
            return "Factory image";
        default:
            return nullptr;
    }
}

const char* EncoderErrorText(uint32_t code)
{
    switch (code) {
        case 0:
            return "No error";
        case 257:
            return "Invalid Angle";
        case 260:
            return "Required accuracy of angle data are not given";
        case 271:
            return "Overflow at parameter values";
        case 276:
            return "Positive exposure dynamic overflow";
        case 277:
            return "Negative exposure dynamic overflow";
        case 301:
            return "Too less peaks detected";
        case 307:
            return "No peak decoding possible";
        case 309:
            return "Too less valid finepeaks";
        // Unlike the two label lookups, this one never returns null.
        default:
            return "No description";
    }
}
