/*
 * Packs the armspecs files of the suite folder into one package, stores it in the arm and reads it
 * back to compare. StartSaveArmspecs runs the save on its own thread and waits for it; both share
 * the progress view through m_pSaveView, which is set before the thread starts and cleared once it
 * has ended. The save gathers the sources, settles the serial value in the calibration file, loads
 * and measures the files, and only then writes date, package and file count to the arm. When the
 * read-back does not match, the area is emptied again.
 */
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/files/text_file.h"
#include "foundation/log/log.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_armspecs_folders.h"
#include "legacyarms/tavero_armspecs_package.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/io/file_handle.h"
#include "platform/win32_error.h"

namespace {

constexpr int32_t kArmModelWithoutArmspecs = 7;
constexpr uint32_t kErrorOutOfArmspecsMemory = 0x25145426;
// The count is compared with >=, so 255 files are the most that can be saved and 256 are refused.
constexpr std::size_t kMaxArmspecsFiles = 256;
constexpr uint32_t kTextSaveFirst = 10004;
constexpr uint32_t kTextSaveSecond = 10208;

// One file to pack: where it lies and its stored name.
struct sArmspecsSource {
    std::string strPath;
    std::string strName;
    const char* logFormat = nullptr;  // the Trace line of its size, if any
};

// One Read may deliver fewer bytes than asked, so it is repeated until the buffer is full, a read
// fails or it gives 0 bytes. The result is true only when the whole measured size arrived; an
// empty file gives true with no bytes.
bool ReadArmspecsFileBytes(const std::string& path, std::vector<std::byte>& bytes)
{
    platform::FileHandle file;
    uint64_t size = 0;
    if (!file.Open(platform::ToNativePath(path), platform::FileAccess::Read,
                   platform::FileDisposition::OpenExisting) ||
        !file.GetSize(size))
        return false;
    bytes.resize(size);
    std::size_t got = 0, at = 0;
    while (at < bytes.size() && file.Read(bytes.data() + at, bytes.size() - at, got) && got > 0) at += got;
    bytes.resize(at);
    return at == size;
}

// Switches the library's scrambling of the armspecs files off while it lives.
class cScrambleOff {
public:
    cScrambleOff()
    {
        ZydeScramble(0, 0, 0, 1);
        ZydeScramble(0, 1, 0, 1);
    }
    // Runs on every way out of the save, early returns and raised errors included, so the
    // scrambling is not left off.
    ~cScrambleOff()
    {
        ZydeScramble(0, 0, 1, 1);
        ZydeScramble(0, 1, 1, 1);
    }
    // A copy would run the destructor a second time and switch the scrambling on while the first
    // object still needs it off.
    cScrambleOff(const cScrambleOff&) = delete;
    cScrambleOff& operator=(const cScrambleOff&) = delete;
};

// The files of one working folder in their packing order.
void AddFolderSources(std::vector<sArmspecsSource>& sources, const std::string& suite,
                      const std::string& folder, bool skipGridFile, const char* listedFormat)
{
    // The suite path is joined without a separator here, so it must already end in a backslash.
    const std::string base = suite + ArmspecsEntryName(suite, folder) + "\\";
    // The stored name takes the folder name as passed in, not the one found on disk: file
    // "armspecs" of folder "armdata" is stored as "\armdata\armspecs".
    auto add = [&](const std::string& file, const char* format) {
        sources.push_back({base + file, "\\" + folder + "\\" + file, format});
    };
    const auto exists = [&](const std::string& file) {
        return ArmspecsEntryKind(platform::ToNativePath(base + file)) == std::filesystem::file_type::regular;
    };
    // A null format means that no size line is traced, which is so for the two fixed files of
    // "armdata".
    const char* fixedFormat =
        folder == "armdata" ? nullptr : "File found in armdata.6sx folder: %s Size: %i\n";
    for (const char* file : {"armspecs", "KAV8AX.CFG"})
        if (exists(file)) add(file, fixedFormat);
    for (const std::string& file : ListArmspecsFiles(base, "probe.*")) add(file, listedFormat);
    // The grid file is left out where skipGridFile is set; the save sets it for "armdata" and not
    // for "armdata.s6x".
    for (const std::string& file : ListArmspecsFiles(base, "*.dat"))
        if (!skipGridFile || file != "gridfile.dat") add(file, listedFormat);
}

}  // namespace

std::string CTavero::CalibratConfigPath() const
{
    // Trailing backslashes are dropped first, so that the join below puts exactly one separator
    // before the folder name, whether or not the suite path ends in one.
    std::string folder = m_strSuiteFolder;
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const std::string calibrat = folder + "\\" + ArmspecsEntryName(folder, "Calibrat");
    return calibrat + "\\" + ArmspecsEntryName(calibrat, "Calibrat.cfg");
}

void CTavero::ArmspecsTransferProgress(uint32_t, uint32_t total)
{
    // Halved because SaveArmspecsToArm gives the view a range of half the package length; both
    // sides must use the same scale.
    if (m_pSaveView != nullptr) m_pSaveView->SetProgress(static_cast<int>(total / 2));
}

int CTavero::StartSaveArmspecs()
{
    // This model has no armspecs to store, so the call counts as done and no progress box is
    // opened.
    if (m_nArmModel == kArmModelWithoutArmspecs) return 1;
    std::unique_ptr<ui::IArmspecsSaveView> view;
    if (m_Options.pArmspecsDialogs != nullptr)
        view = m_Options.pArmspecsDialogs->OpenSaveProgress(GlobalTransEngine().GetString(kTextSaveFirst),
                                                            GlobalTransEngine().GetString(kTextSaveSecond));
    m_pSaveView = view.get();
    bool saved = false;
    std::thread saver;
    try {
        // The thread writes to the local `saved` through a reference, so this method must not
        // return before the join. An exception leaving a thread function would end the process,
        // hence the guarded call inside.
        saver = std::thread([this, &saved] {
            bool result = false;
            LogTrace("%s...", "CTavero::SaveArmspecsThread");
            saved = KELT_GUARDED("CTavero::SaveArmspecsThread", result, [&] { return SaveArmspecsToArm(1); });
        });
    } catch (const std::system_error&) {
        // The raised error unwinds `view`, so the member pointing to it is cleared first.
        m_pSaveView = nullptr;
        RaiseError("AfxBeginThread -> null");
    }
    // The thread is waited for, never the box: it closes once the save is over.
    saver.join();
    // Cleared before the view is destroyed, so the member does not point to a dead object.
    m_pSaveView = nullptr;
    view.reset();
    return saved ? 1 : 0;
}

// True means that the arm gave back the same bytes that were sent, or that the model has no
// armspecs. The arm is first written to after all files are read and the limits are checked, so a
// refused or unreadable set leaves what the arm holds untouched.
bool CTavero::SaveArmspecsToArm(int area)
{
    if (m_nArmModel == kArmModelWithoutArmspecs) return true;
    const platform::SystemTime now = m_context.clock.LocalTime();
    // Month, day and two-digit year: 5 March 2024 becomes "03/05/24".
    const std::string today =
        platform::Format("%02u/%02u/%02u", static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay),
                         static_cast<unsigned>(now.wYear % 100));
    const cScrambleOff scrambleOff;

    std::vector<sArmspecsSource> sources;
    AddFolderSources(sources, m_strSuiteFolder, "armdata", true,
                     "File found in armdata folder: %s Size: %i\n");
    AddFolderSources(sources, m_strSuiteFolder, "armdata.s6x", false,
                     "File found in armdata.6sx: %s Size: %i\n");

    // The serial value of the calibration file: first its text through the last
    // "-" and "0000", then the arm's serial number when it has one.
    std::string serial;
    ReadCalibratSerial(serial);
    const auto dash = serial.rfind('-');
    // "0602-1234" becomes "0602-0000". With several dashes the last one counts; without a dash, or
    // when no serial could be read, the value is just "0000".
    WriteCalibratSerial((dash == std::string::npos ? std::string() : serial.substr(0, dash + 1)) + "0000");
    const std::string calibrat = CalibratConfigPath();
    const bool withCalibrat = std::filesystem::is_regular_file(platform::ToNativePath(calibrat));
    // This comes after the "0000" form, so an arm with a serial number gets its own number into
    // the packed file, and an arm without one keeps the zeros.
    if (!m_strSerialNumber.empty()) WriteCalibratSerial(m_strSerialNumber);
    if (withCalibrat) sources.push_back({calibrat, "\\Calibrat\\Calibrat.cfg", "File found: %s Size: %i\n"});

    // Each file is measured after its last rewrite, so its size and bytes agree.
    std::vector<sArmspecsEntry> entries;
    // The sum starts at 4 and each file adds its size, the length of its stored name and 5. One
    // file of 100 bytes stored as "\armdata\armspecs" (17 characters) adds 122 and gives a total
    // of 126.
    uint32_t total = 4;
    for (const sArmspecsSource& source : sources) {
        // A file a restore would refuse is not read into memory either.
        std::error_code ec;
        // A size that cannot be had is not an error yet: the file goes on to
        // ReadArmspecsFileBytes, whose failure raises one.
        if (const uintmax_t size = std::filesystem::file_size(platform::ToNativePath(source.strPath), ec);
            !ec && size > kMaxArmspecsFile) {
            LogError("Armspecs file larger than %u bytes: %s", static_cast<unsigned>(kMaxArmspecsFile),
                     source.strPath);
            platform::SetLastError(kErrorOutOfArmspecsMemory);
            return false;
        }
        sArmspecsEntry entry{source.strName, {}};
        if (!ReadArmspecsFileBytes(source.strPath, entry.data))
            RaiseError("Error opening file: %hs", source.strPath);
        // The test is on the stored name, folder included; "armdata" and "Calibrat" do not contain
        // the word, so a file is not taken for text because of its folder.
        const bool textFile = source.strName.find("armspecs") != std::string::npos;
        // Read as text, a CR LF would arrive as one character: the file is not whole.
        const auto crlf = std::adjacent_find(
            entry.data.begin(), entry.data.end(),
            [](std::byte a, std::byte b) { return a == std::byte{'\r'} && b == std::byte{'\n'}; });
        if (textFile && crlf != entry.data.end())
            RaiseError("Armspecs file was corrupted or unreadable: %hs", source.strPath);
        const auto size = static_cast<uint32_t>(entry.data.size());
        if (source.logFormat != nullptr) LogTrace(source.logFormat, source.strName, static_cast<int>(size));
        total += size + static_cast<uint32_t>(source.strName.size()) + 5;
        entries.push_back(std::move(entry));
    }
    LogTrace("Number of files found: %i Total size: %i\n", static_cast<int>(entries.size()),
             static_cast<int>(total));
    // A set that a restore would refuse is not stored either.
    if (entries.size() >= kMaxArmspecsFiles || total > kMaxArmspecsFileSet) {
        platform::SetLastError(kErrorOutOfArmspecsMemory);
        return false;
    }
    // This is the sum computed above, before packing; the transfer and the comparison below use
    // the length of the finished package instead.
    m_nPackageSize = static_cast<int32_t>(total);

    std::vector<std::byte> package;
    if (!MakeArmspecsPackage(PackArmspecsFiles(entries), package)) return false;
    const auto length = static_cast<uint32_t>(package.size());
    if (m_pSaveView != nullptr) m_pSaveView->SetProgressRange(static_cast<int>(length / 2));
    const CVelcx::Progress progress = [this](uint32_t done, uint32_t all) {
        ArmspecsTransferProgress(done, all);
    };

    m_pArm->SaveLastCalDateToArmOrx(area, today);
    if (!m_pArm->SaveArmspecsToArm(area, package.data(), length, progress)) return false;
    // The count is written only after the package went through, so a failed transfer does not
    // announce new files.
    m_pArm->SaveNumFilesToArm(area, static_cast<uint32_t>(entries.size()));

    bool verified = false;
    uint32_t stored = 0;
    bool compressed = false;
    // The first call passes no buffer and yields only the stored length. The buffer is made and
    // filled only if that equals the length sent, and the length is checked again after the second
    // call.
    if (m_pArm->GetArmspecsFromArm(area, nullptr, stored, {}, compressed) && stored == length) {
        std::vector<std::byte> readBack(length);
        if (m_pArm->GetArmspecsFromArm(area, readBack.data(), stored, progress, compressed) &&
            stored == length) {
            verified = readBack == package;
            if (!verified) {
                LogError("Armspecs compare failed on verify\n");
                for (std::size_t i = 0; i < length; ++i)
                    if (readBack[i] != package[i]) LogTrace("error on compare\n");
            }
        }
    }
    if (!verified) ClearArmspecsInArm(area);
    return verified;
}

bool CTavero::ClearArmspecsInArm(int area)
{
    // A null pointer with length 0 stores an empty package. The result tells of this write alone;
    // the two calls after it do not change it.
    const bool result = m_pArm->SaveArmspecsToArm(area, nullptr, 0, {});
    m_pArm->SaveNumFilesToArm(area, 0);
    if (!m_pArm->ArmspecsAvailable()) m_pArm->SaveModelToArm(0);
    return result;
}

// Replaces the serial value in the sixth line of the calibration file, from the first digit to the
// end of the line: with "0602-0000", "Serial 0602-1234" becomes "Serial 0602-0000". A line without
// digits is replaced whole. A file with fewer than five line feeds gives false and is not
// rewritten.
bool CTavero::WriteCalibratSerial(const std::string& value) const
{
    const std::string path = CalibratConfigPath();
    std::string text;
    if (!ReadTextFile(path, text)) return false;
    std::size_t lineStart = 0;
    for (int i = 0; i < 5; ++i) {
        const auto feed = text.find('\n', lineStart);
        if (feed == std::string::npos) return false;
        lineStart = feed + 1;
    }
    // When the sixth line is the last and has no line feed, find gives npos and the end of the
    // text is taken.
    const auto lineEnd = std::min(text.find('\n', lineStart), text.size());
    const auto digit = text.find_first_of("0123456789", lineStart);
    // The digit search runs on past the line, so a digit found in a later line must not count.
    const std::size_t from = digit != std::string::npos && digit < lineEnd ? digit : lineStart;
    text.replace(from, lineEnd - from, value);
    return WriteTextFile(path, text);
}
