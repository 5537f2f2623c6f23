/*
 * Serves sounds, the remote mouse, the forced probe, status texts, the set-up window and the arm
 * specs. Calls that talk to the arm test IsLoaded first and do without the library when it is not
 * there, while DisplaySetup loads it itself. Entry points are called through Vesk, except for the
 * set-up window, which would otherwise block other calls for as long as it is open. Status texts
 * come from the last snapshot under its lock and from flags of the mover.
 */
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "foundation/operator/error_box.h"
#include "foundation/translation/trans_engine.h"
#include "legacyarms/quolla.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kQuollaTextAxesNotReset = 30042;
constexpr uint32_t kQuollaTextNoProbe = 30023;
constexpr uint32_t kQuollaTextForcedProbe = 30024;

// One tone of a sound, or a pause (frequency 0) of `duration` ms.
struct sQuollaTone {
    int32_t nFrequency;
    int32_t nDuration;
};

}  // namespace

ResultCode CQuolla::GetAxesResetStatus(std::array<uint32_t, 8>& states)
{
    states.fill(0);
    return 0;
}

void CQuolla::UpdateRemoteMousePosition() {}

// The base class is asked only with the library loaded, and its refusal leaves the library's mouse
// modes as they were. Both modes are switched together.
bool CQuolla::EnableRemoteMouse(bool on, uint32_t quiet)
{
    if (!IsLoaded() || !CPCMM::EnableRemoteMouse(on, quiet)) return false;
    Vesk(m_Vesk.pveskSetMouseMode, on ? 1 : 0);
    Vesk(m_Vesk.pveskSetMouseModeEx, on ? 1 : 0);
    return true;
}

ResultCode CQuolla::SpeakerCustomSound(uint32_t frequency, uint32_t duration, uint32_t, uint32_t)
{
    if (!IsLoaded()) return ORX_ERROR_NOT_CONNECTED;
    Vesk(m_Vesk.pveskSound, static_cast<int32_t>(frequency), static_cast<int32_t>(duration));
    return 0;
}

ResultCode CQuolla::SpeakerSound(uint32_t id, uint32_t)
{
    if (!IsLoaded()) return ORX_ERROR_NOT_CONNECTED;
    PlaySound(id);
    return 0;
}

// Ids 0 to 6 select a row and a higher id plays nothing, though SpeakerSound still returns 0. Id
// 5, for example, sounds 250 for 13 ms and then sleeps 8 ms. The pauses block the calling thread.
void CQuolla::PlaySound(uint32_t id)
{
    static const std::vector<sQuollaTone> kSounds[] = {
        {{225, 50}}, {{375, 50}, {0, 1}, {250, 50}, {375, 50}, {0, 1}, {250, 50}},
        {{400, 50}}, {{200, 50}, {0, 1}, {250, 50}, {200, 50}, {0, 1}, {250, 50}},
        {{500, 1}},  {{250, 13}, {0, 8}},
        {{250, 50}},
    };
    if (id >= std::size(kSounds)) return;
    for (const sQuollaTone& tone : kSounds[id]) {
        if (tone.nFrequency == 0)
            m_context.clock.Sleep(static_cast<uint32_t>(tone.nDuration));
        else
            Vesk(m_Vesk.pveskSound, tone.nFrequency, tone.nDuration);
    }
}

void CQuolla::SetForcedProbeID(uint64_t probeId)
{
    // The base class keeps the id even when the library is not loaded or refuses it. A refusal is
    // logged and not returned, and the library receives the id narrowed to 32 bits.
    CPCMM::SetForcedProbeID(probeId);
    if (!IsLoaded()) return;
    if (const int32_t code = Vesk(m_Vesk.pveskSetProbeIndex, static_cast<int32_t>(probeId)); code != 0) {
        LogError("%s(%d) - %s -> 0x%lx (%s)", "CQuolla::SetForcedProbeID", __LINE__, "pveskSetProbeIndex",
                 static_cast<uint32_t>(code), VeskText(code));
    }
}

uint64_t CQuolla::GetForcedProbeID()
{
    if (!IsLoaded()) return 0;
    // Widening through int64_t sign-extends a negative answer: -1 becomes 0xFFFFFFFFFFFFFFFF.
    return static_cast<uint64_t>(static_cast<int64_t>(Vesk(m_Vesk.pveskGetNewProbe)));
}

std::string CQuolla::GetErrorText(ResultCode code)
{
    return VeskText(static_cast<int32_t>(code));
}

bool CQuolla::ResetArm()
{
    if (!IsLoaded()) return false;
    const int32_t code = Vesk(m_Vesk.pveskArmResetDisplayed, 1);
    if (code == 0) return true;
    LogError("%s - pveskArmResetDisplayed -> 0x%lx (%s)", "CQuolla::ResetArm", static_cast<uint32_t>(code),
             VeskText(code));
    return false;
}

ResultCode CQuolla::GetStatusText(bool& show, std::string& text, uint32_t& iconCode)
{
    std::lock_guard lock(m_csSnapshot);
    return StatusText(*m_pSnapshot, show, text, iconCode);
}

// The caller holds the snapshot lock. Without communication the outputs are left untouched;
// otherwise they are cleared and the first condition that applies wins. With the axes reset, no
// probe and an encoder over its limit, the text is 30023 and the limit is not mentioned.
ResultCode CQuolla::StatusText(const sMachineState& record, bool& show, std::string& text, uint32_t& code)
{
    if (!m_bCommunicationOK) return ORX_ERROR_NOT_INITIALIZED;
    show = false;
    text.clear();
    code = 0;
    uint32_t textId = 0;
    if (record.ArmInfo.bAllAxesReset == 0)
        textId = kQuollaTextAxesNotReset;
    else if (record.ProbeInfo.qwProbeId == kNoProbeId)
        textId = kQuollaTextNoProbe;
    else if (m_qwForcedProbeId != 0)
        textId = kQuollaTextForcedProbe;
    else if (m_bOverLimit)
        textId = kQuollaTextOverLimit;
    if (textId != 0) {
        show = true;
        text = GlobalTransEngine().GetString(textId);
    }
    return 0;
}

bool CQuolla::DisplaySetup()
{
    constexpr const char* kMethod = "CQuolla::DisplaySetup";
    LogInfo("%s...", kMethod);
    bool result = false;
    bool running = false;
    ui::cErrorBox errorBox(m_context.pMessageBox);
    const bool shown = KELT_GUARDED(kMethod, result, errorBox.Policy(), [&] {
        // A set-up needs the library only, not a connection.
        if (!LoadLibraryVesk() || m_Vesk.pveskConfigArm == nullptr) RaiseError("pveskConfigArm is NULL");
        // One window at a time: a second call returns while the first is open.
        if (m_bSetupRunning.exchange(true)) return true;
        // Marks this call as the one that set m_bSetupRunning, so that it also clears it.
        running = true;
        // The window is the library's own and stays open while the operator works
        // in it, so it is opened without the library lock.
        int32_t code = 0;
        {
            // The inner scope drops the busy handle as soon as the window closes, before a failure
            // is raised and shown.
            const std::shared_ptr<void> busy =
                m_Options.busyCursor ? m_Options.busyCursor(m_context) : nullptr;
            code = m_Vesk.pveskConfigArm();
        }
        m_nLastCode = code;
        if (code != 0)
            RaiseError("pveskConfigArm -> 0x%lx (%s)", static_cast<uint32_t>(code), VeskText(code));
        return true;
    });
    // A call that was turned away has `running` still false and must not clear the flag, or a
    // third call could open a second window beside the first.
    if (running) m_bSetupRunning = false;
    return shown;
}

ResultCode CQuolla::GetSpecs(uint32_t parameter, std::vector<std::byte>* blob, uint32_t* size, uint32_t* kind)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CQuolla::GetSpecs", result, [&]() -> ResultCode {
        if (blob == nullptr || size == nullptr || kind == nullptr)
            RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "An argument is null");
        // The outputs are emptied once the pointers are checked, so a later failure does not leave
        // the caller's old data in them.
        blob->clear();
        *size = 0;
        *kind = 0;
        // One of the two low bits must be set: 4 is refused, 5 is accepted.
        if ((parameter & 0x3) == 0)
            RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "Unexpected SpecsParameter value %lu", parameter);
        if (!IsLoaded()) RaiseError("pveskGetStuff is NULL");
        VeskString header = nullptr;
        if (const int32_t code = Vesk(m_Vesk.pveskGetStuff, kVeskStuffSpecsHeader, &header); code != 0) {
            VeskFreeString(header);
            RaiseErrorCode(result, static_cast<uint32_t>(code),
                           "Unable to retrieve arm specs header (0x%lx, %s)", static_cast<uint32_t>(code),
                           VeskText(code));
        }
        // The text is copied before the library's string is freed; the failure path above frees it
        // too.
        const std::u16string text(header != nullptr ? header : u"", VeskStringLength(header));
        VeskFreeString(header);
        if (text.empty()) RaiseError("Specs header empty");
        // UTF-16LE bytes, as the library gave the text.
        for (char16_t unit : text) {
            // Low byte first: 'A' (0x0041) gives 41 then 00, so the size is twice the number of
            // UTF-16 units.
            blob->push_back(static_cast<std::byte>(unit & 0xFF));
            blob->push_back(static_cast<std::byte>(unit >> 8));
        }
        *size = static_cast<uint32_t>(blob->size());
        *kind = parameter;
        return 0;
    });
}
