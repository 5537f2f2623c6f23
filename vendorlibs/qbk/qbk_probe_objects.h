#pragma once
// The targets of the tracker object library as a probe change walks them: the
// target, the probe and scanner interfaces with their tip and face collections,
// and the measurement profiles with the custom trigger profile's options. Slots
// count as in qbk_objects.h.

#include "vendorlibs/qbk/qbk_objects.h"

namespace qbk {

// One target the tracker knows.
class ITarget : public IUnknown {
public:
    virtual HResult get_Name(std::u16string* text) = 0;         // slot 7
    virtual HResult get_TargetText(std::u16string* text) = 0;   // slot 8
    virtual HResult get_TargetText2(std::u16string* text) = 0;  // slot 9
    virtual HResult get_TargetValue(double* value) = 0;         // slot 10
    virtual HResult get_GuidText(std::u16string* text) = 0;     // slot 11

protected:
    ~ITarget() = default;
};

// A target with tips and faces: either tracker probe kind or the tracker-mounted scanner.
class IProbeTarget : public IUnknown {
public:
    virtual HResult get_ProbeNumberText(std::u16string* text) = 0;  // slot 14
    virtual HResult get_Identification(IUnknown** object) = 0;      // slot 16
    virtual HResult get_TipCollection(IUnknown** tips) = 0;         // slot 17
    virtual HResult get_FaceCollection(IUnknown** faces) = 0;       // slot 18

protected:
    ~IProbeTarget() = default;
};

// The tip or face collection of a probe target.
class ISelectionCollection : public IUnknown {
public:
    virtual HResult get_Selected(IUnknown** item) = 0;  // slot 9

protected:
    ~ISelectionCollection() = default;
};

// The measurement profile that measures on the scanner's triggers.
class ICustomTriggerProfile : public IUnknown {
public:
    virtual HResult get_Option1(IUnknown** option) = 0;        // slot 10
    virtual HResult get_Option3(IUnknown** option) = 0;        // slot 12
    virtual HResult get_Option2(IUnknown** option) = 0;        // slot 13
    virtual HResult get_NumericOption(IUnknown** option) = 0;  // slot 14

protected:
    ~ICustomTriggerProfile() = default;
};

class IIntegerOption : public IUnknown {
public:
    virtual HResult put_Value(int32_t value) = 0;  // slot 8

protected:
    ~IIntegerOption() = default;
};

class INumericOption : public IUnknown {
public:
    virtual HResult put_Value(double value) = 0;  // slot 10

protected:
    ~INumericOption() = default;
};

inline constexpr Guid IID_Reflector{
    0x123F643C, 0xA54C, 0x494E, {0x83, 0x23, 0xC9, 0x7A, 0x72, 0x78, 0xB2, 0x46}};
inline constexpr Guid IID_Target{
    0xF7870B5C, 0xFAA7, 0x40C3, {0x88, 0x2B, 0xFE, 0xA3, 0xEB, 0x84, 0x6C, 0x54}};
inline constexpr Guid IID_SecondKindProbe{
    0xC6D687F2, 0x063F, 0x43CD, {0x94, 0x74, 0xFB, 0x0E, 0xE8, 0xB4, 0x87, 0x4E}};
inline constexpr Guid IID_FirstKindProbe{
    0x41AEFFB4, 0x7364, 0x4075, {0x94, 0xD2, 0x6E, 0x57, 0x27, 0xAC, 0x6E, 0x77}};
inline constexpr Guid IID_ScannerTarget{
    0xFBD9892E, 0x4B1D, 0x49D7, {0xAF, 0xEE, 0xA4, 0x48, 0xBE, 0xF0, 0x1A, 0x1A}};
inline constexpr Guid IID_TipCollection{
    0x542EDE51, 0xFD78, 0x448E, {0xA8, 0x90, 0xD0, 0x4D, 0xA9, 0xB1, 0x74, 0x3D}};
inline constexpr Guid IID_ProbeFaceCollection{
    0x93508599, 0xB4A5, 0x43E9, {0x9A, 0x28, 0xB4, 0xCC, 0x17, 0x1D, 0x54, 0x9A}};
inline constexpr Guid IID_ProfileCollection{
    0x453BA83A, 0x03E1, 0x45F0, {0xBF, 0x8E, 0xF2, 0x4B, 0x8D, 0x0A, 0x47, 0xBA}};
inline constexpr Guid IID_CustomTriggerProfile{
    0xD810CF83, 0x67B3, 0x404D, {0xA4, 0x49, 0x13, 0x6B, 0x4A, 0x35, 0xA9, 0x30}};
inline constexpr Guid IID_ProfileOption1{
    0x7EB7685A, 0x4935, 0x4CD6, {0x90, 0xEB, 0xC1, 0xA4, 0xB1, 0x74, 0xED, 0x32}};
inline constexpr Guid IID_ProfileOption2{
    0x290DE770, 0x1960, 0x4AF1, {0xB6, 0x4A, 0xCC, 0x9F, 0x43, 0x64, 0xAB, 0xF3}};
inline constexpr Guid IID_ProfileNumericOption{
    0x05B930A9, 0x1188, 0x4326, {0xBF, 0xD1, 0x08, 0x73, 0xE9, 0x38, 0xBF, 0x77}};
inline constexpr Guid IID_ProfileOption3{
    0xC6987026, 0x4DFE, 0x458F, {0xB3, 0xCA, 0x85, 0x6C, 0xD8, 0xCD, 0x87, 0x73}};

}  // namespace qbk
