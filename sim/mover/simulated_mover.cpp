/*
 * Answers mover calls out of one mutex-guarded state record that the factory shares with the
 * movers and arm operations it makes, so a change to it reaches movers already made. PreparePCMM
 * builds the reference holder and raises the communication flag. GetData then fills the live
 * record, lets the probe stream and the reference check move the probe, and copies the result to
 * the caller and the snapshot before it signals. The state's mutex is not recursive, so code that
 * holds it must not call a method that locks it again.
 */
#include "sim/mover/simulated_mover.h"

#include <cmath>
#include <cstring>
#include <span>

#include "api/messages/chunk.h"
#include "movers/probes/current_probe.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

constexpr uint8_t kWiFiModuleAddress = 254;
constexpr double kCircleRadiusMm = 100.0;

}  // namespace

// The whole record is zeroed first because GetAvailableProfilesW hands out its raw bytes, so unset
// fields and the rest of the name field have to be defined.
sCalibrationProfileW SimulatedProfile(std::string_view name)
{
    sCalibrationProfileW record;
    std::memset(&record, 0, sizeof record);
    platform::WriteUtf16Field(name, std::as_writable_bytes(std::span(record.wszName)));
    record.byHasProfile = 1;
    // The third value is the day of the week and the fourth the day of the month: {2024, 3, 2, 5,
    // ...} is Tuesday, 5 March 2024. Whoever changes a date has to change both.
    record.stCreation = {2024, 3, 2, 5, 8, 0, 0, 0};
    record.stUpdate = {2024, 3, 3, 6, 9, 30, 0, 0};
    record.stCalculation = {2024, 3, 4, 7, 10, 45, 15, 500};
    return record;
}

// The state pointer is copied, not moved, into m_pState because the same parameter is used again
// to build m_References. dwMoversMade only grows, while dwMoversAlive falls again in the
// destructor, so the two together show whether a mover was released.
cSimulatedMover::cSimulatedMover(const sMoverContext& context, eMoverType type,
                                 std::shared_ptr<sSimulatedMoverState> state)
    : CPCMM(context), m_eType(type), m_pState(state), m_References(context.clock, context.settings, state)
{
    m_eMoverType = type;
    std::lock_guard lock(m_pState->mutex);
    ++m_pState->dwMoversMade;
    ++m_pState->dwMoversAlive;
}

cSimulatedMover::~cSimulatedMover()
{
    std::lock_guard lock(m_pState->mutex);
    --m_pState->dwMoversAlive;
}

// The holder is put in place before the connection result is decided, so a failed connection still
// leaves the reference files loaded.
ResultCode cSimulatedMover::PreparePCMM(CKeltSettings& settings)
{
    CPCMM::PreparePCMM(settings);
    // Made before the state's mutex is taken below, because MakeHolder locks that mutex itself.
    // The result is null when the state lists no reference files.
    std::shared_ptr<cReferenceHolder> holder = m_References.MakeHolder();
    {
        std::lock_guard lock(m_csKinetra);
        // The own pointer and the base's holder change under one lock, so GetReferenceHolder and
        // ModifyReference cannot run between the two assignments.
        m_pHolder = holder;
        ReplaceReferenceHolder(std::move(holder));
    }
    std::lock_guard lock(m_pState->mutex);
    // Counted before the failure check, so refused attempts count too.
    ++m_pState->dwConnectAttempts;
    if (m_pState->bConnectFails) {
        SetLastErrorText("Simulated arm does not answer");
        return ORX_ERROR_NOT_CONNECTED;
    }
    m_bCommunicationOK = true;
    return 0;
}

// Runs with m_csRecord held by GetData and takes the state's mutex inside it. It must release that
// mutex on return, since FollowStream locks it again.
uint32_t cSimulatedMover::FillSample(sMachineState& record)
{
    std::lock_guard lock(m_pState->mutex);
    const uint32_t sample = ++m_pState->dwSamples;
    record.ArmInfo.nMoverType = m_eType;
    record.ArmInfo.nArmModel = m_pState->lArmModel;
    record.ArmInfo.dwDataStatus = 1;
    record.ArmInfo.bRemoteMouse = m_pState->bRemoteMouse ? 1 : 0;
    platform::WriteUtf16Field("SIM-0001", std::as_writable_bytes(std::span(record.ArmInfo.wszSerialNumber)));
    record.ProbeInfo.qwProbeId = m_pState->qwProbeId;
    // A queued id replaces the standing one for a single sample. With 7 and 8 queued, two samples
    // carry 7 and 8 and the third carries qwProbeId again.
    if (!m_pState->queuedProbeIds.empty()) {
        record.ProbeInfo.qwProbeId = m_pState->queuedProbeIds.front();
        m_pState->queuedProbeIds.pop_front();
    }
    record.ProbeInfo.nProbeType = m_pState->lProbeType;
    record.ProbeInfo.dDiameter = m_pState->dProbeDiameter;
    // Named as an arm names its probes: the type's display name and a ball probe's name.
    // The name is looked up when the type changes, as an arm does on a probe change.
    if (!m_sProbeTypeName || m_lNamedProbeType != m_pState->lProbeType) {
        // The empty optional forces the first lookup even for probe type 0, which
        // m_lNamedProbeType already holds at the start.
        m_sProbeTypeName = GetProbeTypeName(m_pState->lProbeType, -1);
        m_lNamedProbeType = m_pState->lProbeType;
    }
    platform::WriteUtf16Field(*m_sProbeTypeName,
                              std::as_writable_bytes(std::span(record.ProbeInfo.wszProbeTypeName)));
    platform::WriteUtf16Field(platform::Format("Ball %g mm", m_pState->dProbeDiameter),
                              std::as_writable_bytes(std::span(record.ProbeInfo.wszProbeName)));
    // Each sample advances 0.01 radian, so a turn takes about 628 samples. Sample 157 is at 1.57
    // radians, close to (0, 100, 50) mm.
    const double angle = sample * 0.01;
    sPositionRecord& position = record.Position;
    position.dProbePosition[0] = kCircleRadiusMm * std::cos(angle);
    position.dProbePosition[1] = kCircleRadiusMm * std::sin(angle);
    position.dProbePosition[2] = 50.0;
    position.dwPositionFlags = m_pState->dwPositionFlags;
    std::memcpy(position.btButtons, m_pState->btButtons, sizeof position.btButtons);
    // Capped to the size of the line array, so a larger dwScannerPoints cannot make the loop below
    // write past it.
    const uint32_t points = std::min<uint32_t>(m_pState->dwScannerPoints, kMaxScannerLines);
    record.ScannerHeader = sScannerDataHeader{};
    record.ScannerHeader.dwLineCount = points;
    record.ScannerHeader.dwValidLineCount = points;
    for (uint32_t i = 0; i < points; ++i) {
        sScannerLine& line = record.ScannerLines[i];
        line.dXYZ[0] = i * 0.1;
        line.dXYZ[1] = angle;
        line.dIJK[2] = 1.0;
        line.nValid = 1;
    }
    return sample;
}

// Returns false only for a scripted read failure. A read that comes too early returns true but
// leaves the caller's record untouched and signals nothing.
bool cSimulatedMover::GetData(sMachineState* state)
{
    {
        std::lock_guard lock(m_pState->mutex);
        ++m_pState->dwReads;
        if (m_pState->bReadFails) {
            m_bCommunicationOK = false;
            return false;
        }
        if (m_pState->sampleEvery.count() != 0) {
            const std::chrono::nanoseconds now = m_context.clock.Monotonic();
            if (now < m_pState->nextSampleAt) return true;  // nothing new: the flag stays down
            // Moves on from the previous due time, not from now, so late reads catch up. With a 10
            // ms step and a sample due at 0, reads at 25, 26 and 27 ms each get one and the due
            // time reaches 30 ms; a read at 28 ms finds nothing.
            m_pState->nextSampleAt += m_pState->sampleEvery;
            m_pState->sampleReads.push_back(now);
        }
        m_RemoteMouse.EnableRemoteMouse(m_pState->bRemoteMouse, 1);
    }
    // Taken only after the state's mutex was released above, because FillSample locks that mutex
    // while this lock is held. The lock stays until the end, so both copies below come from the
    // same sample.
    std::lock_guard lock(m_csRecord);
    // FillSample finishes before FollowStream starts, so the position passed by reference already
    // holds the circle point that the stream may replace.
    FollowStream(FillSample(*m_pLive), m_pLive->Position);
    // As the arm's mover does: the scanner lines past the line count carry nothing,
    // and most of the record is scanner lines.
    state->CopyInUse(*m_pLive);
    {
        std::lock_guard snapshotLock(m_csSnapshot);
        m_pSnapshot->CopyInUse(*m_pLive);
    }
    m_bCommunicationOK = true;
    m_RateMeter.Update();
    // Comes after the snapshot is updated, so whoever wakes on the signal finds this sample or a
    // later one there.
    SignalNewData();
    return true;
}

// Must run without the state's mutex: StreamPoint locks it, and so do the arm callbacks that the
// reference check can reach.
void cSimulatedMover::FollowStream(uint32_t sample, sPositionRecord& position)
{
    if (const std::optional<std::array<double, 3>> point = m_References.StreamPoint(sample))
        std::copy(point->begin(), point->end(), position.dProbePosition);
    if (m_pHolder == nullptr) return;
    sGeoFrame probe;
    // The simulated probe never turns: its frame is half a turn about x, with z pointing down, and
    // is right-handed. Only the origin follows the sample.
    probe.axes[0] = {1, 0, 0};
    probe.axes[1] = {0, -1, 0};
    probe.axes[2] = {0, 0, -1};
    probe.origin = {position.dProbePosition[0], position.dProbePosition[1], position.dProbePosition[2]};
    sGeoFrame arm = probe;
    m_References.Check(*m_pHolder, probe, arm);
    // The check may change the frames in place, so the probe's origin is written back to the
    // sample. The arm frame is dropped.
    position.dProbePosition[0] = probe.origin.x;
    position.dProbePosition[1] = probe.origin.y;
    position.dProbePosition[2] = probe.origin.z;
}

ResultCode cSimulatedMover::GetAxesResetStatus(std::array<uint32_t, 8>& states)
{
    states.fill(1);
    return 0;
}

bool cSimulatedMover::CloseDownArm()
{
    {
        std::lock_guard lock(m_pState->mutex);
        ++m_pState->dwCloseDowns;
    }
    m_bCommunicationOK = false;
    return CPCMM::CloseDownArm();
}

// Bit 16 sets custom sounds apart from the plain ids that SpeakerSound adds to the same list: 440
// Hz is stored as 0x101B8. The durations and the word are not recorded.
ResultCode cSimulatedMover::SpeakerCustomSound(uint32_t frequency, uint32_t, uint32_t, uint32_t)
{
    std::lock_guard lock(m_pState->mutex);
    m_pState->sounds.push_back(0x10000 | frequency);
    return 0;
}

ResultCode cSimulatedMover::SpeakerSound(uint32_t soundId, uint32_t)
{
    std::lock_guard lock(m_pState->mutex);
    m_pState->sounds.push_back(soundId);
    return 0;
}

// The id is passed to the base and noted for the test. FillSample does not read it; its ids come
// from the queue or from qwProbeId.
void cSimulatedMover::SetForcedProbeID(uint64_t probeId)
{
    CPCMM::SetForcedProbeID(probeId);
    std::lock_guard lock(m_pState->mutex);
    m_pState->qwForcedProbeId = probeId;
}

// Replaces whatever the caller's list held. With dwProbeCount at 2 the ids are 1 and 2, named
// "Probe 1" and "Probe 2", both of the state's current probe type.
ResultCode cSimulatedMover::GetAvailableProbesW(uint32_t& count, std::vector<sProbeInfo>& probes)
{
    std::lock_guard lock(m_pState->mutex);
    probes.assign(m_pState->dwProbeCount, sProbeInfo{});
    for (uint32_t i = 0; i < probes.size(); ++i) {
        probes[i].qwProbeId = i + 1;
        probes[i].nProbeType = m_pState->lProbeType;
        platform::WriteUtf16Field("Probe " + std::to_string(i + 1),
                                  std::as_writable_bytes(std::span(probes[i].wszProbeName)));
    }
    count = static_cast<uint32_t>(probes.size());
    return 0;
}

ResultCode cSimulatedMover::GetAvailableProbesA(uint32_t& count, std::vector<sProbeInfoA>& probes)
{
    std::vector<sProbeInfo> wide;
    // Locks the state's mutex itself and sets the count, so this method must not hold that mutex
    // here.
    GetAvailableProbesW(count, wide);
    probes.clear();
    for (const sProbeInfo& probe : wide)
        probes.push_back(Halvik::KeltService::APIServer::ToProbeInfoA(probe));
    return 0;
}

// Each string is the byte image of one record, zero bytes included. Its length is always sizeof
// the record, so it has to be read by size and not as terminated text.
ResultCode cSimulatedMover::GetAvailableProfilesW(uint32_t& count, std::vector<std::string>& profiles)
{
    std::lock_guard lock(m_pState->mutex);
    profiles.clear();
    for (const sCalibrationProfileW& record : m_pState->profiles)
        profiles.emplace_back(reinterpret_cast<const char*>(&record), sizeof record);
    count = static_cast<uint32_t>(profiles.size());
    return 0;
}

// Once FillSample has taken the last queued id, the boost ends unless bBoost is set.
bool cSimulatedMover::BoostFrequency()
{
    std::lock_guard lock(m_pState->mutex);
    return m_pState->bBoost || !m_pState->queuedProbeIds.empty();
}

std::chrono::microseconds cSimulatedMover::GetSamplePeriod()
{
    std::lock_guard lock(m_pState->mutex);
    return m_pState->samplePeriod;
}

// The caller gets a share of the holder, which therefore stays alive even if a later PreparePCMM
// replaces it.
std::shared_ptr<IReferenceHolder> cSimulatedMover::GetReferenceHolder()
{
    std::lock_guard lock(m_csKinetra);
    return m_pHolder;
}

// The lock is held through the whole operation, so the holder cannot be replaced while one of its
// references is being changed. Without a holder every operation is refused.
ResultCode cSimulatedMover::ModifyReference(const sReferenceRequest& request)
{
    std::lock_guard lock(m_csKinetra);
    if (m_pHolder == nullptr) return ORX_ERROR_NOT_INITIALIZED;
    switch (request.nOperation) {
        case REFERENCE_OPERATION_MODIFY:
            return m_pHolder->ChangeReference(
                request.qwReferenceId, [&](cReference& held) { return ApplyModifiedTexts(request, held); });
        case REFERENCE_OPERATION_CHECK_ONE:
            m_pHolder->CheckOnly(request.qwReferenceId);
            return 0;
        case REFERENCE_OPERATION_CHECK_ALL:
            m_pHolder->CheckAll();
            return 0;
        default:
            return ORX_ERROR_UNKNOWN;
    }
}

int32_t cSimulatedArmOperations::GetArmModel()
{
    std::lock_guard lock(m_pState->mutex);
    return m_pState->lArmModel;
}

bool cSimulatedArmOperations::HasHeadLight()
{
    std::lock_guard lock(m_pState->mutex);
    return m_pState->bHasHeadLight;
}

bool cSimulatedArmOperations::HasCamera()
{
    std::lock_guard lock(m_pState->mutex);
    return m_pState->bHasCamera;
}

// Adds to the same list as cSimulatedReferences::SwitchHeadLight, so a test sees the switches from
// both in the order they were made.
ResultCode cSimulatedArmOperations::PowerOnOffHeadLight(bool on)
{
    std::lock_guard lock(m_pState->mutex);
    m_pState->headLight.push_back(on);
    return 0;
}

ResultCode cSimulatedArmOperations::GetCameraSpecs(std::array<std::byte, kCameraSpecsSize>& specs)
{
    specs.fill(std::byte{0x5A});
    return 0;
}

// The command is recorded before it is judged, so refused ones are listed too. An 'X' command
// succeeds with an empty answer; a 'Y' command is looked up by its second byte, so {'Y', 'f'}
// yields the two characters "11" by default, without a terminator. Every false return leaves the
// answer empty.
bool cSimulatedArmOperations::DirectCommand(uint8_t address, std::span<const uint8_t> command,
                                            std::vector<uint8_t>& answer)
{
    std::lock_guard lock(m_pState->mutex);
    answer.clear();
    m_pState->directCommands.emplace_back(command.begin(), command.end());
    // The length check has to come before command[1] is read below.
    if (address != kWiFiModuleAddress || command.size() < 2) return false;
    if (command[0] == 'X') return true;
    const auto found = m_pState->wifiAnswers.find(command[1]);
    if (command[0] != 'Y' || found == m_pState->wifiAnswers.end()) return false;
    answer.assign(found->second.begin(), found->second.end());
    return true;
}

ResultCode cSimulatedArmOperations::ModifyReference(std::span<const std::byte> request)
{
    sReferenceRequest record{};
    // The size must match exactly, since the copy below reads a whole record. Copying also avoids
    // relying on the alignment of the caller's bytes.
    if (request.size() != sizeof record) return ORX_ERROR_BAD_ARGUMENT_SIZE;
    std::memcpy(&record, request.data(), sizeof record);
    return m_mover.ModifyReference(record);
}

cSimulatedMoverFactory::cSimulatedMoverFactory(std::set<eMoverType> types)
    : m_Types(std::move(types)), m_pState(std::make_shared<sSimulatedMoverState>())
{
}

// A type outside the set gets an empty result with no mover in it.
sMoverObjects cSimulatedMoverFactory::Create(eMoverType type, const sMoverContext& context)
{
    if (!m_Types.contains(type)) return {};
    sMoverObjects objects;
    auto mover = std::make_unique<cSimulatedMover>(context, type, m_pState);
    // The operations keep a reference to the mover, so they are made before the pointer is moved
    // away. The move leaves the object where it is, and the reference stays valid.
    objects.pOperations = std::make_unique<cSimulatedArmOperations>(m_pState, *mover);
    objects.pMover = std::move(mover);
    return objects;
}
