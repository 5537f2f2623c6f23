/*
 * Answers the arm interface from one script record, m_state, which tests edit through Change() and
 * read back through Copy(). Resets, sounds, mouse modes and configuration windows leave a trace in
 * that record, while the getters return what the script holds. m_lock guards the record and the
 * sample count, and the public methods take it themselves. Only ConfigArm() can wait for another
 * thread's Change().
 */
#include "sim/quolla/scripted_quolla_arm.h"

namespace {
constexpr int32_t kScriptedQuollaNoProbe = 0x25145806;
}  // namespace

sScriptedQuollaState cScriptedQuollaArm::Copy() const
{
    std::lock_guard lock(m_lock);
    sScriptedQuollaState copy = m_state;
    // The snapshot carries data only; the sample maker stays with the arm, where Sample() runs it
    // under the lock.
    copy.makeSample = nullptr;
    return copy;
}

int32_t cScriptedQuollaArm::Connect()
{
    std::lock_guard lock(m_lock);
    // A scripted failure also clears an earlier connection, since the flag follows the latest
    // result.
    m_state.bConnected = m_state.nConnectResult == 0;
    return m_state.nConnectResult;
}

void cScriptedQuollaArm::Disconnect()
{
    std::lock_guard lock(m_lock);
    m_state.bConnected = false;
}

int32_t cScriptedQuollaArm::ResetDisplayed(int32_t request)
{
    std::lock_guard lock(m_lock);
    m_state.ResetRequests.push_back(request);
    return m_state.nResetResult;
}

// Needs m_lock held by the caller, and the pointer must not be used after the lock is released,
// because a Change() may reallocate Probes.
const sScriptedQuollaProbe* cScriptedQuollaArm::MountedProbe() const
{
    const int32_t index = m_state.nProbeIndex;
    // Testing for less than 1 first keeps a negative index from turning into a huge unsigned one.
    // With one probe, index 1 gives Probes[0], while 0 and 2 give null.
    if (index < 1 || static_cast<std::size_t>(index) > m_state.Probes.size()) return nullptr;
    return &m_state.Probes[static_cast<std::size_t>(index) - 1];
}

int32_t cScriptedQuollaArm::SelectProbe(int32_t index)
{
    std::lock_guard lock(m_lock);
    // A refused index leaves the mounted probe as it was.
    if (index < 1 || static_cast<std::size_t>(index) > m_state.Probes.size()) return kScriptedQuollaNoProbe;
    m_state.nProbeIndex = index;
    return 0;
}

int32_t cScriptedQuollaArm::ProbeIndex()
{
    std::lock_guard lock(m_lock);
    return m_state.nProbeIndex;
}

int32_t cScriptedQuollaArm::ProbeType()
{
    std::lock_guard lock(m_lock);
    const sScriptedQuollaProbe* probe = MountedProbe();
    return probe != nullptr ? probe->nType : m_state.nUnknownProbeType;
}

double cScriptedQuollaArm::ProbeDiameter()
{
    std::lock_guard lock(m_lock);
    const sScriptedQuollaProbe* probe = MountedProbe();
    return probe != nullptr ? probe->dDiameter : 0.0;
}

int32_t cScriptedQuollaArm::NewProbe()
{
    std::lock_guard lock(m_lock);
    return m_state.nNewProbe;
}

sVeskArmInfo cScriptedQuollaArm::Info()
{
    std::lock_guard lock(m_lock);
    return m_state.Info;
}

sVeskSample cScriptedQuollaArm::Sample()
{
    std::lock_guard lock(m_lock);
    // The count advances for the fixed sample too, so a maker installed after three samples starts
    // at index 3. The maker runs under m_lock and must not call back into the arm.
    const uint32_t index = m_dwSamples++;
    return m_state.makeSample ? m_state.makeSample(index) : m_state.Sample;
}

void cScriptedQuollaArm::Sound(int32_t frequency, int32_t durationMs)
{
    std::lock_guard lock(m_lock);
    m_state.Sounds.emplace_back(frequency, durationMs);
}

void cScriptedQuollaArm::MouseMode(int32_t on, bool extended)
{
    std::lock_guard lock(m_lock);
    m_state.MouseModes.emplace_back(on, extended);
}

int32_t cScriptedQuollaArm::ConfigArm()
{
    std::unique_lock lock(m_lock);
    ++m_state.nConfigWindows;
    ++m_state.nConfigWindowsOpen;
    m_changed.notify_all();
    // Waiting releases m_lock, which lets Change() clear bHoldConfig. The result is read
    // afterwards, so that same Change() can also set it.
    m_changed.wait(lock, [this] { return !m_state.bHoldConfig; });
    --m_state.nConfigWindowsOpen;
    return m_state.nConfigResult;
}

int32_t cScriptedQuollaArm::VideoSerialNumber()
{
    std::lock_guard lock(m_lock);
    return m_state.nVideoSerialNumber;
}

std::array<double, 2> cScriptedQuollaArm::CameraInfo()
{
    std::lock_guard lock(m_lock);
    return m_state.dCameraInfo;
}

std::vector<std::array<double, 3>> cScriptedQuollaArm::TakeVideoPoints()
{
    std::lock_guard lock(m_lock);
    // Hands the points over and leaves the list empty, so each point is delivered once.
    return std::exchange(m_state.VideoPoints, {});
}

int32_t cScriptedQuollaArm::VertexId()
{
    std::lock_guard lock(m_lock);
    return m_state.nVertexId;
}

std::u16string cScriptedQuollaArm::SpecsHeader()
{
    std::lock_guard lock(m_lock);
    return m_state.strSpecsHeader;
}
