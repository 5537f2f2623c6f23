// The reference-holder text: one block per reference,
//   "[SOR]", the kind, the enabled, locked (active) and excluded flags, the
//   reference's own text, "[EOR]".
// The reader trims every line; a block of an unknown kind, or whose reference is of
// another kind than the block says, is skipped, and a block that reaches the end
// of the text without "[EOR]" is dropped.

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/text/text_conversion.h"
#include "references/files/reference_factory.h"
#include "references/files/reference_text.h"
#include "references/holder/reference_holder.h"

namespace {

constexpr std::string_view kStartOfReference = "[SOR]";
constexpr std::string_view kEndOfReference = "[EOR]";

}  // namespace

ResultCode cReferenceHolder::Init(const char* text, std::size_t length)
{
    ResultCode result = ORX_ERROR_UNKNOWN_EXCEPTION;
    return KELT_GUARDED("cReferenceHolder::Init", result, [&]() -> ResultCode {
        const std::string content = AnsiToWideCharString(std::string(text, length).c_str());
        std::vector<std::string_view> lines = reftext::SplitAtLineFeeds(content);
        for (std::string_view& line : lines) line = reftext::Trim(line);
        std::size_t next = 0;
        const auto flagAt = [&](std::size_t index) {
            return index < lines.size() && reftext::LeadingInt(lines[index]) == 1;
        };
        while (next < lines.size()) {
            if (lines[next++] != kStartOfReference || next >= lines.size()) continue;
            const int32_t kind = reftext::LeadingInt(lines[next++]);
            std::unique_ptr<cReference> reference = MakeReferenceOfKind(kind);
            if (reference == nullptr) continue;  // its lines are passed over up to the next "[SOR]"
            reference->m_bEnabled = flagAt(next) ? 1 : 0;
            reference->m_bLocked = flagAt(next + 1) ? 1 : 0;
            reference->m_bExcluded = flagAt(next + 2) ? 1 : 0;
            next += 3;
            std::string block;
            while (next < lines.size() && lines[next] != kEndOfReference) {
                block += lines[next++];
                block += '\n';
            }
            if (next >= lines.size()) {
                LogWarn("cReferenceHolder::Init - A reference block without %s is dropped", kEndOfReference);
                break;
            }
            ++next;
            if (const ResultCode code = reference->InitFromText(block, 1); code != 0)
                RaiseErrorCode(result, code, "Error converting reference");
            if (reference->m_nKind != kind) {
                LogWarn("cReferenceHolder::Init - A reference of kind %d in a block of kind %d is skipped",
                        reference->m_nKind, kind);
                continue;
            }
            AddRef(std::move(reference));
        }
        return 0;
    });
}

ResultCode cReferenceHolder::ExportVarsBlock(std::string& out, std::string_view /*prefix*/)
{
    std::lock_guard lock(m_cs);
    for (const std::unique_ptr<cReference>& reference : m_References) {
        AppendReferenceLine(out, kStartOfReference);
        AppendReferenceLine(out, std::to_string(reference->m_nKind));
        AppendReferenceLine(out, reference->m_bEnabled != 0 ? "1" : "0");
        AppendReferenceLine(out, reference->m_bLocked != 0 ? "1" : "0");
        AppendReferenceLine(out, reference->m_bExcluded != 0 ? "1" : "0");
        if (const ResultCode code = reference->ExportVarsBlock(out, ""); code != 0) return code;
        AppendReferenceLine(out, kEndOfReference);
    }
    return 0;
}

ResultCode cReferenceHolder::ExportVarsBlock(std::string* ansiOut)
{
    return ExportAsAnsi("cReferenceHolder::ExportVarsBlock", ansiOut,
                        [this](std::string& text) { return ExportVarsBlock(text, ""); });
}
