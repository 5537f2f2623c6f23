#pragma once
// CCalibDataSet: one calibration data set, the record of one calibration
// measurement made by a measuring script, both in memory and as its file.
//
// In memory: a header of 29 named variables (m_Vars) and a body of measured scan
// lines grouped into scans and passes. On disk: a narrow text file (ANSI code page,
// CR LF) holding "<KeltCalibData v0.15>", the header between "<Header>" and
// "</Header>", then the body between "<Body>" and "</Body>", either as TAB-separated
// text rows or as a binary body (versions 1 to 6 are read, version 6 is written,
// zlib-compressed in one piece or streamed).
//
// The file operations (Create, Open, WriteToFile, ReadFromFile and the binary
// writers and streamed reader) catch what is raised inside them, log it as
// "%s(%d) - %s" and return false or a result code. The access operations and the
// parsing steps raise their failure texts and do not catch. Every count read from
// a file is checked against the bytes left in the body and against the arrays of
// the records below before it is used. One thread at a time; no locks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "foundation/files/base_file.h"
#include "foundation/result_codes.h"
#include "foundation/variables/variable_list.h"
#include "platform/clock.h"

// The limits the in-memory records set.
inline constexpr uint32_t kCalibMaxEncoders = 8;
inline constexpr uint32_t kCalibMaxLatches = 8;
inline constexpr uint32_t kCalibMaxRawArmPos = 11;
inline constexpr uint32_t kCalibMaxInterArmPos = 11;
inline constexpr uint32_t kCalibMaxScanPoints = 8192;
inline constexpr std::size_t kCalibAuxBlockSize = 152;

// One encoder reading of one latch. The two carried words are produced by the
// measuring scripts; they are stored and written back as they are.
struct sCalibEncoderReading {
    int32_t lPosition = 0;
    uint16_t wCarried1 = 0;
    uint16_t wSin = 0;
    uint16_t wCos = 0;
    uint16_t wCarried2 = 0;
};

// [latch][encoder]
using tCalibEncoderLatches =
    std::array<std::array<sCalibEncoderReading, kCalibMaxEncoders>, kCalibMaxLatches>;
using tCalibLatchValues = std::array<std::array<double, kCalibMaxEncoders>, kCalibMaxLatches>;

// One arm encoder sample.
struct sCalibRawArmPos {
    uint8_t bValid = 0;  // 1 when the sample holds data
    tCalibEncoderLatches EncoderReadings{};
    uint32_t dwTimeStamp = 0;
    uint32_t dwTriggerIndex = 0;
};

// An arm position computed from the encoders.
struct sCalibArmPos {
    uint8_t bValid = 0;
    tCalibLatchValues Angles{};
    tCalibLatchValues Directions{};
    std::array<double, 3> XYZ{};
    std::array<double, 9> Matrix{};
    uint32_t dwExtra = 0;  // carried as it is (binary versions 5 and 6, intermediate positions)
};

struct sCalibScanPoint {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
    double I = 0.0;
    double J = 0.0;
    double K = 0.0;
    int32_t bValid = 0;  // non-zero for a valid point
};

// One measured point or scanner line. Move-only: the point array belongs to the
// scan line that holds it, and so to the data set.
struct sCalibScanLine {
    uint32_t dwNbRawArmPos = 0;  // 0 to 11
    std::array<sCalibRawArmPos, kCalibMaxRawArmPos> RawArmPositions{};
    std::array<uint8_t, kCalibAuxBlockSize> AuxBlock{};  // carried as it is
    uint32_t dwNbInterArmPos = 0;                        // 0 to 11
    std::array<sCalibArmPos, kCalibMaxInterArmPos> InterArmPositions{};
    sCalibArmPos ArmPos;
    std::array<double, 3> ProbeXYZ{};
    std::array<double, 9> ProbeMatrix{};  // its last three elements are the probe Z vector
    uint32_t dwNbScanPoints = 0;          // 0 to 8192; the size of pScanPoints
    uint32_t dwNbValidScanPoints = 0;
    std::unique_ptr<sCalibScanPoint[]> pScanPoints;  // null for a line read from a text row
    int32_t iProbing = 0;
    std::array<double, 3> VolXYZ{};
    std::array<double, 9> VolMatrix{};
    int32_t iProbeFace = 0;
    uint32_t dwLEDsUsed = 0;
    uint32_t dwLEDsVisible = 0;
};

struct sCalibPass {
    std::string Name;
    std::vector<sCalibScanLine> LstPassElts;
};

struct sCalibScan {
    std::string Name;
    std::vector<sCalibPass> LstPasses;
};

// The storage choice of CCalibDataSet::WriteToFile.
enum eCalibBodyStorage : uint32_t {
    CALIB_STORAGE_AS_HEADER_SAYS = 0,
    CALIB_STORAGE_BINARY = 1,
    CALIB_STORAGE_TEXT = 2,
};

// How the body rows are read (m_dwRowParsingMethod).
enum eCalibRowParsing : uint32_t {
    CALIB_ROWS_FIXED_COLUMNS = 0,
    CALIB_ROWS_BY_CONTENT = 1,
    CALIB_ROWS_BINARY = 2,
};

// The file wrapper of the system's data-set files; it adds nothing to cBaseFile.
class cKeltFile : public cBaseFile {};

class CCalibDataSet : public cKeltFile {
public:
    // `clock` gives the local time of the creation and modification dates.
    explicit CCalibDataSet(platform::Clock& clock = platform::SystemClock());
    ~CCalibDataSet() override;

    using cBaseFile::Create;
    using cBaseFile::Open;
    // Creates the file with a fresh header and an empty body (as "Body storage
    // type" says, empty: text). True when the file was created and written.
    virtual bool Create(std::string_view path);
    // Opens an existing file and reads it (ReadFromFile). False when the file
    // cannot be opened or read; what was read before a failure stays.
    virtual bool Open(std::string_view path, bool bReadOnly, bool bReadValidPointsOnly,
                      bool bUncompressOnTheFly);
    // Empties the data set (the header variables included) and closes the file.
    void Close() override;

    // Removes every header variable and every scan. Always true.
    bool Clear();
    // Declares the 29 header variables with empty values; "Nb latches per point" 1.
    bool InitVars();

    // Rewrites the whole file: header, then the body as text or binary (streamed
    // compression with `bCompressOnTheFly`). 0, or the code of the failing step.
    ResultCode WriteToFile(uint32_t dwStorage, bool bCompressOnTheFly);
    // Reads the whole file from its start into a fresh data set. False after a
    // logged failure, whose line number is that of the file line being read.
    bool ReadFromFile(bool bReadValidPointsOnly, bool bUncompressOnTheFly);

    // Lines 1 to 4 of the file: first line, "<Header>", the variables, "</Header>".
    std::string BuildHeaderText() const;
    ResultCode WriteTextualHeaderToFile();
    ResultCode WriteTextualBodyToFile();

    // Reading steps; they raise and do not catch.
    void ParseHeaderLine(std::string_view line);
    void ParseBodyRowFixed(std::string_view row, uint32_t dwPass, uint32_t dwPassElt, uint32_t dwLatch);
    void ParseBodyRowByContent(std::string_view row, uint32_t dwPass, uint32_t dwPassElt);
    // The id of a "Body content" entry (0 when unknown) and its number of fields.
    static uint32_t GetSetOfFieldsId(std::string_view name, uint32_t& dwNbFields);

    // Binary body, read right after the "<Body>" line; they raise and do not catch.
    void ParseBinaryBody(bool bReadValidPointsOnly, bool bUncompressOnTheFly);
    void ParseBinaryBody_V1();
    void ParseBinaryBody_V2();
    void ParseBinaryBody_V3();
    void ParseBinaryBody_V4();
    void ParseBinaryBody_V5();
    void ParseBinaryBody_V6(bool bReadValidPointsOnly);
    // 0; 0x25145E00 after a logged failure; 8 when memory ran out.
    ResultCode ParseBinaryBody_V6_UncompressOnTheFly(bool bReadValidPointsOnly);

    // Version 6 body, compressed in one piece or streamed. 0; the system error
    // code of a failed write; 8 when memory ran out; 0x25145E00 otherwise.
    ResultCode WriteBinaryBodyToFile();
    ResultCode WriteBinaryBodyToFile_CompressionOnTheFly();

    // Access operations; a negative index means "all". They raise on an index out
    // of range.
    sCalibScan& GetScan(int32_t dwScan);
    sCalibPass& GetPass(int32_t iScan, int32_t dwPass);
    sCalibScanLine& GetPassElt(int32_t iScan, int32_t iPass, int32_t dwPassElt);
    std::size_t GetNbPasses(int32_t iScan) const;
    std::size_t GetNbScanLines(int32_t iScan, int32_t iPass);
    std::size_t GetNbScanPoints(bool bValidOnly, int32_t iScan, int32_t iPass);

    cVariableList m_Vars;
    std::string m_sScriptInterpreter;
    std::string m_sScriptInterpreterVersion;
    uint32_t m_dwNbLatchesPerPoint = 0;
    uint32_t m_dwBinaryBodyVersion = 0;
    std::vector<sCalibScan> m_LstScans;
    uint32_t m_dwRowParsingMethod = CALIB_ROWS_FIXED_COLUMNS;
    int32_t m_iSetOfFieldsIndex = -1;
    bool m_bVerbose = false;  // Trace lines of the binary writers and readers

private:
    // The compression state of one streamed write or read.
    struct sZlibState {
        z_stream stream{};
        std::unique_ptr<Bytef[]> pOutBuffer;
        uInt dwOutBufferSize = 0;
        std::unique_ptr<Bytef[]> pInBuffer;
        uInt dwInBufferSize = 0;
        bool bInputSupplied = false;
        uint64_t qwCompressedLeft = 0;  // bytes of the compressed body not yet read from the file
    };

    class cRecordSource;
    class cFileRecordSource;
    class cBufferRecordSource;
    class cInflateRecordSource;

    // Reads the record sequence of `dwVersion` into new scans.
    void ReadRecordSequence(uint32_t dwVersion, cRecordSource& source, bool bReadValidPointsOnly);
    void ParseFileRecords(uint32_t dwVersion);
    void ParseCompressedRecords(uint32_t dwVersion, bool bReadValidPointsOnly);
    // Feeds the version-6 record sequence to `put`; returns the bytes produced.
    template <class Put>
    uint64_t ProduceRecordSequence(Put&& put);
    uint64_t GetUncompressedBodySize() const;

    // Streamed compression steps.
    std::size_t DeflateWrite(const void* data, std::size_t length, bool bFinish);
    std::size_t InflateRead(void* buffer, std::size_t length);
    // After the last record: the stream must end there, without further data.
    void InflateFinish();
    // One inflate call into the output room set; raises on a stream or data error.
    int InflateStep();
    // Hands the stream the next chunk of the compressed body, never reading past it.
    void ReadCompressedChunk();
    void FreeZlibBuffers();

    // Writes all bytes at the file position; a failure raises `errorFormat` with
    // the system error code and its text, and stores the code into `result`.
    void WriteBytes(std::string_view bytes, ResultCode& result,
                    std::string_view errorFormat = "WriteFile -> %ld (%s)");
    // Reads exactly `bytes.size()` bytes at the file position, else raises `errorText`.
    void ReadExactly(std::span<std::byte> bytes, const char* errorText);
    // The file position and the bytes after it.
    uint64_t GetFilePosition();
    uint64_t GetBytesLeftInFile();

    // "Nb encoders" and "Nb latches per point" of a text body: at least one latch;
    // with `bFixedColumns` at most 8 latches and 0 to 8 encoders (the arrays' sizes).
    void GetTextLayout(bool bFixedColumns, uint32_t& dwNbEncoders, uint32_t& dwNbLatches) const;
    // Body row i of a text body into scan 0.
    void ParseBodyRow(std::string_view row, uint32_t dwRowIndex);
    // At "</Header>": latches, row parsing method and their checks.
    void EndOfHeader();

    platform::Clock& m_Clock;
    sZlibState m_zlib;
};
