#pragma once
// The reference components: cAbstractComponent, the component interface, and
// cReference, what every reference (locator or leapfrog move) holds and offers.
// The reference holder owns every reference and calls it once per reading.
//
// Texts inside the program are UTF-8; the "ANSI" forms are in the configured code
// page. Public methods follow the error convention: a raised text is caught at
// the method's end, logged as "<Class::Method>(<line>) - <text>", and its code
// returned. 0x25145E02 stands for an operation a component does not offer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/result_codes.h"
#include "platform/clock.h"
#include "references/components/reference_check.h"
#include "references/fits/fit_statistics.h"
#include "references/geometry/geometry_types.h"
#include "references/reference_event.h"

class cAbstractComponent {
public:
    virtual ~cAbstractComponent() = default;

    // Loads the file at `path` and tells whether it is of this class's kind.
    virtual ResultCode LoadAndCheckKind(std::string_view path, bool* ok);
    // Loads from ANSI text.
    virtual ResultCode Init(const char* text, std::size_t length);
    // Loads from the file at `path`.
    virtual ResultCode Init(std::string_view path);
    // Loads from the program's text (converted to ANSI first); `flag` is not used.
    virtual ResultCode InitFromText(std::string_view text, int flag);
    // Appends the component's text, after `prefix`, to `out`.
    virtual ResultCode ExportVarsBlock(std::string& out, std::string_view prefix);
    // The text converted to ANSI; 0x25145E01 for no output.
    virtual ResultCode ExportVarsBlock(std::string* ansiOut);
};

class cReference : public cAbstractComponent {
public:
    using cAbstractComponent::Init;

    ResultCode LoadAndCheckKind(std::string_view path, bool* ok) override;
    ResultCode Init(const char* text, std::size_t length) override = 0;
    ResultCode InitFromText(std::string_view text, int flag) override;
    ResultCode ExportVarsBlock(std::string& out, std::string_view prefix) override = 0;
    ResultCode ExportVarsBlock(std::string* ansiOut) override;

    // Builds the reference from measured points (leapfrogs only).
    virtual ResultCode InitFromPoints(std::string_view text, platform::Clock& clock);
    virtual std::string GetKindName() const = 0;
    virtual int IsLeapfrog() const { return 0; }
    // Checks one reading given as the probe frame (first) and the arm frame
    // (second), both changed in place into the reference's frame; an
    // eReferenceLockResult.
    virtual int Check(sGeoFrame& first, sGeoFrame& second, sReferenceReading& reading) = 0;
    // 0 disabled, 1 enabled and unlocked, 2 enabled and locked (or active).
    virtual int GetLockState() const;
    virtual std::string GetStatusText(int result, bool showBestFit) const;
    virtual void OnLockChanged(int result, IReferenceLockActions& actions);
    virtual std::string GetItemName() const { return {}; }
    // The first 16 hexadecimal digits of the GUID text (dashes removed), read up
    // to the first other character; 0 for a text that starts with another one.
    virtual uint64_t GetId() const;
    virtual void SetId(uint64_t /*id*/) {}
    const std::string& GetDescription() const { return m_strDescription; }

    // The rigid transform that carries the measured points onto the nominal ones
    // (same order, at least 3); its residuals fill m_Statistics. 1, or 0 on failure.
    int BestFit(std::span<const sGeoPoint> measured, std::span<const sGeoPoint> nominal, sGeoTransform& out,
                double tolerance, int mask);

    int32_t m_nKind = 0;  // eReferenceKind; 0 until loaded
    int32_t m_bLoaded = 0;
    std::string m_strGUID;
    std::string m_strName;
    int32_t m_bExcluded = 0;  // kept out of the per-reading check
    int32_t m_bEnabled = 0;   // takes part in the per-reading check
    int32_t m_bLocked = 0;    // locators: locked; leapfrogs: the active one
    std::string m_strMacroEngaged;
    std::string m_strMacroDisengaged;
    std::string m_strSerialNumber;
    std::string m_strLocation;
    std::string m_strCustomer;
    std::string m_strDescription;
    sBestFitStatistics m_Statistics{};
    sGeoTransform m_CurrentTransform;
    int32_t m_nStorage = REFERENCE_STORAGE_SPECS;
    int32_t m_nMatchedIndices[3] = {0, 0, 0};

protected:
    sGeoFrame m_FitFrameA{};
    sGeoFrame m_FitFrameB{};
};

// The status texts end their lines with "\r\n", as the files do.
inline constexpr std::string_view kReferenceLineEnd = "\r\n";

// Appends a line of a reference file and its line end.
inline void AppendReferenceLine(std::string& out, std::string_view line)
{
    out += line;
    out += kReferenceLineEnd;
}

// The text that `exportText` writes, in the ANSI code page, into `ansiOut`: 0, the
// export's code, or 0x25145E01 for no output; a failure is logged as `method`'s.
ResultCode ExportAsAnsi(const char* method, std::string* ansiOut,
                        const std::function<ResultCode(std::string&)>& exportText);
