// The data-set object: its header variables, its scans and their access.

#include "references/calibdata/calib_data_set.h"

#include <string>

#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "platform/format.h"

namespace {

// Holds the data set's life cycle, its indexed access and the raw file steps that the reading and
// writing code builds on. A header table drives the declaration of the variables; creating a set
// declares them, stamps the date and writes the file, while opening one hands over to the reader.
// Access goes from scan to pass to scan line, each level checking its own index after the level
// above has passed. The counting methods share one traversal, and the low-level helpers turn
// failed file calls into raised errors.
struct sHeaderVariable {
    const char* name;
    uint32_t type;
};

// The header variables in the order InitVars declares them.
constexpr sHeaderVariable kHeaderVariables[] = {
    {"Type", VT_TEXT},
    {"Creation date", VT_DATE_TIME},
    {"Modification date", VT_DATE_TIME},
    {"Script name", VT_TEXT},
    {"Script modification date", VT_DATE_TIME},
    {"Inputs", VT_TEXT},
    {"Computer name", VT_TEXT},
    {"User name", VT_TEXT},
    {"Script interpreter", VT_TEXT},
    {"Script interpreter version", VT_TEXT},
    {"Arm ID", VT_INT},
    {"Components identifiers", VT_UINT64_LIST},
    {"Nb encoders", VT_INT},
    {"Nb latches per point", VT_INT},
    {"Artefact", VT_TEXT_MAP},
    {"Ambient temperature", VT_DOUBLE},
    {"Encoders temperatures", VT_DOUBLE_LIST},
    {"User comment", VT_TEXT},
    {"Probe", VT_TEXT_MAP},
    {"Body content", VT_TEXT_LIST},
    {"Body storage type", VT_TEXT},
    {"Arm", VT_TEXT_MAP},
    {"Angles calculation method", VT_INT_LIST},
    {"Base temperature", VT_DOUBLE},
    {"Script step", VT_TEXT},
    {"Arm specs", VT_TEXT_MAP},
    {"Profile", VT_TEXT_MAP},
    {"Scanner", VT_TEXT_MAP},
    {"TypeParameters", VT_TEXT},
};
static_assert(std::size(kHeaderVariables) == 29);

}  // namespace

// The clock is kept by reference, so it must outlive the data set.
CCalibDataSet::CCalibDataSet(platform::Clock& clock) : m_Clock(clock) {}

CCalibDataSet::~CCalibDataSet()
{
    Clear();
    // Clear leaves the compression state alone, so its buffers are released separately.
    FreeZlibBuffers();
}

// The script interpreter strings, the row parsing method, the set-of-fields index and the verbose
// flag keep their values.
bool CCalibDataSet::Clear()
{
    m_Vars.Clear();
    m_LstScans.clear();  // each scan line frees its point array
    m_dwNbLatchesPerPoint = 0;
    m_dwBinaryBodyVersion = 0;
    return true;
}

bool CCalibDataSet::InitVars()
{
    m_Vars.Clear();
    for (const sHeaderVariable& variable : kHeaderVariables)
        m_Vars.Add(variable.name, std::make_unique<cVariable>(variable.type));
    // Sets the header variable only; the member m_dwNbLatchesPerPoint is not touched here.
    m_Vars.SetInt("Nb latches per point", 1);
    return true;
}

bool CCalibDataSet::Create(std::string_view path)
{
    bool bResult = false;
    return KELT_GUARDED("CCalibDataSet::Create", bResult, [&] {
        Clear();
        InitVars();
        // Stamped before WriteToFile, which puts the header on disk.
        m_Vars.SetDateTime("Creation date", m_Clock.LocalTime());
        if (!cBaseFile::Create(path, false)) return false;
        // A result code of 0 means success, hence the comparison.
        return WriteToFile(CALIB_STORAGE_AS_HEADER_SAYS, true) == 0;
    });
}

bool CCalibDataSet::Open(std::string_view path, bool bReadOnly, bool bReadValidPointsOnly,
                         bool bUncompressOnTheFly)
{
    if (!cBaseFile::Open(path, bReadOnly, false)) return false;
    return ReadFromFile(bReadValidPointsOnly, bUncompressOnTheFly);
}

void CCalibDataSet::Close()
{
    Clear();
    cBaseFile::Close();
}

sCalibScan& CCalibDataSet::GetScan(int32_t dwScan)
{
    // The negative test comes first because -1 cast to size_t would become a huge index. An empty
    // set raises for every index, and the raised text is the same for both bounds.
    RaiseIfFailed(dwScan < 0 || static_cast<std::size_t>(dwScan) >= m_LstScans.size(),
                  "dwScan < (int)m_LstScans.size()");
    return m_LstScans[static_cast<std::size_t>(dwScan)];
}

sCalibPass& CCalibDataSet::GetPass(int32_t iScan, int32_t dwPass)
{
    // A bad scan index raises here, before the pass index is looked at.
    sCalibScan& scan = GetScan(iScan);
    RaiseIfFailed(dwPass < 0 || static_cast<std::size_t>(dwPass) >= scan.LstPasses.size(),
                  "dwPass < (int)pScan->LstPasses.size()");
    return scan.LstPasses[static_cast<std::size_t>(dwPass)];
}

sCalibScanLine& CCalibDataSet::GetPassElt(int32_t iScan, int32_t iPass, int32_t dwPassElt)
{
    sCalibPass& pass = GetPass(iScan, iPass);
    RaiseIfFailed(dwPassElt < 0 || static_cast<std::size_t>(dwPassElt) >= pass.LstPassElts.size(),
                  "dwPassElt < (int)pPass->LstPassElts.size()");
    return pass.LstPassElts[static_cast<std::size_t>(dwPassElt)];
}

// An index past the end gives 0 instead of raising. With two scans of 2 and 3 passes, -1 gives 5,
// 1 gives 3 and 2 gives 0.
std::size_t CCalibDataSet::GetNbPasses(int32_t iScan) const
{
    if (iScan < 0) {
        std::size_t count = 0;
        for (const sCalibScan& scan : m_LstScans) count += scan.LstPasses.size();
        return count;
    }
    if (static_cast<std::size_t>(iScan) >= m_LstScans.size()) return 0;
    return m_LstScans[static_cast<std::size_t>(iScan)].LstPasses.size();
}

namespace {

// Calls `visit` for every scan line selected by (iScan, iPass), -1 meaning all.
template <class Visit>
void ForEachScanLine(CCalibDataSet& set, int32_t iScan, int32_t iPass, Visit&& visit)
{
    if (iScan < 0) {
        // A pass index only has meaning within a scan, so this combination is refused before any
        // line is visited.
        if (iPass >= 0) RaiseError("iScan is unspecified, iPass must be unspecified");
        for (const sCalibScan& scan : set.m_LstScans)
            for (const sCalibPass& pass : scan.LstPasses)
                for (const sCalibScanLine& line : pass.LstPassElts) visit(line);
        return;
    }
    if (iPass < 0) {
        for (const sCalibPass& pass : set.GetScan(iScan).LstPasses)
            for (const sCalibScanLine& line : pass.LstPassElts) visit(line);
        return;
    }
    for (const sCalibScanLine& line : set.GetPass(iScan, iPass).LstPassElts) visit(line);
}

}  // namespace

std::size_t CCalibDataSet::GetNbScanLines(int32_t iScan, int32_t iPass)
{
    std::size_t count = 0;
    ForEachScanLine(*this, iScan, iPass, [&](const sCalibScanLine&) { ++count; });
    return count;
}

std::size_t CCalibDataSet::GetNbScanPoints(bool bValidOnly, int32_t iScan, int32_t iPass)
{
    std::size_t count = 0;
    // Adds up the counters stored in the lines without touching the point arrays, which may be
    // null.
    ForEachScanLine(*this, iScan, iPass, [&](const sCalibScanLine& line) {
        count += bValidOnly ? line.dwNbValidScanPoints : line.dwNbScanPoints;
    });
    return count;
}

void CCalibDataSet::WriteBytes(std::string_view bytes, ResultCode& result, std::string_view errorFormat)
{
    if (!m_hFile.Write(bytes.data(), bytes.size())) {
        // Fetched straight after the failed write, before another system call can replace it.
        const uint32_t error = platform::GetLastError();
        // The code is passed twice: once to be stored in the result, once for the format, which
        // must take a number and then a text.
        RaiseErrorCode(result, error, errorFormat, error, GetErrorText(error));
    }
}

void CCalibDataSet::ReadExactly(std::span<std::byte> bytes, const char* errorText)
{
    std::size_t total = 0;
    // A read may deliver less than asked: 108 bytes can arrive as 100 and then 8. A read of zero
    // bytes means the file ended early and raises, which also keeps the loop from running forever.
    // An empty span reads nothing.
    while (total < bytes.size()) {
        std::size_t got = 0;
        if (!m_hFile.Read(bytes.data() + total, bytes.size() - total, got) || got == 0)
            RaiseError("%s", errorText);
        total += got;
    }
}

uint64_t CCalibDataSet::GetFilePosition()
{
    uint64_t position = 0;
    // Moving by 0 from the current position reports it without changing it.
    if (!m_hFile.Seek(0, platform::SeekOrigin::Current, &position))
        RaiseError("SetFilePointer -> %ld", platform::GetLastError());
    return position;
}

uint64_t CCalibDataSet::GetBytesLeftInFile()
{
    const uint64_t position = GetFilePosition();
    uint64_t size = 0;
    KELT_RAISE_UNLESS(GetSize(size) != false);
    // The values are unsigned, so a position beyond the end must give 0: size 100 and position 120
    // would otherwise wrap to a huge count.
    return size > position ? size - position : 0;
}
