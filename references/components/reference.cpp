/*
 * Supplies the default behaviour of components and references. The component interface answers
 * each operation with "not implemented", and derived classes override what they offer. A reference
 * converts program text to ANSI on the way into its Init and on the way out of its export, so
 * derived classes supply just the two pure virtual forms for these conversions. Fits go through
 * the reference's own work frames and statistics, which therefore describe its own fits.
 */
#include "references/components/reference.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "foundation/error_raising.h"
#include "foundation/text/text_conversion.h"
#include "references/fits/point_set_best_fit.h"

ResultCode cAbstractComponent::LoadAndCheckKind(std::string_view /*path*/, bool* /*ok*/)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}

ResultCode cAbstractComponent::Init(const char* /*text*/, std::size_t /*length*/)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}

ResultCode cAbstractComponent::Init(std::string_view /*path*/)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}

ResultCode cAbstractComponent::InitFromText(std::string_view /*text*/, int /*flag*/)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}

ResultCode cAbstractComponent::ExportVarsBlock(std::string& /*out*/, std::string_view /*prefix*/)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}

ResultCode cAbstractComponent::ExportVarsBlock(std::string* /*ansiOut*/)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}

// Unlike the interface's version this returns 0 and clears `ok`, so a caller has to look at `ok`
// and not at the code alone.
ResultCode cReference::LoadAndCheckKind(std::string_view /*path*/, bool* ok)
{
    if (ok != nullptr) *ok = false;
    return 0;
}

ResultCode cReference::InitFromText(std::string_view text, int /*flag*/)
{
    // The whole converted text: a code page with several bytes per character has
    // more bytes than the text has characters.
    const std::string ansi = WStringToAnsiString(text);
    // Init is pure virtual in cReference, so this runs the derived class's loader and returns its
    // code unchanged.
    return Init(ansi.data(), ansi.size());
}

// The export goes into a local text and `ansiOut` is assigned last, so a failed export leaves the
// caller's string as it was.
ResultCode ExportAsAnsi(const char* method, std::string* ansiOut,
                        const std::function<ResultCode(std::string&)>& exportText)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(method, result, [&]() -> ResultCode {
        if (ansiOut == nullptr) RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "Invalid argument");
        std::string text;
        if (const ResultCode code = exportText(text); code != 0)
            RaiseErrorCode(result, code, "ExportVarsBlock -> 0x%lx (%s)", code, GetErrorText(code));
        *ansiOut = WStringToAnsiString(text);
        return 0;
    });
}

ResultCode cReference::ExportVarsBlock(std::string* ansiOut)
{
    // The two-argument call picks the derived class's writer, not this method again.
    return ExportAsAnsi("cReference::ExportVarsBlock", ansiOut,
                        [this](std::string& text) { return ExportVarsBlock(text, ""); });
}

ResultCode cReference::InitFromPoints(std::string_view /*text*/, platform::Clock& /*clock*/)
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}

int cReference::GetLockState() const
{
    // Enabled is tested first: a reference that is locked but disabled reports 0, not 2.
    if (m_bEnabled == 0) return 0;
    return m_bLocked != 0 ? 2 : 1;
}

std::string cReference::GetStatusText(int /*result*/, bool /*showBestFit*/) const
{
    return {};
}

void cReference::OnLockChanged(int /*result*/, IReferenceLockActions& /*actions*/) {}

// For example, "12ab-34" becomes 12ab34 and gives 0x12ab34, while "12xy" stops at the x and gives
// 0x12.
uint64_t cReference::GetId() const
{
    std::string digits;
    for (const char c : m_strGUID)
        if (c != '-') digits += c;
    // The minimum keeps resize from padding a short text with null characters. Sixteen hexadecimal
    // digits fill 64 bits exactly, so the number cannot overflow.
    digits.resize(std::min<std::size_t>(digits.size(), 16));
    const auto hexEnd = std::find_if(digits.begin(), digits.end(), [](char c) {
        // The cast is needed because isxdigit is undefined for negative char values, which bytes
        // above 127 can be.
        return std::isxdigit(static_cast<unsigned char>(c)) == 0;
    });
    uint64_t id = 0;
    // With no leading digit the range is empty, from_chars fails and `id` keeps its 0.
    std::from_chars(digits.data(), digits.data() + (hexEnd - digits.begin()), id, 16);
    return id;
}

int cReference::BestFit(std::span<const sGeoPoint> measured, std::span<const sGeoPoint> nominal,
                        sGeoTransform& out, double tolerance, int mask)
{
    // Success is 1 here, the reverse of the ResultCode methods, where 0 means success.
    return BestFitPointSets(measured, nominal, m_FitFrameA, m_FitFrameB, out, tolerance, mask, m_Statistics);
}
