/*
 * Gives scanner drivers their shared base behaviour: widget start-up and shut-down, mode, status
 * and warning texts, keystone copies, timed combination and drawing of the stripe image.
 * Operations that depend on a particular sensor answer with a "not implemented" code until a
 * driver overrides them. Settings are read through the settings object at each call, while the
 * keystone blocks are shared state copied under the settings lock. For the stripe image,
 * KeepStripeImageBounds has to run before DrawStripeImage, because the bounds start at zero and an
 * empty field of view leaves the picture black.
 */
#include "scanners/scanner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "foundation/error_raising.h"
#include "foundation/translation/trans_engine.h"
#include "scanners/scan_line_upscaling.h"
#include "scanners/scanning_widget_port.h"
#include "scanners/settings/scanning_settings.h"

namespace {

// Translation ids of the status texts.
constexpr std::array<uint32_t, 14> kModeTexts = {11005, 30061, 30062, 30063, 30064, 30065, 30078,
                                                 30084, 30088, 30098, 30099, 30066, 30134, 30132};
// Indexed by the idle reason, 0 to 6, so the position carries the meaning: an id inserted in the
// middle shifts the text of each later reason.
constexpr std::array<uint32_t, 7> kIdleReasonTexts = {30079, 30080, 30081, 30082, 30130, 30083, 10227};
// Indexed by the scanner status, 0 to 5. The entry for status 4 keeps 5 in its place;
// GetStatusText adds no suffix for SCS_WORKING.
constexpr std::array<uint32_t, 6> kStatusTexts = {30044, 30045, 30046, 30073, 30047, 30048};

// An index past the table gives an empty text instead of a read beyond the array: idle reason 7
// yields "" with the seven idle texts.
template <std::size_t N>
std::string TextOf(const std::array<uint32_t, N>& ids, uint32_t index)
{
    return index < N ? GlobalTransEngine().GetString(ids[index]) : std::string();
}

// The laser colour of the stripe image, as the bytes of a pixel (blue, green, red).
constexpr std::array<uint8_t, 3> kLaserPixel = {55, 65, 239};
// The margin of the stripe image, in pixels.
constexpr int32_t kStripeImageMargin = 20;

// Returns the code without raising, so a caller that tries an optional operation leaves no error
// line in the log here.
ResultCode NotImplemented()
{
    return ORX_ERROR_NOT_IMPLEMENTED;
}

}  // namespace

// The clock, settings and logging level are held by reference and must outlive the scanner. The
// statistics take services.clock rather than m_Clock because they are declared earlier, so m_Clock
// is not yet bound when they are built.
CScanner::CScanner(const sScannerServices& services)
    : m_ReceptionStatistics(services.clock),
      m_CombinationStatistics(services.clock),
      m_Clock(services.clock),
      m_Settings(services.settings),
      m_ServiceLevel(services.serviceLevel),
      m_pWidget(services.pWidget)
{
}

CScanner::~CScanner()
{
    // Queued frames refer to their points by raw pointer, so destroying the deque alone would leak
    // them; the flush frees them first.
    FlushScannerFrames();
    FlushMoverFrames();
}

void CScanner::TakeLoggingLevel(const char* method)
{
    // Raises when there are no mover settings. Init calls this inside its guard and turns the
    // raise into a result code; SettingsChanged has no guard, so there it reaches the caller.
    const cMoverScanner* moverScanner = m_Settings.GetMoverScanner();
    RaiseIfFailed(moverScanner == nullptr, "m_pMoverScanner != NULL");
    SetLoggingLevel(moverScanner->lLoggingLevel);
    if (GetLoggingLevel() > 9)
        LogWarn("%s - LoggingLevel is set to %lu", method, static_cast<uint32_t>(GetLoggingLevel()));
}

ResultCode CScanner::Init()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    // Set outside the guarded block, so the mode stays at initialising when the rest of Init
    // fails.
    SetScannerMode(SCANNER_MODE_INITIALISING);
    return KELT_GUARDED("CScanner::Init", result, [&]() -> ResultCode {
        TakeLoggingLevel("CScanner::Init");
        // RaiseError leaves the preset result alone, so the caller of Init gets ORX_ERROR_UNKNOWN
        // whatever code InitWidget returned.
        if (InitWidget() != 0) RaiseError("InitWidget failed");
        // A warning left from earlier would take precedence over the dropped-stripes text in
        // GetWarningText.
        SetWarningText({});
        return 0;
    });
}

ResultCode CScanner::Close()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CScanner::Close", result, [&]() -> ResultCode {
        if (IsLoggingLevelAtLeast30()) LogTrace("%s", "CScanner::Close");
        // Unlike Init, this hands the widget's own code on to the caller.
        if (const ResultCode code = FreeWidget(); code != 0)
            RaiseErrorCode(result, code, "FreeWidget failed");
        if (IsLoggingLevelAtLeast30()) LogTrace("%s OK", "CScanner::Close");
        return 0;
    });
}

ResultCode CScanner::InitWidget()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CScanner::InitWidget", result, [&]() -> ResultCode {
        if (m_ServiceLevel.IsLoggingLevelAtLeast30()) LogTrace("%s", "CScanner::InitWidget");
        const cMoverScanner* moverScanner = m_Settings.GetMoverScanner();
        // Without mover settings, with display mode 0 or without a widget, the condition stops
        // early and the method succeeds: a scanner can run with no display.
        if (moverScanner != nullptr && moverScanner->dwDisplayMode != 0 && m_pWidget != nullptr &&
            m_pWidget->Init() != 0)
            RaiseError("Cannot create scanning widget thread");
        if (m_ServiceLevel.IsLoggingLevelAtLeast30()) LogTrace("%s OK", "CScanner::InitWidget");
        return 0;
    });
}

ResultCode CScanner::FreeWidget()
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("CScanner::FreeWidget", result, [&]() -> ResultCode {
        const ResultCode code = m_pWidget != nullptr ? m_pWidget->Close() : 0;
        if (code != 0) RaiseErrorCode(result, code, "Cannot close scanning widget thread");
        return code;
    });
}

ResultCode CScanner::SettingsChanged(uint32_t apply)
{
    TakeLoggingLevel("CScanner::SettingsChanged");
    // The new logging level is taken first, so it already decides whether the changed settings are
    // logged.
    if (IsLoggingLevelAtLeast10()) m_Settings.LogSettings();
    // Only a running widget is told.
    if (m_pWidget != nullptr && m_pWidget->IsRunning()) m_pWidget->PostSettingsChanged();
    return apply != 0 ? ApplySettings() : 0;
}

ResultCode CScanner::StartMode(uint32_t)
{
    return NotImplemented();
}

ResultCode CScanner::StopMode()
{
    return NotImplemented();
}

ResultCode CScanner::ReleaseStripeData()
{
    return NotImplemented();
}

ResultCode CScanner::SensorOnOff(uint32_t)
{
    return NotImplemented();
}

ResultCode CScanner::SetExposureTime(uint32_t, float)
{
    return NotImplemented();
}

ResultCode CScanner::SetLaser(uint32_t, uint32_t)
{
    // Succeeds rather than reporting "not implemented", so callers can switch the laser on a
    // driver that has no control over it without getting an error.
    return 0;
}

std::string CScanner::GetReceptionStatisticsText()
{
    return "Reception statistics: None";
}

void CScanner::SetScannerMode(uint32_t mode)
{
    m_dwScannerMode = mode;
    if (IsLoggingLevelAtLeast10()) LogTrace("%s - New ScannerMode=%lu", "CScanner::SetScannerMode", mode);
}

void CScanner::SetScannerStatus(uint32_t status)
{
    m_ScannerStatus = status;
    if (IsLoggingLevelAtLeast10()) LogTrace("%s - New status=%lu", "CScanner::SetScannerStatus", status);
}

void CScanner::SetWarningText(const std::string& text)
{
    std::lock_guard lock(m_csWarningText);
    m_sWarningText = text;
}

bool CScanner::GetWarningText(std::string& text)
{
    {
        // The lock covers just the copy; the statistics below are read after it is released.
        std::lock_guard lock(m_csWarningText);
        text = m_sWarningText;
    }
    if (!text.empty()) return true;
    // Read once, so the test and the text use the same number: 3 dropped frames give "3 stripes
    // dropped".
    const uint32_t dropped = m_CombinationStatistics.NbDroppedScanLines;
    if (dropped == 0) return false;
    text = platform::Format("%lu stripes dropped", dropped);
    return true;
}

std::string CScanner::GetStatusText()
{
    // In live mode (2) with status 3 the result is text 30062, then ": " and text 30073. In idle
    // mode the reason replaces the mode's own text.
    std::string text = m_dwScannerMode == SCANNER_MODE_IDLE ? TextOf(kIdleReasonTexts, m_dwIdleReason)
                                                            : TextOf(kModeTexts, m_dwScannerMode);
    if (m_ScannerStatus != SCS_WORKING)
        text += platform::Format(": %s", TextOf(kStatusTexts, m_ScannerStatus));
    return text;
}

std::array<std::byte, scanners::kScannerDescriptionSize> CScanner::Description() const
{
    // The returned array is built before the guard is destroyed, so the copy is complete before
    // another thread can change the block.
    std::lock_guard descriptionLock(m_csDescription);
    return m_ScannerDescription;
}

ResultCode CScanner::GetScannerDescription(std::byte* buffer)
{
    // Only null is checked: the buffer must have room for the whole description block.
    if (buffer == nullptr) return ORX_ERROR_BAD_ARGUMENT;
    std::lock_guard descriptionLock(m_csDescription);
    std::memcpy(buffer, m_ScannerDescription.data(), m_ScannerDescription.size());
    return 0;
}

// The block comes by reference and is read only once the settings lock is held. Passing it by
// value would copy it at the call, before the lock, and could catch a half-made change.
template <class Out, class Copy>
ResultCode CScanner::CopyKeyStone(const char* method, Out* out, const sKeyStoneBlock& block, Copy copy)
{
    // This preset is what a null output returns, since RaiseError does not replace it.
    ResultCode result = ORX_ERROR_BAD_ARGUMENT;
    // The guard site is built from the method name passed in, so a logged error names the public
    // getter and not this shared helper.
    return RunGuarded(cGuardSite(method, __LINE__), result, [&]() -> ResultCode {
        if (out == nullptr) RaiseError("Invalid parameter");
        std::lock_guard lock(m_csSettings);
        copy(block, *out);
        return 0;
    });
}

ResultCode CScanner::GetMaxKeyStone(sKeltKeyStone* out)
{
    return CopyKeyStone("CScanner::GetMaxKeyStone", out, m_MaxKeyStone,
                        [](auto& b, auto& o) { b.CopyTo(o); });
}

ResultCode CScanner::GetCurrentKeyStone(sKeltKeyStone* out)
{
    return CopyKeyStone("CScanner::GetCurrentKeyStone", out, m_CurrentKeyStone,
                        [](auto& b, auto& o) { b.CopyTo(o); });
}

ResultCode CScanner::GetMaxKeyStoneV2(sKeltKeyStoneV2* out)
{
    // Both record versions are filled from the same block; the type of the output selects the
    // layout CopyTo writes.
    return CopyKeyStone("CScanner::GetMaxKeyStoneV2", out, m_MaxKeyStone,
                        [](auto& b, auto& o) { b.CopyTo(o); });
}

ResultCode CScanner::GetCurrentKeyStoneV2(sKeltKeyStoneV2* out)
{
    return CopyKeyStone("CScanner::GetCurrentKeyStoneV2", out, m_CurrentKeyStone,
                        [](auto& b, auto& o) { b.CopyTo(o); });
}

ResultCode CScanner::GetCurrentKeyStoneMode(int32_t* out)
{
    return CopyKeyStone("CScanner::GetCurrentKeyStoneMode", out, m_CurrentKeyStone,
                        [](auto& b, int32_t& o) { o = b.KeyStoneMode; });
}

ResultCode CScanner::GetUseKeyStoneMode(int32_t* out)
{
    // Normalised to exactly 1 or 0 for the client.
    return CopyKeyStone("CScanner::GetUseKeyStoneMode", out, m_CurrentKeyStone,
                        [](auto& b, int32_t& o) { o = b.UseKeyStone ? 1 : 0; });
}

namespace {

// A record's bytes handed to the client interface, the caller's last bytes kept.
template <class Record, std::size_t N>
ResultCode ThroughRecord(std::array<std::byte, N>& bytes, ResultCode (CScanner::*get)(Record*),
                         CScanner& scanner)
{
    // The byte copies below are valid only while the record and the array have the same size; a
    // changed record layout stops the build here.
    static_assert(sizeof(Record) == N);
    Record record;
    // Filling the record from the caller's bytes first means that whatever the getter does not
    // write goes back unchanged. The local record also gives the getter a properly aligned object,
    // which a plain byte array does not promise.
    std::memcpy(&record, bytes.data(), N);
    const ResultCode code = (scanner.*get)(&record);
    // On failure the caller's bytes stay untouched.
    if (code == 0) std::memcpy(bytes.data(), &record, N);
    return code;
}

}  // namespace

ResultCode CScanner::GetMaxKeyStone(std::array<std::byte, kKeyStoneSize>& keyStone)
{
    // The getter's name is overloaded; the explicit record type picks the pointer version, so this
    // call does not lead back to itself.
    return ThroughRecord<sKeltKeyStone>(keyStone, &CScanner::GetMaxKeyStone, *this);
}

ResultCode CScanner::GetCurrentKeyStone(std::array<std::byte, kKeyStoneSize>& keyStone)
{
    return ThroughRecord<sKeltKeyStone>(keyStone, &CScanner::GetCurrentKeyStone, *this);
}

ResultCode CScanner::GetMaxKeyStoneV2(std::array<std::byte, kKeyStoneV2Size>& keyStone)
{
    return ThroughRecord<sKeltKeyStoneV2>(keyStone, &CScanner::GetMaxKeyStoneV2, *this);
}

ResultCode CScanner::GetCurrentKeyStoneV2(std::array<std::byte, kKeyStoneV2Size>& keyStone)
{
    return ThroughRecord<sKeltKeyStoneV2>(keyStone, &CScanner::GetCurrentKeyStoneV2, *this);
}

// This and the following defaults leave their output arguments untouched, so a caller must check
// the code before using them.
ResultCode CScanner::GetAvailableModes(std::vector<sScannerValueEntryBytes>&)
{
    return NotImplemented();
}
ResultCode CScanner::GetAvailableModeParameters(std::vector<sScannerValueEntryBytes>&)
{
    return NotImplemented();
}
ResultCode CScanner::GetAvailableSensitivities(std::vector<sScannerValueEntryBytes>&)
{
    return NotImplemented();
}
ResultCode CScanner::GetAvailableFilterTypes(std::vector<sScannerValueEntryBytes>&)
{
    return NotImplemented();
}
ResultCode CScanner::GetCurrentMode(int32_t&)
{
    return NotImplemented();
}
ResultCode CScanner::GetCurrentSensitivity(int32_t&)
{
    return NotImplemented();
}
ResultCode CScanner::GetCurrentFilterValue(int32_t, int32_t&)
{
    return NotImplemented();
}
ResultCode CScanner::GetSystemCapabilities(int32_t&)
{
    return NotImplemented();
}
ResultCode CScanner::GetModeParameter(int32_t, int32_t, std::array<std::byte, 8>&)
{
    return NotImplemented();
}
ResultCode CScanner::SetCurrentMode(int32_t)
{
    return NotImplemented();
}
ResultCode CScanner::SetCurrentSensitivity(int32_t)
{
    return NotImplemented();
}
ResultCode CScanner::SetCurrentFilterValue(int32_t, int32_t)
{
    return NotImplemented();
}
ResultCode CScanner::GetAvailableKeyStoneModes(std::vector<sScannerValueEntryBytes>&)
{
    return NotImplemented();
}
ResultCode CScanner::GetSensorMemoryContent(std::vector<uint8_t>&)
{
    return NotImplemented();
}
ResultCode CScanner::SetSensorMemoryContent(const std::vector<uint8_t>&)
{
    return NotImplemented();
}
ResultCode CScanner::GetSensorWidth(int32_t&)
{
    return NotImplemented();
}
ResultCode CScanner::GetSensorHeight(int32_t&)
{
    return NotImplemented();
}
ResultCode CScanner::GetLaserColor(uint32_t&)
{
    return NotImplemented();
}

ResultCode CScanner::Interpolate(sScannerFrame* frame)
{
    // The old point array may be deleted and replaced, so the frame must own it, and any copy of
    // the frame sharing those points must not read or free them afterwards. With a factor of 4,
    // 100 points become at most 99 x 4 + 1 = 397.
    return UpScaleFrame(frame, m_Settings);
}

double CScanner::GetMaxProbeSpeed()
{
    // Uses the lookup that may give null, because a missing profile is an ordinary case here and
    // not an error to raise.
    const cScanner* profile = m_Settings.GetScannerOrNull();
    return profile != nullptr ? profile->dMaxProbeSpeed : 0.0;
}

int32_t CScanner::CombineWithStatistics(uint32_t* pArmInfo, sScannerPositionRecord* pPosition,
                                        sScannerDataHeader* pHeader, sScannerLine* pLines)
{
    cCombinationStatistics& statistics = m_CombinationStatistics;
    statistics.m_Combination.Start();
    const int32_t result = Combine(pArmInfo, pPosition, pHeader, pLines);
    statistics.m_Combination.Stop();
    // The header's count is read only for a stripe; with any other result it need not describe
    // this call.
    if (result == COMBINE_STRIPE) {
        statistics.LastScanLineNbPoints = pHeader->dwValidLineCount;
        statistics.NbPoints += pHeader->dwValidLineCount;
        ++statistics.OverallNbScanLines;
        // Empty means no valid line, even when the stripe holds invalid ones. Each stripe goes
        // into exactly one of the two counters, so here they grow together by as much as the
        // overall count.
        if (pHeader->dwValidLineCount == 0)
            ++statistics.NbEmptyScanLines;
        else
            ++statistics.NbNonEmptyScanLines;
    }
    return result;
}

bool CScanner::IsStripeImageDue()
{
    const cMoverScanner* moverScanner = m_Settings.GetMoverScanner();
    if (moverScanner == nullptr || moverScanner->dwDisplayMode == 0) return false;
    // A frequency of 0 asks for no refresh at all.
    const uint32_t frequency = moverScanner->dwDisplayRefreshFrequency;
    if (frequency == 0) return false;
    const uint32_t now = m_Clock.TickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10 is 16
    // ms. The period is a whole number of milliseconds, so a frequency of 30 gives 33, and one
    // above 1000 gives 0, which makes each call due.
    if (now - m_dwStripeImageTick < 1000 / frequency) return false;
    // Moved only when a redraw is due; restarting the period at each call would keep a fast poller
    // from ever reaching it.
    m_dwStripeImageTick = now;
    return true;
}

void CScanner::KeepStripeImageBounds()
{
    // The lock is recursive, so a caller that already holds it can enter. It is taken before the
    // image lock, as the lock order demands.
    std::lock_guard settingsLock(m_csSettings);
    // Even indexes hold x and odd ones z. The first and third pairs supply the minima, the second
    // and fourth the maxima, so the result depends on the order in which the corners are stored.
    const double* c = m_MaxKeyStone.Corners;
    std::lock_guard imageLock(m_csStripeImage);
    m_StripeImageBounds = {.xMin = std::min(c[0], c[4]),
                           .xMax = std::max(c[2], c[6]),
                           .zMin = std::min(c[1], c[5]),
                           .zMax = std::max(c[3], c[7])};
}

void CScanner::DrawStripeImage(uint32_t count, const sScannerLine* points, uint32_t axis)
{
    const int32_t width = m_StripeImage.GetWidth();
    const int32_t height = m_StripeImage.GetHeight();
    uint8_t* pixels = m_StripeImage.GetBits();
    // An image without memory, or with a pixel size other than three bytes, is left as it is.
    if (pixels == nullptr || m_StripeImage.GetBytesPerPixel() != kLaserPixel.size()) return;
    // Cleared before the points are looked at, so a null array or an empty field of view still
    // wipes the previous stripe.
    std::fill(pixels, pixels + m_StripeImage.GetDataSize(), uint8_t{0});
    if (points == nullptr) return;
    const auto [xMin, xMax, zMin, zMax] = m_StripeImageBounds;
    // Keeps the divisions below from a zero or negative range.
    if (xMax <= xMin || zMax <= zMin) return;
    // The margin is taken off the scale without shifting the origin, so it lies at the right and
    // bottom edges. Points slightly outside the field of view can still land in it.
    const double across = width - kStripeImageMargin;
    const double down = height - kStripeImageMargin;
    for (uint32_t n = 0; n < count; ++n) {
        const sScannerLine& p = points[n];
        if (p.nValid == 0) continue;
        const double x = p.dXYZ[0], y = p.dXYZ[1], z = p.dXYZ[2];
        // Axes 0 and 1 measure back from xMax and so mirror the picture; any other axis measures
        // forward from the left edge.
        const double t = axis == 0 ? xMax - y : axis == 1 ? xMax - x : std::fabs(xMin) + y;
        const double column = t / (xMax - xMin) * across;
        // Rows count downwards, so zMin lands at the bottom and zMax on row 0. With a height of
        // 220 and z from 100 to 200, a z of 150 gives 200 - 0.5 x 200 = 100.
        const double row = down - (z - zMin) / (zMax - zMin) * down;
        // Points outside the image (or not numbers) are not drawn.
        if (!(column >= 0 && column < width && row >= 0 && row < height)) continue;
        // The casts drop the fraction and rely on the range check above, since converting a
        // negative or oversized double is undefined. At width 320, row 100 and column 150 give
        // (100 x 320 + 150) x 3 = 96450.
        const std::size_t at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(column)) *
                               kLaserPixel.size();
        std::copy(kLaserPixel.begin(), kLaserPixel.end(), pixels + at);
    }
}
