/*
 * Reads the fields of the packed request record and applies a modify request to a reference. The
 * text getters all go through TextAt, which takes a byte offset, and ApplyModifiedTexts builds on
 * those getters.
 */
#include "references/reference_request.h"

#include <cstring>
#include <span>

#include "platform/text.h"
#include "references/components/macro_program.h"
#include "references/components/reference.h"

namespace {

// Works on bytes from the start of the record, so no char16_t pointer into the packed struct is
// formed. The span stops at 260 units (520 bytes), the whole field.
std::string TextAt(const sReferenceRequest& request, std::size_t offset)
{
    const auto* bytes = reinterpret_cast<const std::byte*>(&request) + offset;
    return platform::ReadUtf16Field(std::span(bytes, kReferenceTextChars * sizeof(char16_t)));
}

}  // namespace

std::string ReferenceRequestPath(const sReferenceRequest& request)
{
    return TextAt(request, offsetof(sReferenceRequest, wszPath));
}

std::string ReferenceRequestName(const sReferenceRequest& request)
{
    return TextAt(request, offsetof(sReferenceRequest, wszName));
}

std::string ReferenceRequestMacroEngaged(const sReferenceRequest& request)
{
    return TextAt(request, offsetof(sReferenceRequest, wszMacroEngaged));
}

std::string ReferenceRequestMacroDisengaged(const sReferenceRequest& request)
{
    return TextAt(request, offsetof(sReferenceRequest, wszMacroDisengaged));
}

ResultCode ApplyModifiedTexts(const sReferenceRequest& request, cReference& reference)
{
    std::string engaged = ReferenceRequestMacroEngaged(request);
    std::string disengaged = ReferenceRequestMacroDisengaged(request);
    // Both macros are checked before the first assignment; a refused second macro must not leave a
    // new name behind.
    if (const ResultCode code = CheckMacroToKeep(engaged); code != 0) return code;
    if (const ResultCode code = CheckMacroToKeep(disengaged); code != 0) return code;
    reference.m_strName = ReferenceRequestName(request);
    reference.m_strMacroEngaged = std::move(engaged);
    reference.m_strMacroDisengaged = std::move(disengaged);
    return 0;
}

int32_t ReferenceRequestLeapPosition(const sReferenceRequest& request)
{
    int32_t position = 0;
    // Copies four of the eight id bytes; the upper four are ignored.
    std::memcpy(&position,
                reinterpret_cast<const std::byte*>(&request) + offsetof(sReferenceRequest, qwReferenceId),
                sizeof(position));
    return position;
}
