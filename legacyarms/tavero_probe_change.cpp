// The probe change of the Tavero mover: the new probe is found among the listed
// probe files, or its file is made from the probe's one-wire memory, copied from
// the backup folder or chosen by the operator, and it becomes the current probe.

#include <cstring>
#include <system_error>

#include "foundation/files/text_file.h"
#include "foundation/log/log.h"
#include "legacyarms/tavero.h"
#include "legacyarms/tavero_probe_descriptor.h"
#include "legacyarms/tavero_values.h"
#include "platform/folders.h"
#include "platform/io/file_lookup.h"
#include "platform/text.h"

namespace {

constexpr int32_t kMaxOldProbeType = 0x4000;
constexpr uint32_t kProbeChangeSound = 7;

std::string IdTextOfEntry(const sTaveroProbeEntryW& entry)
{
    return platform::ReadUtf16Field(std::as_bytes(std::span(entry.wszIdText)));
}

}  // namespace

// Looks for the wanted probe in m_ProbesW by id text on one-wire arms and by numeric id on the
// others; a forced id replaces the probe the arm reports. The first match fills m_CurrentProbe.
// When nothing matches, m_CurrentProbe stays reset and m_strProbeIdText names the wanted probe,
// which the question to the operator then uses.
bool CTavero::SelectCurrentProbe()
{
    // An old probe type outside 0 to 0x4000 ends the search before the reset, so m_CurrentProbe
    // keeps its former values.
    if (m_nOldProbeType < 0 || m_nOldProbeType > kMaxOldProbeType) {
        LogInfo("Wrong Tavero Probe Type = %d", m_nOldProbeType);
        return false;
    }
    m_CurrentProbe.Reset();
    const uint64_t forced = m_qwForcedProbeId;
    uint64_t match = 0;
    if (forced != 0) {
        m_strProbeIdText = ProbeIdTextOf(forced);
        match = m_nOneWire != 0 ? 0 : forced;
    } else if (m_nOneWire != 0) {
        m_strProbeIdText = FormatOneWireId(m_pArm->m_btOneWireId);
    } else {
        m_strProbeIdText = std::to_string(m_pArm->m_nProbeNumber);
        match = m_pLive->ProbeInfo.qwProbeId;
    }
    for (const sTaveroProbeEntryW& entry : m_ProbesW) {
        const std::string idText = IdTextOfEntry(entry);
        // Without one-wire, id texts longer than 3 characters are passed over even when the number
        // matches: "12" can match, "1234" cannot.
        const bool matches = m_nOneWire != 0 ? idText == m_strProbeIdText
                                             : idText.size() <= 3 && entry.Info.qwProbeId == match;
        if (!matches) continue;
        const sProbeInfo& info = entry.Info;
        m_CurrentProbe.qwProbeId = m_nOneWire != 0 ? m_pLive->ProbeInfo.qwProbeId : match;
        m_CurrentProbe.nProbeType = info.nProbeType;
        m_CurrentProbe.fDiameter = static_cast<float>(info.dDiameter);
        m_CurrentProbe.fSecondValue = static_cast<float>(info.dSecondValue);
        m_CurrentProbe.fQualificationValue = taveroentry::GetResult(info.dwProbeWord);
        m_CurrentProbe.strProbeName = platform::ReadUtf16Field(std::as_bytes(std::span(info.wszProbeName)));
        // The block goes in at the offset of Created, the same place LoadProbeDescriptor gives it,
        // so the descriptor's layout must not shift there.
        std::memcpy(m_CurrentProbe.ProbeData.bytes.data() + offsetof(sTaveroProbeDescriptor, Created),
                    info.btProbeBlock, sizeof info.btProbeBlock);
        std::memcpy(m_CurrentProbe.btBlock.data(), info.btProbeBlock, sizeof info.btProbeBlock);
        m_CurrentProbe.fValues[0] = static_cast<float>(info.dMoverValues[0]);
        m_CurrentProbe.fValues[1] = static_cast<float>(info.dMoverValues[1]);
        m_bProbeMounted = true;
        m_btReferenceSelector = static_cast<uint8_t>(info.dwModelByte1 & 0xFF);
        return true;
    }
    return false;
}

bool CTavero::HandleProbeChange()
{
    std::lock_guard modelLock(m_csKinetra);
    if (!SelectCurrentProbe()) {
        // The sources are tried in this order and the first success ends the chain, so the
        // operator is asked only when the probe's memory and the backup give no file. A question
        // still open also ends in false, without the trace line, and a later probe change takes
        // the answer.
        const bool obtained = (m_nOneWire != 0 && CreateProbeFileFromProbeMemory()) ||
                              CopyBackupProbeFile() || ProbeFileFromOperator();
        if (!obtained) {
            if (!ProbeFileQuestionOpen()) LogTrace("Could not find nominal probe file.  Probe change failed");
            return false;
        }
        Kinetra_Init();
        // The first search found nothing to put in m_CurrentProbe, so it has to run again once the
        // file is there.
        SelectCurrentProbe();
        if (m_CurrentProbe.fQualificationValue < 0) AskToCalibrateProbe();
    }
    m_CurrentProbe.dwStatusFlags = UpdateProbeStatusFlags(m_CurrentProbe, m_qwForcedProbeId);
    UpdateCurrentProbeIndex();
    sTaveroProbeDescriptor descriptor;
    // On success the whole descriptor replaces the block that SelectCurrentProbe copied; when the
    // file cannot be read, that block stays.
    if (LoadProbeDescriptor(GetProbeFilePath(m_CurrentProbe.qwProbeId), descriptor))
        std::memcpy(m_CurrentProbe.ProbeData.bytes.data(), &descriptor, sizeof descriptor);
    if (m_qwForcedProbeId == 0) SpeakerSound(kProbeChangeSound, 0);
    return true;
}

bool CTavero::ReadProbeMemory(TaveroProbeMemory& memory)
{
    std::lock_guard armLock(m_csArm);
    if (m_nOneWire == 0 || !m_pArm) return false;
    for (uint32_t page = 0; page < 16; ++page) {
        if (!m_pArm->ReadOneWireProbeData(page)) return false;
        // Page 3 lands at byte 96; 16 pages of 32 bytes fill 512, which memory must hold. A failed
        // page ends the read with the earlier pages already written.
        std::memcpy(memory.data() + page * 32, m_pArm->m_btOneWirePage.data(), 32);
    }
    return true;
}

bool CTavero::CreateProbeFileFromProbeMemory()
{
    // ReadProbeMemory locks m_csArm again on this thread, so the mutex must allow that. The outer
    // lock also keeps other users of m_csArm out until both the memory and the id have been read.
    std::lock_guard armLock(m_csArm);
    TaveroProbeMemory memory{};
    std::string text;
    if (!ReadProbeMemory(memory) || !ProbeRecordToProbeFile(memory, text) || !IsKeywordProbeText(text))
        return false;
    const std::string idText = FormatOneWireId(m_pArm->m_btOneWireId);
    return WriteTextFile(ArmdataFolder() + "probe." + idText, text) &&
           WriteTextFile(m_strSuiteFolder + "armdata.s6x\\probe." + idText, text);
}

bool CTavero::FindBackupProbeId(uint64_t& id) const
{
    const uint64_t wanted = m_pLive->ProbeInfo.qwProbeId;
    for (const uint64_t backedUp : m_BackedUpIds) {
        if (backedUp != wanted) continue;
        id = backedUp;
        return true;
    }
    return false;
}

bool CTavero::CopyProbeFile(const std::string& fromFolder, const std::string& toFolder,
                            const std::string& name) const
{
    const std::filesystem::path from =
        platform::FindPathIgnoringCase(platform::ToNativePath(fromFolder + name));
    const std::filesystem::path to = platform::FindPathIgnoringCase(platform::ToNativePath(toFolder + name));
    std::error_code error;
    // With the error_code overload a failed copy gives false and does not throw.
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

bool CTavero::CopyBackupProbeFile()
{
    uint64_t id = 0;
    if (!FindBackupProbeId(id)) return false;
    return CopyProbeFile(m_strSuiteFolder + "armdata.s6x\\", ArmdataFolder(), "probe." + ProbeIdTextOf(id));
}

int32_t CTavero::UpdateCurrentProbeIndex()
{
    for (std::size_t i = 0; i < m_ProbesW.size(); ++i) {
        if (m_ProbesW[i].Info.qwProbeId != m_CurrentProbe.qwProbeId) continue;
        // With seven axes, list index 1 is left out: positions 0, 1 and 2 become 0, 2 and 3.
        const auto index = static_cast<int32_t>(m_dwAxes == 7 && i != 0 ? i + 1 : i);
        m_CurrentProbe.nListIndex = index;
        return index;
    }
    return -1;
}

bool CTavero::LoadProbeDescriptor(const std::string& path, sTaveroProbeDescriptor& descriptor)
{
    descriptor = sTaveroProbeDescriptor{};
    if (!ReadProbeHeader(path, descriptor.Header)) return false;
    sTaveroProbeEntryW entry = PreparedProbeEntryW();
    if (!ReadProbeEntryW(path, entry)) return false;
    const sProbeInfo& info = entry.Info;
    descriptor.qwProbeCode = info.qwProbeId;
    std::memcpy(&descriptor.Created, info.btProbeBlock, sizeof info.btProbeBlock);
    // Set only after both reads succeeded; a failure of the second leaves Header filled but this
    // byte at its initial value.
    descriptor.btValid = 1;
    descriptor.fResult = taveroentry::GetResult(info.dwProbeWord);
    descriptor.fDiameter = static_cast<float>(info.dDiameter);
    descriptor.fLength = static_cast<float>(info.dSecondValue);
    descriptor.fPtmx = static_cast<float>(info.dMoverValues[0]);
    descriptor.fPtmy = static_cast<float>(info.dMoverValues[1]);
    return true;
}
