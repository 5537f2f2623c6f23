// The temporary references file: the text of every temporary leapfrog followed by
// a separator line "==========". The file is always replaced whole (a private
// file renamed over it), so a failed write leaves it as it was.

#include "foundation/error_raising.h"
#include "foundation/text/text_conversion.h"
#include "platform/folders.h"
#include "platform/io/file_handle.h"
#include "platform/io/file_replace.h"
#include "platform/win32_error.h"
#include "references/components/leapfrog.h"
#include "references/files/reference_text.h"
#include "references/holder/reference_holder.h"

namespace {

constexpr std::string_view kSeparatorLine = "==========\r\n";
constexpr std::string_view kSeparatorStart = "=====";

}  // namespace

ResultCode cReferenceHolder::WriteTempStorage(const std::string& ansiText)
{
    return platform::ReplaceFileContent(m_TempRefsFile, ansiText) ? ResultCode{0}
                                                                  : ResultCode{ORX_ERROR_FILE_ACCESS};
}

// Puts the text on disk before the reference is held: a failed export, read or write raises before
// AddRef, so a reference whose text did not reach the file is not held. Ownership passes to the
// holder only at that last step; on the earlier exits the reference is destroyed with the
// parameter.
ResultCode cReferenceHolder::AddRefToTempStorage(std::unique_ptr<cReference> reference)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cReferenceHolder::AddRefToTempStorage", result, [&]() -> ResultCode {
        KELT_RAISE_UNLESS(reference != nullptr);
        std::lock_guard lock(m_cs);
        std::string text;
        if (const ResultCode code = reference->ExportVarsBlock(text, ""); code != 0)
            RaiseErrorCode(result, code, "pRef->ExportVarsBlock -> 0x%lx (%s)", code, GetErrorText(code));
        // Held already: written once, held once.
        if (HoldsGuid(reference->m_strGUID)) return 0;
        std::string file;
        // A symbolic link in the file's place is not followed: it is replaced.
        if (!reftext::ReadWholeFile(platform::FromNativePath(m_TempRefsFile), file, false)) {
            const uint32_t error = platform::GetLastError();
            // A missing file, or a link that cannot be resolved, counts as empty and the new text
            // starts the file. Any other read error has to stop here, because the write below
            // replaces the whole file and would drop the references that could not be read.
            if (error != platform::kErrorFileNotFound && error != platform::kErrorCantResolveFilename)
                RaiseErrorCode(result, ORX_ERROR_FILE_ACCESS, "Error reading file: %s (%lu)",
                               m_TempRefsFile.string(), error);
            file.clear();
        }
        file += WStringToAnsiString(text);
        file += kSeparatorLine;
        if (WriteTempStorage(file) != 0)
            RaiseErrorCode(result, ORX_ERROR_FILE_ACCESS, "Error writing file: %s (%lu)",
                           m_TempRefsFile.string(), platform::GetLastError());
        AddRef(std::move(reference));
        return 0;
    });
}

// Rebuilds the file from the references held in memory, so a change must reach m_References first.
// DeleteRefFromTempStorage and ModRefInTempStorage call it with m_cs locked and it locks m_cs
// again, so m_cs must be a mutex its owner can lock twice.
ResultCode cReferenceHolder::RewriteTempStorage()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cReferenceHolder::RewriteTempStorage", result, [&]() -> ResultCode {
        std::lock_guard lock(m_cs);
        std::string text;
        bool any = false;
        for (const std::unique_ptr<cReference>& reference : m_References) {
            if (reference->m_nStorage != REFERENCE_STORAGE_TEMPORARY) continue;
            any = true;
            // The same string goes into each call and the separator is added after it, so this
            // relies on ExportVarsBlock appending to the text rather than replacing it.
            if (const ResultCode code = reference->ExportVarsBlock(text, ""); code != 0)
                RaiseErrorCode(result, code, "pRef->ExportVarsBlock -> 0x%lx (%s)", code, GetErrorText(code));
            text += kSeparatorLine;
        }
        // With no temporary reference left the file is removed instead of being written empty;
        // LoadTempStorage then finds nothing to read.
        if (!any) return DeleteTempStorage();
        if (WriteTempStorage(WStringToAnsiString(text)) != 0)
            RaiseErrorCode(result, ORX_ERROR_FILE_ACCESS, "Error writing file: %s (%lu)",
                           m_TempRefsFile.string(), platform::GetLastError());
        return 0;
    });
}

ResultCode cReferenceHolder::DeleteTempStorage()
{
    platform::DeleteFile(m_TempRefsFile);
    return 0;
}

ResultCode cReferenceHolder::DeleteRefFromTempStorage(const cReference& reference)
{
    std::lock_guard lock(m_cs);
    if (const ResultCode code = DelRef(reference.GetId()); code != 0) return code;
    return RewriteTempStorage();
}

ResultCode cReferenceHolder::ModRefInTempStorage(const cReference& reference, const sReferenceRequest& record)
{
    std::lock_guard lock(m_cs);
    // The lambda edits the held reference, not the one passed in, which supplies just the id. A
    // failure code from ChangeReference leaves the file unwritten.
    const ResultCode code = ChangeReference(
        reference.GetId(), [&](cReference& held) { return ApplyModifiedTexts(record, held); });
    return code != 0 ? code : RewriteTempStorage();
}

// Collects lines into a block until a separator closes it, then turns the block into a leapfrog.
// Text after the last separator never becomes a reference, and a file that cannot be read loads
// nothing and returns 0.
ResultCode cReferenceHolder::LoadTempStorage()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("cReferenceHolder::LoadTempStorage", result, [&]() -> ResultCode {
        std::string file;
        if (!reftext::ReadWholeFile(platform::FromNativePath(m_TempRefsFile), file, false)) return 0;
        std::string block;
        for (const std::string_view line : reftext::SplitAtLineFeeds(file)) {
            // The test needs just the first five characters, so a carriage return left at the end
            // of the line does not matter.
            if (!line.starts_with(kSeparatorStart)) {
                block += line;
                block += '\n';
                continue;
            }
            auto leapfrog = std::make_unique<cLeapfrog>();
            if (const ResultCode code = leapfrog->Init(block.data(), block.size()); code != 0)
                RaiseErrorCode(result, code, "Error converting temporary reference");
            block.clear();
            // The temporary references of the file take part in the check.
            leapfrog->m_bEnabled = 1;
            // A leapfrog held already (written twice by an earlier version) is skipped.
            if (const ResultCode code = AddRef(std::move(leapfrog));
                code != 0 && code != ORX_ERROR_ALREADY_EXISTS)
                RaiseErrorCode(result, code, "AddRef -> 0x%lx (%s)", code, GetErrorText(code));
        }
        return 0;
    });
}
