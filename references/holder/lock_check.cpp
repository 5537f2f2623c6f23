// The per-reading check of the references: every enabled reference that is not
// kept out transforms the reading and reports lock changes, which become events
// for the clients, signals on the arm, a status text and notices for the operator.

#include "foundation/translation/trans_engine.h"
#include "platform/format.h"
#include "platform/text.h"
#include "references/components/vaq.h"
#include "references/files/reference_folders.h"
#include "references/holder/grid_lock_picture.h"
#include "references/holder/reference_check_host.h"
#include "references/holder/reference_holder.h"

namespace {

constexpr uint32_t kLockBlinks = 8;
constexpr uint32_t kRestBlinks = 2;
constexpr uint32_t kStatusAfterUnlockMs = 10000;
constexpr uint32_t kPictureDurationMs = 5000;
constexpr uint32_t kActiveLeapfrogTextId = 14000;
constexpr char kNoticeTitle[] = "KeltService";

}  // namespace

// An empty queue leaves event as it was; with remove false the event stays queued.
ResultCode cReferenceHolder::PopReferenceEvent(sReferenceEvent& event, bool remove)
{
    std::lock_guard lock(m_cs);
    if (m_Events.empty()) return ORX_ERROR_NOT_FOUND;
    event = m_Events.back();
    if (remove) m_Events.pop_back();
    return 0;
}

bool cReferenceHolder::HasReferenceEvents() const
{
    std::lock_guard lock(m_cs);
    return !m_Events.empty();
}

std::string cReferenceHolder::GetCurrentReferenceName() const
{
    std::lock_guard lock(m_cs);
    return m_strStatusText;
}

void cReferenceHolder::QueueEvent(const cReference& reference, int result)
{
    sReferenceEvent event{};
    event.qwReferenceId = reference.GetId();
    event.bLocked = result == REFERENCE_LOCKED ? 1 : 0;
    event.nReferenceKind = reference.m_nKind;
    // The field is passed as raw bytes, and its size counts bytes, not UTF-16 units.
    auto* name = reinterpret_cast<std::byte*>(&event) + offsetof(sReferenceEvent, wszName);
    platform::WriteUtf16Field(reference.GetItemName(), std::span(name, sizeof(event.wszName)));
    m_Events.push_back(event);
}

// An empty status text shows nothing. The balloon depends on its own setting and appears even when
// the on-screen display is switched off or has no window.
void cReferenceHolder::ShowLockChange(cReferenceCheckHost& host, const cReference& reference, int result)
{
    IReferenceDisplay* display = host.Display();
    const std::string text = reference.GetStatusText(result, host.Settings().m_References.bShowBestFit);
    if (display == nullptr || text.empty()) return;
    if (host.Settings().m_References.bDisplayInSystemTray) display->ShowBalloon(kNoticeTitle, text);
    const sReferenceDisplayOptions& options = host.DisplayOptions();
    if (!options.bOSDEnabled || !display->HasOnScreenDisplay()) return;
    const auto* grid = dynamic_cast<const cGridVAQ*>(&reference);
    // Only a grid that has just locked gets the picture; its unlock and every other reference show
    // plain text. The file is written before its path goes to the display.
    if (result == REFERENCE_LOCKED && grid != nullptr) {
        const std::filesystem::path picture = GridLockPicturePath(host.Settings().m_Directories);
        WriteGridLockPicture(*grid, picture);
        display->ShowPictureText(picture, text, kPictureDurationMs, options.dwPictureColour);
    } else {
        display->ShowText(text, options.dwWarningColour);
    }
}

// Passes the same two frames through the references in list order, so a later reference gets them
// as the earlier ones left them. The lock is held for the whole reading; it is recursive, so a
// call back into the holder on this thread, for instance from OnLockChanged, does not deadlock.
ResultCode cReferenceHolder::CheckReferences(cReferenceCheckHost& host, sGeoFrame& first, sGeoFrame& second)
{
    std::lock_guard lock(m_cs);
    const sReferenceSettings options = host.Settings().m_References;
    sReferenceReading reading;
    reading.fProbeDiameter = host.Arm().GetProbeDiameter();
    reading.dMaxBestFit = options.dMaxBestFit;
    reading.dwTick = host.Clock().TickCount();
    bool nothingShown = true;
    bool restSignalled = false;
    for (const std::unique_ptr<cReference>& reference : m_References) {
        // m_bEnabled must be exactly 1. A skipped reference neither touches the frames nor keeps
        // the status text alive, even if its m_bLocked is set.
        if (reference->m_bEnabled != 1 || reference->m_bExcluded != 0) continue;
        const int result = reference->Check(first, second, reading);
        if (result == REFERENCE_LOCKED || result == REFERENCE_UNLOCKED) {
            const bool locked = result == REFERENCE_LOCKED;
            QueueEvent(*reference, result);
            host.Signal(
                options.bMakeSound
                    ? (locked ? cReferenceCheckHost::kSoundLocked : cReferenceCheckHost::kSoundUnlocked)
                    : 0,
                kLockBlinks,
                locked && host.Settings().m_Arm.bHaptic_Enabled ? cReferenceCheckHost::kHapticDuration : 0);
            m_strStatusText = reference->GetStatusText(result, options.bShowBestFit);
            // A lock cancels the wait that an earlier unlock started. When several references
            // change in one reading, the last in list order decides both the text and the tick.
            m_dwUnlockTick = locked ? 0 : reading.dwTick;
            reference->OnLockChanged(result, host);
            ShowLockChange(host, *reference, result);
            nothingShown = false;
        } else if (reference->IsLeapfrog() != 0 && reference->m_bLocked != 0) {
            // An active leapfrog without a change writes its text on every reading, over that of a
            // reference earlier in the list.
            m_strStatusText = platform::Format("%s - %s", reference->m_strName,
                                               GlobalTransEngine().GetString(kActiveLeapfrogTextId));
            nothingShown = false;
        }
        // One reading gives at most one rest signal, however many references report rest, while
        // every lock change gives its own.
        if (result == REFERENCE_REST_REACHED && !restSignalled) {
            restSignalled = true;
            host.Signal(options.bMakeSound ? cReferenceCheckHost::kSoundRestReached : 0, kRestBlinks, 0);
        }
        if (reference->m_bLocked != 0) nothingShown = false;
    }
    // After an unlock the text outlives the lock: with the unlock at tick 5000 it still stands at
    // 15000 and goes with the first reading after that. With no unlock pending, it goes on the
    // first reading in which no checked reference is locked or has changed.
    if (m_dwUnlockTick != 0) {
        if (reading.dwTick - m_dwUnlockTick > kStatusAfterUnlockMs) {
            m_strStatusText.clear();
            m_dwUnlockTick = 0;
        }
    } else if (nothingShown) {
        m_strStatusText.clear();
    }
    return 0;
}
