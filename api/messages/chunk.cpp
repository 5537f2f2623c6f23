/*
 * Turns machine-state records and raw blocks into outgoing messages, each one contiguous buffer
 * that starts with its header. Each builder fills m_Header first and then reaches NewBuffer,
 * through Build or directly for the scanner points; that call copies the header into the buffer,
 * so a header field changed later would not reach the bytes. Records with text go out as they are
 * to wide clients and through a conversion returning a narrow copy to the others. The scanner
 * builders read the record left by Bind, while the arm, probe, position and reference builders
 * take theirs as an argument.
 */
#include "api/messages/chunk.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "api/messages/chunk_buffers.h"
#include "api/messages/narrow_text.h"
#include "foundation/streaming_stores.h"
#include "platform/packed_field.h"

namespace Halvik::KeltService::APIServer {
namespace {

// Takes the destination first, as COPY does, although WideToNarrowField takes the source first.
#define NARROW(dst, dstField, src, srcField) \
    WideToNarrowField(KELT_FIELD_BYTES(src, srcField), KELT_MUTABLE_FIELD_BYTES(dst, dstField))

// Copies bytes, so the element types may differ, as with btComponentIds and qwComponentIds, but a
// difference in total size stops the build. It expands to two statements and so cannot be the body
// of an unbraced if.
#define COPY(dst, dstField, src, srcField)                                                              \
    static_assert(sizeof((dst).dstField) == sizeof((src).srcField));                                    \
    std::memcpy(KELT_MUTABLE_FIELD_BYTES(dst, dstField).data(), KELT_FIELD_BYTES(src, srcField).data(), \
                sizeof((dst).dstField))

// How many points the 1003 payload holds: the valid lines, never more than the
// header's valid count, never past its line count (lines behind it are ignored,
// whatever a mover left in the record).
uint32_t ScannerPointCount(const sScannerDataHeader& header, std::span<const sScannerLine> lines)
{
    const std::size_t lineCount = std::min<std::size_t>(header.dwLineCount, lines.size());
    uint32_t points = 0;
    // With five lines marked 1, 0, 1, 1, 0 and a valid count of 2, the loop stops after the third
    // line and gives 2; with a valid count of 9 it passes all five and gives 3.
    for (std::size_t i = 0; i < lineCount && points < header.dwValidLineCount; ++i)
        if (lines[i].nValid != 0) ++points;
    return points;
}

// The 1003 payload of `points` points (ScannerPointCount) into `out`: the scanner
// chunk header, then the first `points` valid lines as points. The points start
// 16-byte aligned (NewBuffer) and are written with streaming stores: the buffer
// is some 384 KB, written once here and read by the clients' senders.
void WriteScannerPayload(const sScannerDataHeader& header, std::span<const sScannerLine> lines,
                         uint32_t points, uint8_t* out)
{
    sScannerChunkHeader head{};
    head.dwPointCount = points;
    head.fExposureTime = header.fExposureTime;
    head.dwFrameWord = header.dwFrameWord;
    COPY(head, dFrameValues, header, dFrameValues);
    std::memcpy(out, &head, sizeof head);
    out += sizeof head;
    // Holds because MakeScannerData passes the size of this chunk header as NewBuffer's lineStart.
    // Each point is a whole number of blocks, so the points after the first stay aligned too.
    assert(reinterpret_cast<std::uintptr_t>(out) % kStreamBlockBytes == 0);
    // The coordinates must reach right up to btReserved, because the loop below copies kCopied
    // bytes and zeroes everything behind them.
    static_assert(offsetof(sScannerPoint, btReserved) == sizeof(sScannerPoint::dXYZIJK));
    constexpr std::size_t kCopied = sizeof(sScannerPoint::dXYZIJK);
    // A part that was not a whole number of blocks would make its last store run into the next
    // point, or past the buffer after the last one.
    static_assert(kCopied % kStreamBlockBytes == 0 && sizeof(sScannerPoint) % kStreamBlockBytes == 0);
    // The index is not checked against the line count: the loop ends because `points` valid lines
    // exist. The count must therefore come from ScannerPointCount over these same, unchanged
    // lines.
    for (std::size_t i = 0; points > 0; ++i) {
        if (lines[i].nValid == 0) continue;
        const auto* line = reinterpret_cast<const uint8_t*>(&lines[i]);
        for (std::size_t b = 0; b < kCopied; b += kStreamBlockBytes) StreamBlock(out + b, line + b);
        // The buffer is not cleared and may have carried an earlier message, so the reserved bytes
        // have to be written too.
        for (std::size_t b = kCopied; b < sizeof(sScannerPoint); b += kStreamBlockBytes)
            StreamZeroBlock(out + b);
        out += sizeof(sScannerPoint);
        --points;
    }
    // Streaming stores are weakly ordered, so the fence must come before the buffer is handed to
    // another thread.
    StreamFence();
}

}  // namespace

// Goes field by field because the narrow texts change the layout, which rules out copying the
// record whole. A field added to both records must be added here as well, or clients with narrow
// texts get only its initial value.
sArmInfoA ToArmInfoA(const sArmInfo& a)
{
    sArmInfoA n{};
    COPY(n, btMotherBoardVersion, a, btMotherBoardVersion);
    n.dwEncoderBoardCount = a.dwEncoderBoardCount;
    COPY(n, dwMoverWords, a, dwMoverWords);
    n.btPowerCode = a.btPowerCode;
    n.btMotherBoardTemperature = a.btMotherBoardTemperature;
    n.btPlaybackVolume = a.btPlaybackVolume;
    NARROW(n, szSerialNumber, a, wszSerialNumber);
    n.nMoverType = a.nMoverType;
    n.dwComponentIdCount = a.dwComponentIdCount;
    COPY(n, btComponentIds, a, qwComponentIds);
    n.dwDataStatus = a.dwDataStatus;
    n.dwSerialNumber = a.dwSerialNumber;
    NARROW(n, szStatusText, a, wszStatusText);
    n.nArmModel = a.nArmModel;
    n.bRemoteMouse = a.bRemoteMouse;
    n.bAllAxesReset = a.bAllAxesReset;
    COPY(n, btResetDone, a, btResetDone);
    n.bVideoCaptureOpen = a.bVideoCaptureOpen;
    n.bHeadLight = a.bHeadLight;
    n.dwVolume = a.dwVolume;
    NARROW(n, szProfileName, a, wszProfileName);
    n.dwPerformanceLevel = a.dwPerformanceLevel;
    n.dwArmVersion = a.dwArmVersion;
    return n;
}

// A name that cannot be narrowed does not fail the conversion: its field is left empty and the
// rest of the record still goes out.
sProbeInfoA ToProbeInfoA(const sProbeInfo& p)
{
    sProbeInfoA n{};
    n.dDiameter = p.dDiameter;
    n.dSecondValue = p.dSecondValue;
    n.qwProbeId = p.qwProbeId;
    n.nProbeType = p.nProbeType;
    NARROW(n, szProbeTypeName, p, wszProbeTypeName);
    NARROW(n, szProbeName, p, wszProbeName);
    COPY(n, btProbeBlock, p, btProbeBlock);
    n.dwProbeWord = p.dwProbeWord;
    n.dwProbeFlags = p.dwProbeFlags;
    n.nProbeWord2 = p.nProbeWord2;
    n.dwModelByte1 = p.dwModelByte1;
    n.dModelValue7 = p.dModelValue7;
    n.dModelValue8 = p.dModelValue8;
    n.dwModelByte2 = p.dwModelByte2;
    COPY(n, dMoverValues, p, dMoverValues);
    n.nScannerModel = p.nScannerModel;
    NARROW(n, szModelText, p, wszModelText);
    COPY(n, dwModelValues, p, dwModelValues);
    return n;
}

sReferenceEventA ToReferenceEventA(const sReferenceEvent& e)
{
    sReferenceEventA n{};
    n.qwReferenceId = e.qwReferenceId;
    n.bLocked = e.bLocked;
    n.nReferenceKind = e.nReferenceKind;
    NARROW(n, szName, e, wszName);
    return n;
}

// Picks out the part of the position record that message 1002 carries; message 5000 sends the same
// record whole.
sPositionDigest ToPositionDigest(const sPositionRecord& r)
{
    sPositionDigest d{};
    d.dwPositionFlags = r.dwPositionFlags;
    // These two values are found by their byte offset in the record; memcpy reads them whatever
    // their alignment.
    std::memcpy(&d.dwTimeStamp, reinterpret_cast<const uint8_t*>(&r) + kPositionTimeStampOffset, 4);
    std::memcpy(&d.dwTriggerIndex, reinterpret_cast<const uint8_t*>(&r) + kPositionTriggerIndexOffset, 4);
    COPY(d, dProbePosition, r, dProbePosition);
    COPY(d, dProbeOrientation, r, dProbeOrientation);
    COPY(d, dArmPosition, r, stCurrentPose.dPosition);
    COPY(d, dArmMatrix, r, stCurrentPose.dMatrix);
    // Sized by the destination, so it takes the leading bytes of btSolverOutput1, which must be at
    // least that long; COPY would demand equal sizes.
    std::memcpy(d.btJointAngles, r.stCurrentPose.btSolverOutput1, sizeof d.btJointAngles);
    d.dwMoverWord1 = r.dwMoverWord1;
    COPY(d, btMoverBlock, r, btMoverBlock);
    d.dwMoverWord2 = r.dwMoverWord2;
    d.dwAcquisitionWord = r.dwAcquisitionWord;
    COPY(d, btButtons, r, btButtons);
    d.dMovementSpeed = r.dMovementSpeed;
    return d;
}

#undef NARROW
#undef COPY

cChunk::cChunk() : m_Header{} {}

uint8_t* cChunk::NewBuffer(uint32_t payloadSize, std::size_t lineStart)
{
    constexpr std::size_t kCacheLine = 64;
    m_Header.dwPayloadSize = payloadSize;
    m_Size = sizeof(sChunkHeader) + payloadSize;
    m_lAdaptedFor = -1;
    // Every byte is written by the builder: no zeroing first. The bytes start where
    // the payload's byte `lineStart` falls on a cache line; the holders share the
    // whole allocation.
    const std::shared_ptr<uint8_t[]> owner = cChunkBuffers::Shared().Take(m_Size + kCacheLine - 1);
    // The address is that of payload byte `lineStart` if the message began at the start of the
    // allocation. For scanner data this is the first point, not the chunk header before it.
    const auto at = reinterpret_cast<std::uintptr_t>(owner.get()) + sizeof m_Header + lineStart;
    // With a 32-byte header, lineStart 0 and an allocation 16 bytes past a line, `at` is 48 past
    // one, so the start moves by 16. The outer remainder turns a shift of 64 into 0, so the shift
    // is at most 63, the spare bytes requested above. The pointer shares ownership with `owner`,
    // whose deleter still receives the unshifted address.
    m_pBytes = std::shared_ptr<uint8_t[]>(owner, owner.get() + (kCacheLine - at % kCacheLine) % kCacheLine);
    std::memcpy(m_pBytes.get(), &m_Header, sizeof m_Header);
    return m_pBytes.get() + sizeof m_Header;
}

void cChunk::Build(const void* data1, uint32_t size1, const void* data2, uint32_t size2)
{
    // The sum is taken in 32 bits, so both sizes together must stay below 4 GiB.
    uint8_t* payload = NewBuffer(size1 + size2);
    // A block of size 0 may come with a null pointer, as the single-block callers pass it, and
    // memcpy must not be given one.
    if (size1 != 0) std::memcpy(payload, data1, size1);
    if (size2 != 0) std::memcpy(payload + size1, data2, size2);
}

bool cChunk::MakeChunk(int32_t type, const void* data, uint32_t size, int32_t requestId, int32_t result)
{
    return MakeChunk(type, data, size, nullptr, 0, requestId, result);
}

bool cChunk::MakeChunk(int32_t type, const void* data1, uint32_t size1, const void* data2, uint32_t size2,
                       int32_t requestId, int32_t result)
{
    // Starts from a fresh header so that nothing of an earlier message remains. The bound record
    // stays bound.
    m_Header = sChunkHeader{};
    m_Header.nType = type;
    m_Header.nRequestId = requestId;
    m_Header.nResult = result;
    Build(data1, size1, data2, size2);
    return true;
}

// Lets go of the previous message, so Bytes is empty until the next build; whoever took
// SharedBytes keeps the old bytes.
void cChunk::Bind(int32_t type, const sMachineState* record)
{
    m_Header = sChunkHeader{};
    m_Header.nType = type;
    m_pRecord = record;
    m_pBytes.reset();
    m_Size = 0;
    m_lAdaptedFor = -1;
}

// The scanner types 1003 and 5011 give false here even when bound, as they are built by
// MakeScannerData and MakePrivScannerData. The private records are sent whole, whatever `unicode`
// says.
bool cChunk::GenerateChunk(bool unicode)
{
    // Tested before the record, so type 0 succeeds even with none bound.
    if (m_Header.nType == KELTCI_NONE) return true;
    if (m_pRecord == nullptr) return false;
    switch (m_Header.nType) {
        case KELTCI_ARM:
            MakeArmInfo(m_pRecord->ArmInfo, unicode);
            return true;
        case KELTCI_PROBE:
            MakeProbeInfo(m_pRecord->ProbeInfo, unicode);
            return true;
        case KELTCI_POSITION:
            MakePositionDigest(m_pRecord->Position);
            return true;
        case KELTCI_PRIV_POSITION:
            Build(&m_pRecord->Position, sizeof(sPositionRecord), nullptr, 0);
            return true;
        case KELTCI_PRIV_ARM:
            Build(&m_pRecord->PrivArmInfo, sizeof(sPrivArmInfo), nullptr, 0);
            return true;
        case KELTCI_PRIV_PROBE:
            Build(&m_pRecord->PrivProbeInfo, sizeof(sPrivProbeInfo), nullptr, 0);
            return true;
        default:
            return false;
    }
}

// Changes only the type in the header; request id and result stay as the last Bind or MakeChunk
// set them. The record is copied before the call returns, so it may be a temporary.
void cChunk::MakeArmInfo(const sArmInfo& arm, bool unicode)
{
    m_Header.nType = KELTCI_ARM;
    BuildWideOrNarrow(arm, unicode, ToArmInfoA);
}

void cChunk::MakeProbeInfo(const sProbeInfo& probe, bool unicode)
{
    m_Header.nType = KELTCI_PROBE;
    BuildWideOrNarrow(probe, unicode, ToProbeInfoA);
}

void cChunk::MakePositionDigest(const sPositionRecord& position)
{
    m_Header.nType = KELTCI_POSITION;
    const sPositionDigest digest = ToPositionDigest(position);
    Build(&digest, sizeof digest, nullptr, 0);
}

bool cChunk::MakeScannerData()
{
    if (m_pRecord == nullptr) return false;
    m_Header.nType = KELTCI_SCANNER_DATA;
    const sScannerDataHeader& header = m_pRecord->ScannerHeader;
    // Counted before the buffer is taken, because the payload size depends on it. With no valid
    // lines the payload is the scanner chunk header alone.
    const uint32_t points = ScannerPointCount(header, m_pRecord->ScannerLines);
    uint8_t* payload =
        NewBuffer(static_cast<uint32_t>(sizeof(sScannerChunkHeader) + points * sizeof(sScannerPoint)),
                  sizeof(sScannerChunkHeader));
    WriteScannerPayload(header, m_pRecord->ScannerLines, points, payload);
    return true;
}

bool cChunk::MakePrivScannerData()
{
    if (m_pRecord == nullptr) return false;
    m_Header.nType = KELTCI_PRIV_SCANNER_DATA;
    // Sends the whole line array, valid or not, so the size does not depend on the header's
    // counts.
    Build(&m_pRecord->ScannerHeader, sizeof(sScannerDataHeader), m_pRecord->ScannerLines,
          sizeof m_pRecord->ScannerLines);
    return true;
}

void cChunk::MakeReferenceEvent(const sReferenceEvent& event, bool unicode)
{
    m_Header.nType = KELTCI_REFERENCE_EVENT;
    BuildWideOrNarrow(event, unicode, ToReferenceEventA);
}

std::span<const uint8_t> cChunk::Payload() const
{
    // An unbuilt chunk has no bytes, and subspan must not start past the end.
    if (m_Size < sizeof(sChunkHeader)) return {};
    return Bytes().subspan(sizeof(sChunkHeader));
}

// Returns string literals, so the result is never null and needs no freeing. Types 0, 2000 and
// 2001 are among those that give the empty text.
const char* ChunkTypeName(int32_t type)
{
    switch (type) {
        case KELTCI_ARM:
            return "KELTCI_ARM";
        case KELTCI_PROBE:
            return "KELTCI_PROBE";
        case KELTCI_POSITION:
            return "KELTCI_POSITION";
        case KELTCI_SCANNER_DATA:
            return "KELTCI_SCANNER_DATA";
        case KELTCI_RESULT:
            return "KELTCI_RESULT";
        case KELTCI_REFERENCE_EVENT:
            return "KELTCI_REFERENCE_EVENT";
        case KELTCI_CAMERA_SPECS:
            return "KELTCI_CAMERA_SPECS";
        case KELTCI_VIDEO_FRAME:
            return "KELTCI_VIDEO_FRAME";
        case KELTCI_PRIV_POSITION:
            return "KELTCI_PRIV_POSITION";
        case KELTCI_SPECS:
            return "KELTCI_SPECS";
        case KELTCI_PRIV_SETTINGS:
            return "KELTCI_PRIV_SETTINGS";
        case KELTCI_PRIV_ARM:
            return "KELTCI_PRIV_ARM";
        case KELTCI_PRIV_SCANNER_DATA:
            return "KELTCI_PRIV_SCANNER_DATA";
        case KELTCI_PRIV_PROBE:
            return "KELTCI_PRIV_PROBE";
        default:
            return "";
    }
}

}  // namespace Halvik::KeltService::APIServer
