#include "references/reference_request.h"

#include <cstring>
#include <span>

#include "platform/text.h"

namespace {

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

int32_t ReferenceRequestLeapPosition(const sReferenceRequest& request)
{
    int32_t position = 0;
    std::memcpy(&position,
                reinterpret_cast<const std::byte*>(&request) + offsetof(sReferenceRequest, qwReferenceId),
                sizeof(position));
    return position;
}
