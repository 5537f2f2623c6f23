#pragma once
// The skin palette: 33 fixed colours compiled into the program (COLORREF,
// 0x00BBGGRR). Entry 1 is every dialog's background. Nothing changes it at run
// time.

#include <array>
#include <cstdint>

namespace ui {

using COLORREF = uint32_t;

inline constexpr std::array<COLORREF, 33> SkinPalette = {
    0x27251B, 0x4F4933, 0x787158, 0xFDFDFD, 0xCF9B28, 0xE9E9E9, 0xFDFDFD, 0xCF9B28, 0xA0A0A0,
    0x2F9E4E, 0x02BEFD, 0x3741EF, 0xCE9B2C, 0x09C7FF, 0x0095D7, 0x151309, 0x4E4201, 0xCF9B28,
    0xFDFDFD, 0xE9E9E9, 0xB7970A, 0xC8C8C8, 0x4E4831, 0xFDFDFD, 0xE2AF40, 0x09C7FF, 0xDCDCDC,
    0xC8C8C8, 0xA0A0A0, 0x787878, 0xC8C8C8, 0xA0A0A0, 0x787878,
};

inline constexpr uint8_t GetRValue(COLORREF colour)
{
    return colour & 0xFF;
}
inline constexpr uint8_t GetGValue(COLORREF colour)
{
    return (colour >> 8) & 0xFF;
}
inline constexpr uint8_t GetBValue(COLORREF colour)
{
    return (colour >> 16) & 0xFF;
}

}  // namespace ui
