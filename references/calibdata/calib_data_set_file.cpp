// The data-set file as a whole: writing it (header, body markers, body) and
// reading it line by line (first line, header, body markers, body rows).

#include <new>
#include <vector>

#include "foundation/error_raising.h"
#include "foundation/files/marker_name.h"
#include "foundation/text/text_conversion.h"
#include "foundation/text/text_format.h"
#include "platform/text.h"
#include "platform/win32_error.h"
#include "references/calibdata/calib_data_set.h"

namespace {

// Writes and reads the complete file around the body. Writing puts the current values into m_Vars,
// turns them into the header text and then picks a body writer. Reading is a state machine over
// text lines: header lines fill m_Vars, EndOfHeader derives from them how the body is stored, and
// the body then goes to ParseBinaryBody in one call or to ParseBodyRow line by line. The header
// must therefore be complete before the body in both directions.
constexpr char kFirstLine[] = "<KeltCalibData v0.15>";
constexpr std::size_t kLineBufferSize = 64000;

// The states of the reader.
enum eReadState {
    // The reader passes through these states in order. The one step back is from READ_BODY_ROWS to
    // READ_BODY_MARKER at the closing body marker.
    READ_FIRST_LINE = 0,
    READ_HEADER_MARKER = 1,
    READ_HEADER_LINES = 2,
    READ_BODY_MARKER = 3,
    READ_BODY_ROWS = 4,
};

// Raises "'%s' attended !" unless the marker text of `line` contains `expected`.
void ExpectMarker(std::string_view line, std::string_view expected)
{
    if (GetMarkerName(line).find(expected) == std::string::npos) RaiseError("'%s' attended !", expected);
}

// The comparison ignores case, so "Binary" counts too; any other value means a text body.
bool IsBinaryStorage(const cVariableList& vars)
{
    return platform::EqualsNoCase(vars.Get("Body storage type").m_sText, "binary");
}

}  // namespace

// The closing marker is appended directly to the variables, so their text has to end with a line
// break for the marker to stand on its own line, as the reader needs.
std::string CCalibDataSet::BuildHeaderText() const
{
    std::string variables;
    m_Vars.ToText(variables, "\r\n", false, " = ");
    return std::string(kFirstLine) + "\r\n<Header>\r\n" + variables + "</Header>\r\n";
}

ResultCode CCalibDataSet::WriteTextualHeaderToFile()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CCalibDataSet::WriteTextualHeaderToFile", result, [&]() -> ResultCode {
        WriteBytes(WStringToAnsiString(BuildHeaderText()), result);
        return 0;
    });
}

// Rewrites the file from its start and also changes the set itself, since the date, the
// interpreter and the storage type are stored in m_Vars. All of them must be set before the header
// is written, because its text is built from m_Vars.
ResultCode CCalibDataSet::WriteToFile(uint32_t dwStorage, bool bCompressOnTheFly)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CCalibDataSet::WriteToFile", result, [&]() -> ResultCode {
        // Checked before the file is cut, so a wrong choice leaves the file whole.
        if (dwStorage > CALIB_STORAGE_TEXT) RaiseError("Unsupported value %lu", dwStorage);
        m_Vars.SetDateTime("Modification date", m_Clock.LocalTime());
        m_Vars.SetString("Script interpreter", m_sScriptInterpreter);
        m_Vars.SetString("Script interpreter version", m_sScriptInterpreterVersion);

        if (!m_hFile.Seek(0, platform::SeekOrigin::Begin))
            RaiseError("SetFilePointer -> %ld", platform::GetLastError());
        // Cuts the file at its current position, so the seek to the start has to come first.
        if (!m_hFile.Truncate()) RaiseError("SetEndOfFile -> %ld", platform::GetLastError());

        // When neither value matches, the variable keeps its content and the body is written in
        // the storage it already names.
        if (dwStorage == CALIB_STORAGE_BINARY) m_Vars.SetString("Body storage type", "binary");
        if (dwStorage == CALIB_STORAGE_TEXT) m_Vars.SetString("Body storage type", "text");
        // Decided from the variable and not from dwStorage, so the body always has the form that
        // the header announces.
        const bool bBinary = IsBinaryStorage(m_Vars);

        ResultCode code = WriteTextualHeaderToFile();
        if (code != 0)
            RaiseErrorCode(result, code, "WriteTextualHeaderToFile -> %ld (%s)", code, GetErrorText(code));
        WriteBytes("<Body>\r\n", result);
        if (bBinary && bCompressOnTheFly) {
            code = WriteBinaryBodyToFile_CompressionOnTheFly();
            if (code != 0)
                RaiseErrorCode(result, code, "WriteBinaryBodyToFile_CompressionOnTheFly -> %ld (%s)", code,
                               GetErrorText(code));
        } else if (bBinary) {
            code = WriteBinaryBodyToFile();
            if (code != 0)
                RaiseErrorCode(result, code, "WriteBinaryBodyToFile -> %ld (%s)", code, GetErrorText(code));
        } else {
            code = WriteTextualBodyToFile();
            if (code != 0)
                RaiseErrorCode(result, code, "WriteTextualBodyToFile -> %ld (%s)", code, GetErrorText(code));
        }
        // The leading line break ends the last bytes of the body, so the marker starts a line.
        // After a binary body the reader sees it as an empty line and skips it.
        WriteBytes("\r\n</Body>\r\n", result);
        // Asks the system to write out its buffers, so that a failure that appears only then is
        // still returned to the caller.
        if (!m_hFile.Flush()) {
            const uint32_t error = platform::GetLastError();
            RaiseErrorCode(result, error, "FlushFileBuffers -> %ld (%s)", error, GetErrorText(error));
        }
        return 0;
    });
}

// Called once the closing header marker is read. It sets the fields ParseBodyRow and
// ParseBinaryBody depend on, so no body may be parsed before it.
void CCalibDataSet::EndOfHeader()
{
    m_dwNbLatchesPerPoint = static_cast<uint32_t>(m_Vars.Get("Nb latches per point").m_iValue);
    // Binary storage is tested first and wins even when "Body content" has entries; that list
    // matters for text bodies only.
    if (IsBinaryStorage(m_Vars))
        m_dwRowParsingMethod = CALIB_ROWS_BINARY;
    else if (m_Vars.Get("Body content").GetCount() > 0)
        m_dwRowParsingMethod = CALIB_ROWS_BY_CONTENT;
    else
        m_dwRowParsingMethod = CALIB_ROWS_FIXED_COLUMNS;
    if (m_dwRowParsingMethod != CALIB_ROWS_BINARY) {
        // A text body divides its rows by the latches and may index the arrays by them.
        uint32_t dwNbEncoders = 0;
        uint32_t dwNbLatches = 0;
        // The two numbers are not used afterwards. The call is made here so that a layout it
        // refuses stops the reading before ParseBodyRow divides by m_dwNbLatchesPerPoint.
        GetTextLayout(m_dwRowParsingMethod == CALIB_ROWS_FIXED_COLUMNS, dwNbEncoders, dwNbLatches);
    }
}

// Places the rows of a text body in scan 0, with one pass of a single scan line for every
// m_dwNbLatchesPerPoint rows. With 3 latches, row 6 opens pass 2 and row 7 belongs to it as latch
// 7 % 3 = 1. Rows must arrive in order from 0 without gaps, because the passes are appended as
// their first row comes.
void CCalibDataSet::ParseBodyRow(std::string_view row, uint32_t dwRowIndex)
{
    if (m_dwRowParsingMethod == CALIB_ROWS_BINARY)
        RaiseError("Body row parsing method %lu  not supported for reading", m_dwRowParsingMethod);
    if (dwRowIndex == 0) m_LstScans.emplace_back();
    if (dwRowIndex % m_dwNbLatchesPerPoint == 0) {
        sCalibPass pass;
        pass.LstPassElts.emplace_back();
        GetScan(0).LstPasses.push_back(std::move(pass));
    }
    // Reset before each row so that the parsing of one row does not start from the index the
    // previous row left.
    m_iSetOfFieldsIndex = -1;
    const auto dwPass = dwRowIndex / m_dwNbLatchesPerPoint;
    if (m_dwRowParsingMethod == CALIB_ROWS_FIXED_COLUMNS)
        ParseBodyRowFixed(row, dwPass, 0, dwRowIndex % m_dwNbLatchesPerPoint);
    else
        ParseBodyRowByContent(row, dwPass, 0);
}

void CCalibDataSet::ParseHeaderLine(std::string_view line)
{
    m_Vars.ParseLine(line);
}

bool CCalibDataSet::ReadFromFile(bool bReadValidPointsOnly, bool bUncompressOnTheFly)
{
    // The number logged with a failure is that of the file line being read.
    int iLine = 0;
    bool read = false;
    return RunGuarded(cGuardSite("CCalibDataSet::ReadFromFile", &iLine), read, kGuardMemoryLogged,
                      [&]() -> bool {
                          Clear();
                          InitVars();
                          if (!m_hFile.Seek(0, platform::SeekOrigin::Begin))
                              RaiseError("SetFilePointer -> %ld", platform::GetLastError());

                          std::vector<char> buffer(kLineBufferSize);
                          eReadState state = READ_FIRST_LINE;
                          // Separates the two ways of waiting for a body marker: before the first
                          // body, where the end of the file is an error, and after a closed body,
                          // where it is the normal end.
                          bool bBodySeen = false;
                          uint32_t dwRowIndex = 0;
                          for (;;) {
                              std::size_t length = 0;
                              if (!ReadLineA(buffer, length)) {
                                  // A false return means either end of file or a real failure, and
                                  // the last error tells them apart. It is fetched at once, before
                                  // another system call can replace it.
                                  const uint32_t error = platform::GetLastError();
                                  if (error != platform::kErrorHandleEof)
                                      RaiseError("ReadString -> %ld", error);
                                  // A file cut before its frame is complete is not a data set.
                                  if (state == READ_FIRST_LINE)
                                      RaiseError("End of file reached before '%s'", kFirstLine);
                                  if (state == READ_HEADER_MARKER)
                                      RaiseError("End of file reached before '%s'", "<Header>");
                                  if (state == READ_HEADER_LINES)
                                      RaiseError("End of file reached before '%s'", "</Header>");
                                  if (state == READ_BODY_ROWS)
                                      RaiseError("End of file reached before '%s'", "</Body>");
                                  // The other states have raised by now, so the reader is waiting
                                  // for a body marker.
                                  if (!bBodySeen) RaiseError("End of file reached before '%s'", "<Body>");
                                  return true;
                              }
                              // Counted before empty lines are skipped, so the number agrees with
                              // the text lines of the file. The bytes of a binary body are not
                              // counted.
                              ++iLine;
                              std::string converted = AnsiToWideCharString(buffer.data());
                              // A view into `converted`, so it is valid for this turn of the loop
                              // only.
                              const std::string_view line = TrimChar(converted, u' ');
                              if (line.empty()) continue;

                              switch (state) {
                                  case READ_FIRST_LINE:
                                      // The text stops before the number, so files with another
                                      // format number than the one in kFirstLine are accepted as
                                      // well.
                                      ExpectMarker(line, "KeltCalibData v");
                                      state = READ_HEADER_MARKER;
                                      break;
                                  case READ_HEADER_MARKER:
                                      ExpectMarker(line, "Header");
                                      state = READ_HEADER_LINES;
                                      break;
                                  case READ_HEADER_LINES:
                                      // A line starting with '<' is taken as a marker, so a
                                      // variable whose name begins with that character could not
                                      // be read back.
                                      if (line.front() == '<') {
                                          ExpectMarker(line, "/Header");
                                          EndOfHeader();
                                          state = READ_BODY_MARKER;
                                      } else {
                                          ParseHeaderLine(line);
                                      }
                                      break;
                                  case READ_BODY_MARKER:
                                      ExpectMarker(line, "Body");
                                      bBodySeen = true;
                                      // The binary data starts right after this line, so it has to
                                      // be consumed before the next line is read. The records
                                      // leave the file at the line break before the closing
                                      // marker, and the next state then has just that marker to
                                      // find.
                                      if (m_dwRowParsingMethod == CALIB_ROWS_BINARY)
                                          ParseBinaryBody(bReadValidPointsOnly, bUncompressOnTheFly);
                                      state = READ_BODY_ROWS;
                                      break;
                                  case READ_BODY_ROWS:
                                      if (line.front() == '<') {
                                          ExpectMarker(line, "/Body");
                                          // Going back lets the file end here or open another
                                          // body. dwRowIndex is not reset, so rows of a further
                                          // text body continue the pass numbering.
                                          state = READ_BODY_MARKER;
                                      } else if (line.front() != '\\') {
                                          // The index advances for parsed rows only. Lines
                                          // starting with a backslash are skipped without
                                          // counting, so they do not shift the following rows to
                                          // another latch or pass.
                                          ParseBodyRow(line, dwRowIndex++);
                                      }
                                      break;
                              }
                          }
                      });
}
