// The orchestrator's outgoing side: every message is adapted to each client (API
// version, client type, character set, options) before it is queued.
#include <limits>
#include <memory>
#include <new>

#include "api/client_adaptation.h"
#include "api/orchestrator.h"
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/result_codes.h"
#include "platform/folders.h"
#include "platform/io/file_handle.h"
#include "platform/win32_error.h"

namespace Halvik::KeltService::APIServer {
namespace {

// The whole content of an image file that the video capture wrote.
std::vector<uint8_t> ReadImageFile(const std::string& imagePath)
{
    // The handle is a local object, so it goes out of scope on every way out, including the raises
    // below.
    platform::FileHandle file;
    if (!file.Open(platform::ToNativePath(imagePath), platform::FileAccess::Read,
                   platform::FileDisposition::OpenExisting))
        RaiseError("CreateFile -> %ld", static_cast<long>(platform::GetLastError()));
    uint64_t fileSize = 0;
    // The size is taken once, before reading; the buffer and the final check both rely on this one
    // value.
    if (!file.GetSize(fileSize))
        RaiseError("GetFileSize -> %ld", static_cast<long>(platform::GetLastError()));
    // The frame header counts the image bytes in 32 bits.
    KELT_RAISE_UNLESS(fileSize <= std::numeric_limits<uint32_t>::max() - sizeof(sVideoFrameHeader));
    std::vector<uint8_t> bytes;
    // The buffer gets its full length up front, because the loop below writes through data() and
    // does not grow it. An empty file gives an empty vector and the loop does not run.
    RaiseOnNoMemory("pbyFile != NULL", [&] { bytes.resize(static_cast<std::size_t>(fileSize)); });
    std::size_t total = 0;
    // One read may bring less than asked, so each pass continues at the offset reached. For a file
    // of 100000 bytes, a first read of 65536 leaves a second request of 34464 at offset 65536.
    while (total < bytes.size()) {
        std::size_t read = 0;
        if (!file.Read(bytes.data() + total, bytes.size() - total, read))
            RaiseError("ReadFile -> %ld", static_cast<long>(platform::GetLastError()));
        // A read of zero bytes means the end of the file came early; without this exit a file that
        // shrank after the size was taken would loop forever.
        if (read == 0) break;
        total += read;
    }
    // Catches the early end above, so that a partly filled buffer is not returned as a whole
    // image.
    RaiseIfFailed(total != bytes.size(), "dwFileSize == dwRead");
    return bytes;
}

// Puts the header before the image in one chunk. The size is narrowed to 32 bits without a check
// here, so the image must come from ReadImageFile, which has already bounded it.
void MakeVideoFrame(cChunk& chunk, const std::vector<uint8_t>& image, int32_t value)
{
    sVideoFrameHeader header{};
    header.nRequestValue = value;
    header.dwImageSize = static_cast<uint32_t>(image.size());
    chunk.MakeChunk(KELTCI_VIDEO_FRAME, &header, sizeof header, image.data(), header.dwImageSize);
}

}  // namespace

// Reads the clock for a single send. Broadcasts that want one common tick call the overload below
// directly.
uint32_t cOrchestrator::SendMessageToClient(int32_t clientId, cChunk& data, cChunk* privData,
                                            uint32_t timeoutMs)
{
    return SendMessageToClient(clientId, data, privData, timeoutMs, m_clock.TickCount());
}

uint32_t cOrchestrator::SendMessageToClient(int32_t clientId, cChunk& data, cChunk* privData,
                                            uint32_t timeoutMs, uint32_t tick)
{
    static constexpr const char* kMethod =
        "Halvik::KeltService::APIServer::cOrchestrator::SendMessageToClient";
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> uint32_t {
        // Broadcasts call this method with m_csClients already held, so the mutex must allow the
        // same thread to lock it again. The lock also keeps the client pointer and the shared
        // m_pAdaptedPosition valid up to the end of the send.
        std::lock_guard lock(m_csClients);
        cClient* client = FindClient(clientId);
        if (client == nullptr) RaiseError("Invalid clientId %lu", static_cast<unsigned long>(clientId));

        const bool privileged = IsPrivilegedClient(client->m_eClientType);
        const uint32_t apiVersion = client->m_dwApiVersion;
        const bool unicode = client->m_bUnicodeCharset;
        // Adaptation starts from this record and not from bytes built for an earlier client, since
        // a broadcast passes the same chunk to clients of different API versions. Without a
        // record, the arm, probe and position cases leave the chunk as it is.
        const sMachineState* record = data.Record();
        switch (data.Type()) {
            case KELTCI_ARM:
                if (record != nullptr) {
                    // Adapts a copy: changes made for one client's API version must not reach the
                    // record that the next client starts from.
                    sArmInfo arm = record->ArmInfo;
                    AdaptArmInfo(arm, apiVersion);
                    data.MakeArmInfo(arm, unicode);
                }
                break;
            case KELTCI_PROBE:
                if (record != nullptr) {
                    sProbeInfo probe = record->ProbeInfo;
                    AdaptProbeInfo(probe, apiVersion);
                    data.MakeProbeInfo(probe, unicode);
                }
                break;
            case KELTCI_POSITION:
                // While a script runs, only internal and toolbox clients get positions. The others
                // are skipped with 0, which callers count as success, so nothing is logged;
                // privData is skipped with it.
                if (m_bScriptRunning && client->m_eClientType != CLIENT_TYPE_INTERNAL &&
                    client->m_eClientType != CLIENT_TYPE_TOOLBOX)
                    return 0;
                // Built once per kind, privileged or not: the next client of the same
                // kind takes the same bytes.
                if (record != nullptr && !data.IsAdaptedFor(privileged ? 1 : 0)) {
                    // A scratch record shared by all sends, usable only under the lock. It is
                    // overwritten in full from the source record before it is adapted, so nothing
                    // remains from the previous client.
                    sPositionRecord& position = *m_pAdaptedPosition;
                    position = record->Position;
                    AdaptPosition(position, record->ProbeInfo, privileged,
                                  m_Options.IsApiSendSyncedPositionOnlyIfAcceptableQualification());
                    data.MakePositionDigest(position);
                    // Marked only once the digest is made; if a step before this raises, the chunk
                    // is not marked for a form it does not hold.
                    data.MarkAdaptedFor(privileged ? 1 : 0);
                }
                break;
            // The chunk's own type tells which form it holds, so a conversion is asked for only
            // when that form differs from what this client takes, in either direction.
            case KELTCI_SCANNER_DATA:
            case KELTCI_PRIV_SCANNER_DATA:
                // Built once per kind: the next client of the same kind reuses it.
                if (privileged && data.Type() != KELTCI_PRIV_SCANNER_DATA)
                    data.MakePrivScannerData();
                else if (!privileged && data.Type() != KELTCI_SCANNER_DATA)
                    data.MakeScannerData();
                break;
            case KELTCI_PRIV_ARM:
            case KELTCI_PRIV_PROBE:
                // Messages for privileged clients only: for others this is a silent success, not
                // an error, so a broadcast can include every client.
                if (!privileged) return 0;
                break;
            default:
                break;
        }

        // Chunks that already have bytes, from the cases above or from the caller, are sent with
        // those bytes; only an empty one is generated here, in this client's character set.
        if (data.Bytes().empty() && !data.GenerateChunk(unicode))
            RaiseError("data->GenerateChunk(client->m_bUnicodeCharset) != false");
        // Both chunks are complete before either is queued, so a failure to build privData leaves
        // this client with neither.
        if (privData != nullptr && privData->Bytes().empty() && !privData->GenerateChunk(unicode))
            RaiseError("privData->GenerateChunk(client->m_bUnicodeCharset) != false");

        uint32_t pushed = client->PushMessage(data, timeoutMs, tick);
        // The private chunk follows only when the first was queued, the client is privileged and
        // bit 0 of its flags is set: flags 3 pass, flags 2 do not. Its result then replaces the
        // first one.
        if (pushed == 0 && privData != nullptr && privileged && (client->m_dwClientFlags & 1) != 0)
            pushed = client->PushMessage(*privData, timeoutMs, tick);
        // Checked after the pushes, so that the bytes just queued count. Either this client's own
        // cap or the total over all clients can trigger it.
        if (client->IsOverCap() || m_TotalQueuedBytes > m_MaxAllQueuedBytes) CheckQueueCaps(*client);
        if (pushed != 0 && m_ServiceLogging.IsLoggingLevelAtLeast10())
            LogError("PushMessage -> %lu (%s)", static_cast<unsigned long>(pushed), GetErrorText(pushed));
        return pushed;
    });
}

// Logs every failure but keeps only the first code: results 0, 5, 7 log two lines and leave 5 in
// `first`. The caller must start `first` at 0.
void cOrchestrator::NoteFailure(uint32_t sent, uint32_t& first)
{
    if (sent == 0) return;
    LogError("SendMessageToClient -> 0x%lx (%s)", static_cast<unsigned long>(sent), GetErrorText(sent));
    if (first == 0) first = sent;
}

uint32_t cOrchestrator::SendMessageToAllClients(cChunk& data, cChunk* privData, uint32_t timeoutMs)
{
    static constexpr const char* kMethod =
        "Halvik::KeltService::APIServer::cOrchestrator::SendMessageToAllClients";
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, [&]() -> uint32_t {
        std::lock_guard lock(m_csClients);
        // Read once, so that every client of this broadcast is queued with the same tick however
        // long the loop takes.
        const uint32_t tick = m_clock.TickCount();
        uint32_t first = 0;
        // The loop walks m_Clients while each send runs, so nothing reached from a send may remove
        // the entry the loop stands on.
        for (const auto& [id, client] : m_Clients)
            NoteFailure(SendMessageToClient(id, data, privData, timeoutMs, tick), first);
        return 0;
    });
}

uint32_t cOrchestrator::SendReferenceToAllClients(const sReferenceEvent& event)
{
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("Halvik::KeltService::APIServer::cOrchestrator::SendReferenceToAllClients", result,
                        [&]() -> uint32_t {
                            std::lock_guard lock(m_csClients);
                            uint32_t first = 0;
                            for (const auto& [id, client] : m_Clients) {
                                // A new chunk for each client, because the event is built in that
                                // client's character set and a chunk with bytes would not be
                                // generated again.
                                cChunk chunk;
                                chunk.MakeReferenceEvent(event, client->m_bUnicodeCharset);
                                NoteFailure(SendMessageToClient(id, chunk), first);
                            }
                            // One client's failure does not stop the others; the caller learns the
                            // first code, or 0 when all succeeded or no client is connected.
                            return first;
                        });
}

uint32_t cOrchestrator::SendResultChunk(int32_t clientId, int32_t requestId, int32_t clientResult,
                                        std::span<const uint8_t> payload)
{
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(
        "Halvik::KeltService::APIServer::cOrchestrator::SendResultChunk", result, [&]() -> uint32_t {
            cChunk chunk;
            // The size is tested before it is narrowed to 32 bits, leaving room for the chunk
            // header. A payload that is too large stops here, and MakeChunk is not called with a
            // truncated length.
            if (payload.size() > std::numeric_limits<uint32_t>::max() - sizeof(sChunkHeader) ||
                !chunk.MakeChunk(KELTCI_RESULT, payload.data(), static_cast<uint32_t>(payload.size()),
                                 requestId, clientResult)) {
                LogError("KELTCI_RESULT chunk error");
                return result;
            }
            return SendMessageToClient(clientId, chunk);
        });
}

uint32_t cOrchestrator::SendVideoFrameToAllClients(const std::string& imagePath)
{
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("Halvik::KeltService::APIServer::cOrchestrator::SendVideoFrameToAllClients", result,
                        [&]() -> uint32_t {
                            std::lock_guard lock(m_csClients);
                            cChunk chunk;
                            bool built = false;
                            uint32_t first = 0;
                            for (const auto& [id, client] : m_Clients) {
                                // The image is read only when the first subscriber is found, and
                                // then shared by the rest. With no subscriber the file is not
                                // opened, so even a missing file gives 0.
                                if (!client->m_bVideoSubscription) continue;
                                if (!built) {
                                    MakeVideoFrame(chunk, ReadImageFile(imagePath), 0);
                                    built = true;
                                }
                                NoteFailure(SendMessageToClient(id, chunk), first);
                            }
                            return first;
                        });
}

uint32_t cOrchestrator::SendVideoFrameToClient(const std::string& imagePath, int32_t clientId, int32_t value)
{
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("Halvik::KeltService::APIServer::cOrchestrator::SendVideoFrameToClient", result,
                        [&]() -> uint32_t {
                            cChunk chunk;
                            // Reads the file before the client is looked up and without holding
                            // m_csClients. The subscription flag is not consulted: this sends a
                            // frame asked for directly, with the caller's value in its header.
                            MakeVideoFrame(chunk, ReadImageFile(imagePath), value);
                            return SendMessageToClient(clientId, chunk);
                        });
}

uint32_t cOrchestrator::VideoFrameSuscribeOnOff(int32_t clientId, bool on)
{
    uint32_t result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("Halvik::KeltService::APIServer::cOrchestrator::VideoFrameSuscribeOnOff", result,
                        [&]() -> uint32_t {
                            std::lock_guard lock(m_csClients);
                            cClient* client = FindClient(clientId);
                            if (client == nullptr)
                                RaiseError("Invalid clientId %lu", static_cast<unsigned long>(clientId));
                            // Affects only SendVideoFrameToAllClients, which reads the flag under
                            // the same lock. Setting the same state twice changes nothing.
                            client->m_bVideoSubscription = on;
                            return 0;
                        });
}

int32_t cOrchestrator::GetNbConnectedClients(bool excludeToolbox)
{
    std::lock_guard lock(m_csClients);
    int32_t count = 0;
    // With two toolbox clients and one internal client this gives 3, or 1 when toolboxes are
    // excluded.
    for (const auto& [id, client] : m_Clients)
        if (!excludeToolbox || client->m_eClientType != CLIENT_TYPE_TOOLBOX) ++count;
    return count;
}

bool cOrchestrator::IsClientTypeConnected(int32_t type)
{
    std::lock_guard lock(m_csClients);
    for (const auto& [id, client] : m_Clients)
        if (client->m_eClientType == type) return true;
    return false;
}

uint32_t cOrchestrator::IsMoverNeededByClients(bool& needed)
{
    std::lock_guard lock(m_csClients);
    // Cleared first, so that the caller's old value does not survive when no client needs the
    // mover or none is connected.
    needed = false;
    for (const auto& [id, client] : m_Clients)
        if (client->m_bMoverNeeded) needed = true;
    return 0;
}

}  // namespace Halvik::KeltService::APIServer
