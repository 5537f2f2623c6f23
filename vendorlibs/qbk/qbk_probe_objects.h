#pragma once
// The measurement profiles of the tracker object library as a probe change walks
// them, with the custom trigger profile's options. Slots count as in qbk_objects.h.

#include "vendorlibs/qbk/qbk_objects.h"

namespace qbk {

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

// A measurement profile of the collection (IID_Profile).
class IMeasurementProfile : public IUnknown {
public:
    virtual HResult Select() = 0;                        // slot 7
    virtual HResult get_Name(std::u16string* name) = 0;  // slot 8

protected:
    ~IMeasurementProfile() = default;
};

// A stationary profile and its accuracy object (IID_Accuracy).
class IStationaryProfile : public IUnknown {
public:
    virtual HResult get_Accuracy(IUnknown** accuracy) = 0;  // slot 10

protected:
    ~IStationaryProfile() = default;
};

class IAccuracy : public IUnknown {
public:
    virtual HResult get_Value(int32_t* value) = 0;  // slot 7
    virtual HResult put_Value(int32_t value) = 0;   // slot 8

protected:
    ~IAccuracy() = default;
};

// A continuous profile of either kind and its parameter object (IID_ProfileNumericOption).
class IContinuousProfile : public IUnknown {
public:
    virtual HResult get_Parameter(IUnknown** parameter) = 0;  // slot 10

protected:
    ~IContinuousProfile() = default;
};

class IProfileParameter : public IUnknown {
public:
    virtual HResult get_Value(double* value) = 0;  // slot 7
    virtual HResult put_Value(double value) = 0;   // slot 8

protected:
    ~IProfileParameter() = default;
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

inline constexpr Guid IID_ProfileCollection{
    0x453BA83A, 0x03E1, 0x45F0, {0xBF, 0x8E, 0xF2, 0x4B, 0x8D, 0x0A, 0x47, 0xBA}};
inline constexpr Guid IID_Profile{
    0x2703CCF4, 0x9C1C, 0x4E84, {0x9C, 0x0E, 0x0A, 0x22, 0x81, 0xE8, 0x49, 0x87}};
inline constexpr Guid IID_Accuracy{
    0xA375335F, 0x3F05, 0x4942, {0xA8, 0x70, 0x8B, 0xB2, 0x00, 0xFD, 0x40, 0x55}};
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
