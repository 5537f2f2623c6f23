/*
 * Holds what the four locator kinds share: loading, the check of a reading, and the reports of a
 * lock change. Text is loaded by way of a private temporary file, so one file reader serves both
 * sources. A check moves the reading by the current transform, runs the lock algorithm on it and
 * keeps the locked flag in step. Its result is what the status text and the macro start expect as
 * their input.
 */
#include "references/components/vaq.h"

#include "foundation/error_raising.h"
#include "platform/folders.h"
#include "platform/io/file_handle.h"
#include "platform/text.h"
#include "platform/win32_error.h"
#include "references/files/reference_folders.h"
#include "references/geometry/geometry_transforms.h"

namespace {

// Deletes a temporary file when it goes out of scope.
class cTemporaryFile {
public:
    explicit cTemporaryFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~cTemporaryFile() { platform::DeleteFile(m_path); }
    // Not copyable, since two owners would both delete the same path.
    cTemporaryFile(const cTemporaryFile&) = delete;
    cTemporaryFile& operator=(const cTemporaryFile&) = delete;

private:
    std::filesystem::path m_path;
};

}  // namespace

ResultCode cVAQ::LoadAndCheckKind(std::string_view path, bool* ok)
{
    const ResultCode code = Init(path);
    // `ok` compares the kind only, whatever Init returned, so a caller needs the code as well.
    if (ok != nullptr) *ok = m_nKind == OwnKind();
    return code;
}

ResultCode cVAQ::Init(const char* text, std::size_t length)
{
    ResultCode result = ORX_ERROR_FILE_ACCESS;
    return KELT_GUARDED("cVAQ::Init", result, [&]() -> ResultCode {
        // A file of this process only (mode 0600, a name nobody can guess) in the
        // service's own data folder.
        const std::filesystem::path folder = ReferencesDataFolder();
        platform::EnsureFolder(folder, 0700);
        platform::FileHandle file;
        std::filesystem::path path;
        if (!file.CreatePrivate(folder, "tmp", path))
            RaiseError("GetTempFileName -> %ld", static_cast<long>(platform::GetLastError()));
        // Created once the file exists. From here each way out, a raised error included, deletes
        // the file.
        const cTemporaryFile removeAtEnd(path);
        if (!file.Write(text, length))
            RaiseError("WriteFile -> %ld", static_cast<long>(platform::GetLastError()));
        // Closed before the reader opens the same file by name.
        file.Close();
        return Init(std::string_view(platform::FromNativePath(path)));
    });
}

int cVAQ::Check(sGeoFrame& first, sGeoFrame& second, sReferenceReading& reading)
{
    m_dProbeDiameter = reading.fProbeDiameter;
    // Set anew at each reading, so a changed MaxBestFit counts from the next one; the default of
    // 0.1 gives 0.2.
    m_dTolerance = 2.0 * reading.dMaxBestFit;
    // Both frames are moved before Evaluate runs, so it works on the transformed probe frame. Any
    // change it makes to the transform counts from the next reading, not for these frames.
    GeoTransformFrame(first, first, m_CurrentTransform);
    GeoTransformFrame(second, second, m_CurrentTransform);
    switch (Evaluate(first, reading.dwTick)) {
        case REFERENCE_LOCKED:
            m_bLocked = 1;
            return REFERENCE_LOCKED;
        case REFERENCE_UNLOCKED:
            m_bLocked = 0;
            return REFERENCE_UNLOCKED;
        case REFERENCE_ACTIVE:
            // Evaluate returns this value for "no change" in either state, so the locked flag
            // decides what is reported.
            return m_bLocked != 0 ? REFERENCE_ACTIVE : REFERENCE_NO_CHANGE;
        case REFERENCE_REST_REACHED:
            return REFERENCE_REST_REACHED;
        default:
            return REFERENCE_NO_CHANGE;
    }
}

std::string cVAQ::GetStatusText(int result, bool showBestFit) const
{
    if (result != REFERENCE_LOCKED && result != REFERENCE_UNLOCKED) return {};
    std::string line =
        platform::Format("%s - %s", StatusWord(), result == REFERENCE_LOCKED ? "LOCKED" : "UNLOCKED");
    // The fit is added for a lock only, and only by kinds that show it. A fit of 0.0421 prints as
    // 0.042 with three blanks before it, to fill eight places.
    if (result == REFERENCE_LOCKED && showBestFit && ShowsBestFit())
        line = platform::Format("%s \r\nBest Fit: %8.3f", line, m_dBestFit);
    return StatusHead() + std::string(kReferenceLineEnd) + line;
}

void cVAQ::OnLockChanged(int result, IReferenceLockActions& actions)
{
    if (result != REFERENCE_LOCKED && result != REFERENCE_UNLOCKED) return;
    const std::string& macro = result == REFERENCE_LOCKED ? m_strMacroEngaged : m_strMacroDisengaged;
    // RunMacro expects a command line that is not empty, so a reference without a macro is passed
    // over here.
    if (!macro.empty()) actions.RunMacro(macro);
}

std::string cVAQ::GetItemName() const
{
    return platform::AnsiToUtf8(m_strItemName).value_or(std::string());
}

void cTooVAQ::OnLockChanged(int result, IReferenceLockActions& actions)
{
    // The tool files are written before the base class starts the engaged macro, with the item
    // name in its stored ANSI form. An unlock leaves the files alone and only runs its macro.
    if (result == REFERENCE_LOCKED) actions.WriteToolFiles(m_strItemName);
    cVAQ::OnLockChanged(result, actions);
}
