/*
 * Loads the reference files listed in the shared state, supplies the stream's probe centre for
 * each sample and runs the reference check on a reading. The check goes through a host that was
 * given this object as its arm, so its questions and its sounds and light switches come back to
 * the methods here. Those that need the shared state lock it themselves, so Check must be called
 * without that mutex. ReadProbeStream stands apart and turns a stream file into the point list.
 */
#include "sim/mover/simulated_references.h"

#include <fstream>
#include <sstream>

#include "foundation/log/log.h"
#include "references/files/reference_factory.h"
#include "references/files/reference_folders.h"
#include "sim/mover/simulated_mover.h"

namespace {

// A stop of the stream holds the probe for at most this many samples.
constexpr uint32_t kMaxSamplesPerStop = 100000;
// At 24 bytes a point, this keeps a stream within about 240 MB.
constexpr std::size_t kMaxStreamSamples = 10000000;

}  // namespace

// The host receives this object while it is still being built. It is declared as the last member,
// so the state pointer and the light flag exist before it.
cSimulatedReferences::cSimulatedReferences(platform::Clock& clock, const CKeltSettings& settings,
                                           std::shared_ptr<sSimulatedMoverState> state)
    : m_pState(std::move(state)), m_Host(clock, settings, *this, nullptr, sReferenceDisplayOptions{})
{
}

cSimulatedReferences::~cSimulatedReferences() = default;

std::unique_ptr<cReferenceHolder> cSimulatedReferences::MakeHolder()
{
    std::vector<std::string> files;
    {
        // Only the list is copied under the lock; reading the files may take long and must not
        // hold up others that use the state.
        std::lock_guard lock(m_pState->mutex);
        files = m_pState->referenceFiles;
    }
    if (files.empty()) return nullptr;
    auto holder = std::make_unique<cReferenceHolder>(TempRefsFilePath(m_Host.Settings().m_Directories));
    for (const std::string& file : files) {
        std::unique_ptr<cReference> reference = CreateReferenceFromFile(file);
        if (reference == nullptr) {
            LogError("Simulated mover - Invalid Reference File: %s", file);
            // A bad file is skipped and the rest still load, so the holder can end up with no
            // references and yet not be null.
            continue;
        }
        reference->m_bEnabled = 1;
        holder->AddRef(std::move(reference));
    }
    return holder;
}

std::optional<std::array<double, 3>> cSimulatedReferences::StreamPoint(uint32_t sample)
{
    std::lock_guard lock(m_pState->mutex);
    const auto& stream = m_pState->probeStream;
    if (stream.empty() || sample == 0) return std::nullopt;
    // Samples count from 1 and the stream repeats: with 300 points, sample 300 takes index 299 and
    // sample 301 index 0. The check above keeps out a zero divisor and the wrap of 0 - 1.
    return stream[(sample - 1) % stream.size()];
}

void cSimulatedReferences::Check(cReferenceHolder& holder, sGeoFrame& probe, sGeoFrame& arm)
{
    holder.CheckReferences(m_Host, probe, arm);
}

float cSimulatedReferences::GetProbeDiameter()
{
    std::lock_guard lock(m_pState->mutex);
    return static_cast<float>(m_pState->dProbeDiameter);
}

void cSimulatedReferences::SpeakerSound(uint32_t soundId)
{
    std::lock_guard lock(m_pState->mutex);
    m_pState->sounds.push_back(soundId);
}

bool cSimulatedReferences::HasHeadLight()
{
    std::lock_guard lock(m_pState->mutex);
    return m_pState->bHasHeadLight;
}

bool cSimulatedReferences::IsHeadLightOn()
{
    return m_bHeadLightOn;
}

// The flag answers IsHeadLightOn, and the list keeps the history for the test.
void cSimulatedReferences::SwitchHeadLight(bool on)
{
    m_bHeadLightOn = on;
    std::lock_guard lock(m_pState->mutex);
    m_pState->headLight.push_back(on);
}

// Expands each stop into repeated points, so "10 20 30 3" adds three equal ones. If the file
// cannot be opened, the points stay as they were; after a bad line they hold the stops read before
// it.
bool ReadProbeStream(const std::string& path, std::vector<std::array<double, 3>>& points, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    points.clear();
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        // Without a '#', find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::array<double, 3> point{};
        uint32_t count = 0;
        if (!(words >> point[0])) continue;  // an empty or comment line
        // The total is checked before the insert, so an oversized stop is refused before memory is
        // taken for it.
        if (!(words >> point[1] >> point[2] >> count) || count == 0 || count > kMaxSamplesPerStop ||
            points.size() + count > kMaxStreamSamples) {
            error = path + " line " + std::to_string(number) + ": \"x y z count\" expected";
            return false;
        }
        points.insert(points.end(), count, point);
    }
    if (points.empty()) error = path + " holds no stop";
    return !points.empty();
}
