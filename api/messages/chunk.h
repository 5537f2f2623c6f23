#pragma once
// An outgoing message: the 32-byte chunk header and its payload in one buffer,
// sent as one WM_COPYDATA. Built either from raw data (MakeChunk) or from a
// machine-state record bound to the chunk (Bind + GenerateChunk); the record is
// not owned and must outlive the GenerateChunk call.
//
// The built bytes never change: every build takes a buffer that nobody holds (a
// new one, or a large one let go by all its holders), so the client queues share
// one buffer (SharedBytes) instead of a copy each.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "api/messages/chunk_types.h"
#include "api/messages/wire_records.h"
#include "movers/machine_state.h"
#include "movers/machine_state_narrow.h"
#include "references/reference_event.h"

namespace Halvik::KeltService::APIServer {

class cChunk {
public:
    cChunk();

    // Header + `size` bytes of `data`. Always returns true.
    bool MakeChunk(int32_t type, const void* data, uint32_t size, int32_t requestId = 0, int32_t result = 0);
    // Header + two data blocks laid one after the other (1003, 5011, 1020).
    bool MakeChunk(int32_t type, const void* data1, uint32_t size1, const void* data2, uint32_t size2,
                   int32_t requestId = 0, int32_t result = 0);

    // Remembers the record; the next GenerateChunk builds the payload from it.
    void Bind(int32_t type, const sMachineState* record);
    // Builds the bound type: 0 builds nothing; 1000/1001 wide or narrow; 1002 the
    // digest; 5000, 5010, 5012 their record part. False for any other type or
    // without a bound record.
    bool GenerateChunk(bool unicode);

    // Builders the orchestrator calls with records it adapted for one client.
    void MakeArmInfo(const sArmInfo& arm, bool unicode);
    void MakeProbeInfo(const sProbeInfo& probe, bool unicode);
    void MakePositionDigest(const sPositionRecord& position);
    bool MakeScannerData();      // 1003 from the bound record
    bool MakePrivScannerData();  // 5011 from the bound record
    void MakeReferenceEvent(const sReferenceEvent& event, bool unicode);

    int32_t Type() const { return m_Header.nType; }
    // The bound record, or null.
    const sMachineState* Record() const { return m_pRecord; }
    const sChunkHeader& Header() const { return m_Header; }
    // Header and payload, contiguous; empty until built.
    std::span<const uint8_t> Bytes() const { return {m_pBytes.get(), m_Size}; }
    // The same bytes, kept alive for as long as the holder wants them.
    std::shared_ptr<const uint8_t[]> SharedBytes() const { return m_pBytes; }
    std::span<const uint8_t> Payload() const;

    // Marks the bytes as adapted for one kind of client (the orchestrator's own
    // number): a client of the same kind can take them as they are. A new build or
    // Bind forgets the mark.
    void MarkAdaptedFor(int32_t kind) { m_lAdaptedFor = kind; }
    bool IsAdaptedFor(int32_t kind) const { return m_Size != 0 && m_lAdaptedFor == kind; }

private:
    void Build(const void* data1, uint32_t size1, const void* data2, uint32_t size2);
    // A new buffer of the header and `payloadSize` bytes, the header written; returns
    // where the payload goes. The payload's byte `lineStart` begins a cache line.
    uint8_t* NewBuffer(uint32_t payloadSize, std::size_t lineStart = 0);
    // The record itself for a wide client, its narrow form for the others.
    template <class Wide, class Narrow>
    void BuildWideOrNarrow(const Wide& wide, bool unicode, Narrow (*toNarrow)(const Wide&))
    {
        if (unicode) {
            Build(&wide, sizeof wide, nullptr, 0);
            return;
        }
        const Narrow narrow = toNarrow(wide);
        Build(&narrow, sizeof narrow, nullptr, 0);
    }

    sChunkHeader m_Header;
    const sMachineState* m_pRecord = nullptr;
    std::shared_ptr<uint8_t[]> m_pBytes;
    std::size_t m_Size = 0;
    int32_t m_lAdaptedFor = -1;
};

// Narrow forms and the digest, as pure conversions.
sArmInfoA ToArmInfoA(const sArmInfo& arm);
sProbeInfoA ToProbeInfoA(const sProbeInfo& probe);
sReferenceEventA ToReferenceEventA(const sReferenceEvent& event);
sPositionDigest ToPositionDigest(const sPositionRecord& position);

}  // namespace Halvik::KeltService::APIServer
