#pragma once
// Binary bodies of every version laid out by hand from the published record
// tables (offsets written out here, independently of the production code), so the
// readers can be checked against files that the system itself never writes, and
// the writer against the version-6 layout. Bytes that the readers must skip are
// filled with `fill`; 0 gives what the writer produces.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "references/calibdata/calib_data_set.h"

namespace calibtest {

inline constexpr uint8_t kSkippedFill = 0xEE;

// The record sequence of `version` for these scans.
std::string BuildRecords(uint32_t version, const std::vector<sCalibScan>& scans, uint8_t fill = kSkippedFill);
// "BODY", the version byte and three zero bytes.
std::string BodyHeader(uint8_t version, std::string_view magic = "BODY");
// u32 compressed size, u32 uncompressed size.
std::string ArchiveHeader(uint32_t compressed, uint32_t uncompressed);
std::string Compress(std::string_view bytes);
std::string Uncompress(std::string_view bytes, std::size_t size);
// A whole binary body: body header, then the records (versions 1 to 3) or the
// archive header and the compressed records (versions 4 to 6).
std::string BuildBody(uint32_t version, const std::vector<sCalibScan>& scans, uint8_t fill = kSkippedFill);
// The record sequence inside a compressed body (versions 4 to 6).
std::string RecordsOfCompressedBody(const std::string& body);

// A data-set file around a body: first line, "<Header>", the header lines (each
// ending with CR LF), "</Header>", "<Body>", the body, CR LF "</Body>" CR LF.
std::string DataSetFile(std::string_view headerLines, std::string_view body);
inline constexpr std::string_view kBinaryHeaderLines = "Body storage type = binary\r\n";

// Little-endian fields of a record.
class cRecord {
public:
    explicit cRecord(std::size_t size, uint8_t fill) : m_Bytes(size, static_cast<char>(fill)) {}
    void U8(std::size_t offset, uint8_t value);
    void U16(std::size_t offset, uint16_t value);
    void U32(std::size_t offset, uint32_t value);
    void F64(std::size_t offset, double value);
    void F32(std::size_t offset, float value);
    void Zero(std::size_t offset, std::size_t count);
    // 256 UTF-16 units, zero-padded.
    void Name(std::size_t offset, std::string_view name);
    const std::string& Bytes() const { return m_Bytes; }

private:
    void Put(std::size_t offset, uint64_t value, std::size_t size);
    std::string m_Bytes;
};

}  // namespace calibtest
