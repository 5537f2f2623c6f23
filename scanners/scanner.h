#pragma once
// CScanner: the base of the laser line scanner drivers. The mover's scanner loop
// creates a driver when a scanner probe is mounted, feeds it the mover's frames
// (PushMoverFrame) while the driver queues its scanner frames (PushFrame), and
// asks it cycle after cycle to combine both into a stripe
// (CombineWithStatistics).
//
// Queues: the scanner-frame queue keeps at most 200 frames (-1 = no limit); in
// preview mode at most 3, in capture mode it is thinned as it fills; a frame
// older than 1500 ms is dropped, never combined. The mover-frame queue keeps at
// most 300 frames; mover frames older than the oldest scanner frame's trigger
// are purged but for the last two.
//
// Lock order. Every thread takes these locks in this order, never the other way
// (a lock may be skipped):
//   1. the mover's record lock (held by the mover's data read for a whole cycle);
//   2. ScannerLock(): the scanner's own lock, held by the mover's scanner loop for
//      a whole cycle and by a settings request for its calls;
//   3. m_csSettings: the settings lock (the profile's values the driver applies,
//      mode changes, the keystone blocks, the sensor kit's calls);
//   4. m_csMoverFrames: the mover-frame queue;
//   5. the mover's kinematic-model lock (m_pKinematicModelLock);
//   6. m_csScannerFrames: the scanner-frame queue;
//   7. m_csStripeImage: the stripe image, its fresh flag and its bounds;
//   8. m_csWarningText and m_csDescription (nothing is taken under them).
// The threads of a sensor's own library (the QZ camera's delivery of points,
// images and status messages) take only 6 and 7 and the warning text. A thread
// that holds any lock up to 3 may wait for such a thread (a camera command waiting
// for its status message); nothing that holds 6 or 7 waits for anything.
//
// Public methods log a raised text "<class>::<method>(<line>) - <text>" and
// return their preset code, unless said otherwise.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "foundation/images/pellkit_image.h"
#include "foundation/log/logging_level.h"
#include "platform/clock.h"
#include "scanners/frame_period.h"
#include "scanners/mover_frame.h"
#include "scanners/scanner_keystone.h"
#include "scanners/scanner_kinematics.h"
#include "scanners/scanner_position.h"
#include "scanners/scanner_records.h"
#include "scanners/scanner_services.h"
#include "scanners/scanner_statistics.h"
#include "scanners/settings_scanner.h"

class cScanningSettings;
class IScanningWidget;

enum eScannerMode : uint32_t {
    SCANNER_MODE_NONE = 0,
    SCANNER_MODE_INITIALISING = 1,
    SCANNER_MODE_LIVE = 2,
    SCANNER_MODE_PREVIEW = 3,
    SCANNER_MODE_CAPTURE = 4,
    SCANNER_MODE_END_OF_CAPTURE = 5,
    SCANNER_MODE_IDLE = 6,
    SCANNER_MODE_AUTO_EXPOSURE = 7,
    SCANNER_MODE_APPLYING_SETTINGS = 8,
    SCANNER_MODE_SENSOR_SWITCHING = 9,
    SCANNER_MODE_SENSOR_SWITCHED = 10,
    SCANNER_MODE_FAILURE = 11,
    SCANNER_MODE_LIVE_FAILURE = 12,
    SCANNER_MODE_OVER_TEMPERATURE = 13,
};

// Scanner statuses 0 to 5, as the drivers set them; these two are named.
enum eScannerStatus : uint32_t {
    SCS_SETTING_CAMERA = 3,  // the driver is setting the sensor up
    SCS_WORKING = 4,
};

enum eScannerTriggerMode : int32_t {
    TRIGGER_MODE_UNSET = -1,
    TRIGGER_MODE_SLAVE_ASYNCHRONOUS = 0,  // combined with interpolation
    TRIGGER_MODE_MASTER = 1,              // mover frames synchronised with the scanner frames
    TRIGGER_MODE_SLAVE_SYNCHRONOUS = 2,   // refused by the combination
};

// Results of Combine.
enum eCombineResult : int32_t {
    COMBINE_NOTHING = 0,
    COMBINE_STRIPE = 1,
    COMBINE_DROPPED = 2,
    COMBINE_WAIT = 3,
};

// What a scanner works with besides its settings.
struct sScannerServices {
    platform::Clock& clock;
    cScanningSettings& settings;
    // The service logging level (CGlobal's), for the verbose trace lines.
    const ILoggingLevel& serviceLevel;
    // The scanning widget, or null without a desktop.
    IScanningWidget* pWidget = nullptr;
};

class CScanner : public scanners::IScanner, public ISettingsScanner, public cLoggingLevel {
public:
    static constexpr int32_t kDefaultScannerFrameLimit = 200;
    static constexpr int32_t kDefaultMoverFrameLimit = 300;
    static constexpr uint32_t kPreviewFrameLimit = 3;
    static constexpr uint32_t kMaxFrameAgeMs = 1500;
    static constexpr int32_t kNoLimit = -1;

    explicit CScanner(const sScannerServices& services);
    // Empties both queues, freeing the points of the queued scanner frames.
    ~CScanner() override;
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // Every driver's Init calls this first: mode 1, the logging level of the
    // mover-scanner settings, the widget when DisplayMode is not 0, no warning.
    virtual ResultCode Init();
    // Every driver's Close calls this: the widget ends.
    ResultCode Close() override;
    virtual ResultCode StartMode(uint32_t mode);
    virtual ResultCode StopMode();
    virtual ResultCode ReleaseStripeData();
    // Takes the changed settings; with `apply` non-zero returns ApplySettings.
    // Raises (to the caller) "m_pMoverScanner != NULL" without mover settings.
    ResultCode SettingsChanged(uint32_t apply) override;
    virtual ResultCode ApplySettings() = 0;
    virtual ResultCode GetScannerStripes(bool bEndOfAcquisition) = 0;
    virtual ResultCode SensorOnOff(uint32_t on);
    virtual ResultCode SetLaser(uint32_t state, uint32_t value);
    // The sensor's exposure: mode 1 automatic, else manual with `value`. The
    // drivers with an exposure setting implement it; 0x25145E02 here.
    virtual ResultCode SetExposureTime(uint32_t mode, float value);
    virtual double GetScannerFrameFrequency() = 0;
    // The warning text, else "%lu stripes dropped" when frames were dropped; false
    // with an empty text when there is neither.
    bool GetWarningText(std::string& text);
    // The text of the mode (of the idle reason in idle mode), then ": <status>"
    // unless the status is 4.
    std::string GetStatusText();
    virtual std::string GetReceptionStatisticsText();
    // Writes the stripe of the oldest usable scanner frame into the mover's
    // record: 1 a stripe, 0 nothing to do yet, 3 mover frames missing (frames that
    // cannot be used are dropped on the way). Trigger mode 0 interpolates between
    // mover frames, 1 takes the trigger's mover frame; any other raises. Raised
    // texts reach the caller.
    virtual int32_t Combine(uint32_t* pArmInfo, sScannerPositionRecord* pPosition,
                            sScannerDataHeader* pHeader, sScannerLine* pLines);

    // The keystone getters: null gives 0x25145E01 ("Invalid parameter").
    ResultCode GetMaxKeyStone(sKeltKeyStone* keyStone);
    ResultCode GetCurrentKeyStone(sKeltKeyStone* keyStone);
    ResultCode GetMaxKeyStoneV2(sKeltKeyStoneV2* keyStone);
    ResultCode GetCurrentKeyStoneV2(sKeltKeyStoneV2* keyStone);
    ResultCode GetCurrentKeyStoneMode(int32_t* mode);
    ResultCode GetUseKeyStoneMode(int32_t* use);

    // ISettingsScanner: the drivers implement what they offer; 0x25145E02 here.
    ResultCode GetAvailableModes(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetAvailableModeParameters(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetAvailableSensitivities(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetAvailableFilterTypes(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetCurrentMode(int32_t& mode) override;
    ResultCode GetCurrentSensitivity(int32_t& sensitivity) override;
    ResultCode GetCurrentFilterValue(int32_t filter, int32_t& value) override;
    ResultCode GetSystemCapabilities(int32_t& capabilities) override;
    ResultCode GetModeParameter(int32_t parameter1, int32_t parameter2,
                                std::array<std::byte, 8>& value) override;
    ResultCode GetMaxKeyStone(std::array<std::byte, kKeyStoneSize>& keyStone) override;
    ResultCode GetCurrentKeyStone(std::array<std::byte, kKeyStoneSize>& keyStone) override;
    ResultCode GetMaxKeyStoneV2(std::array<std::byte, kKeyStoneV2Size>& keyStone) override;
    ResultCode GetCurrentKeyStoneV2(std::array<std::byte, kKeyStoneV2Size>& keyStone) override;
    ResultCode SetCurrentMode(int32_t mode) override;
    ResultCode SetCurrentSensitivity(int32_t sensitivity) override;
    ResultCode SetCurrentFilterValue(int32_t filter, int32_t value) override;

    // The driver-specific operations; 0x25145E02 here. The sensor memory is the
    // data part of the sensor's memory record.
    virtual ResultCode GetAvailableKeyStoneModes(std::vector<sScannerValueEntryBytes>& entries);
    virtual ResultCode GetSensorMemoryContent(std::vector<uint8_t>& content);
    virtual ResultCode SetSensorMemoryContent(const std::vector<uint8_t>& content);
    virtual ResultCode GetSensorWidth(int32_t& pixels);
    virtual ResultCode GetSensorHeight(int32_t& pixels);
    virtual ResultCode GetLaserColor(uint32_t& colour);

    // IScanner.
    std::recursive_mutex& ScannerLock() override { return m_csScanner; }
    uint32_t GetScannerMode() const override { return m_dwScannerMode; }
    void SetScannerMode(uint32_t mode) override;
    uint32_t GetStatus() const override { return m_ScannerStatus; }
    double ZDepthMax() const override { return m_dZDepthMax; }
    std::array<std::byte, scanners::kScannerDescriptionSize> Description() const override;

    void SetScannerStatus(uint32_t status);
    // Sets the warning text GetWarningText reports (any thread).
    void SetWarningText(const std::string& text);
    uint32_t GetIdleReason() const { return m_dwIdleReason; }
    void SetIdleReason(uint32_t reason) { m_dwIdleReason = reason; }
    // Copies the 304-byte description block; null gives 0x25145E01.
    ResultCode GetScannerDescription(std::byte* buffer);

    // The scanner-frame queue. PushFrame takes the frame's points when it queues
    // the frame or drops it; 0x25145E46 (camera not started) leaves them to the
    // caller. GetFirstFrame copies the oldest fresh frame (sharing its points) and
    // leaves it queued; PopFrontFrame removes it without freeing the points.
    ResultCode PushFrame(sScannerFrame* frame);
    ResultCode GetFirstFrame(sScannerFrame* out);
    ResultCode PopFrontFrame();
    ResultCode FlushScannerFrames();
    uint32_t GetNbScannerFrames();
    // The period at which frames were queued lately; 0 while none stream.
    std::chrono::microseconds GetFramePeriod();

    // The mover-frame queue. A stored frame is then shown to OnMoverFrameStored,
    // outside the queue's lock.
    ResultCode PushMoverFrame(const sMoverFrame* frame);
    ResultCode FlushMoverFrames();
    ResultCode PurgeMoverFrames();
    uint32_t GetNbMoverFrames();
    // A queue for the diagnostics: "<count>/<capacity> - <first> -> <second>" with
    // the trigger values of its first two frames (0 when absent), read under the
    // queue's lock.
    std::string MoverFramesText();
    std::string ScannerFramesText();

    // Combine, timed and counted in the combination statistics.
    int32_t CombineWithStatistics(uint32_t* pArmInfo, sScannerPositionRecord* pPosition,
                                  sScannerDataHeader* pHeader, sScannerLine* pLines);
    // Up-scales the frame's points with the selected profile's factor.
    ResultCode Interpolate(sScannerFrame* frame);
    // Whether the stripe image is to be redrawn now (at most DisplayRefreshFrequency
    // times a second; never with DisplayMode 0 or a frequency of 0); restarts the
    // refresh period when it is.
    bool IsStripeImageDue();
    // Redraws the stripe image: black, one laser-coloured pixel per valid point
    // inside the maximum keystone's field of view (as KeepStripeImageBounds last
    // kept it). Axis 0: Xmax - y, 1: Xmax - x, 2: |Xmin| + y across. The caller
    // holds m_csStripeImage.
    void DrawStripeImage(uint32_t count, const sScannerLine* points, uint32_t axis);
    // Keeps the maximum keystone's field of view for the stripe drawing, which runs
    // on sensor threads that may not take the settings lock. Called whenever the
    // maximum keystone changes, with the settings lock held.
    void KeepStripeImageBounds();
    // The selected profile's maximum probe speed; 0 without a profile.
    double GetMaxProbeSpeed();

    ResultCode InitWidget();
    ResultCode FreeWidget();

    // What follows a stored mover frame: nothing here; a simulated scanner wired to
    // the arm's trigger line fires its camera.
    virtual void OnMoverFrameStored(const sMoverFrame& frame) { (void)frame; }

    // Members the drivers and the mover's scanner loop use.
    int32_t m_iScannerSubType = -1;
    int32_t m_lMoverFrameLimit = kDefaultMoverFrameLimit;
    uint32_t m_dwTriggerDelayTolerance = 10;  // percent
    uint32_t m_dwMoverFrameCounter = 0;
    uint32_t m_dwLastMoverTimestamp = 0;
    uint32_t m_dwLastMoverTriggerIndex = 0;
    // The field of view's depth limits: set by a sensor's set-up thread, read by
    // the mover's.
    std::atomic<double> m_dZDepthMin{0};
    std::atomic<double> m_dZDepthMax{0};
    // The stripe image, its fresh flag and the field of view it shows are drawn on
    // the driver's threads and read by the widget's: all under m_csStripeImage.
    std::mutex m_csStripeImage;
    Pellkit::CImage m_StripeImage;
    bool m_bStripeImageFresh = false;
    struct sStripeImageBounds {
        double xMin = 0, xMax = 0, zMin = 0, zMax = 0;
    } m_StripeImageBounds;
    std::string m_sWarningText;
    // Written by the drivers' sensor threads, read by the mover's.
    std::atomic<uint32_t> m_dwFramesOffered{0};
    std::atomic<int32_t> m_lLastTriggerNumber{0};
    std::atomic<bool> m_bCameraStarted{false};
    int32_t m_lScannerFrameLimit = kDefaultScannerFrameLimit;
    // The description block: a sensor's set-up thread may fill it while the mover
    // copies it, both under m_csDescription.
    mutable std::mutex m_csDescription;
    std::array<std::byte, scanners::kScannerDescriptionSize> m_ScannerDescription{};
    // The sensor's serial number as its system information gives it (zeros until read).
    std::array<uint8_t, 5> m_SerialNumber{};
    int32_t m_lTriggerMode = TRIGGER_MODE_UNSET;
    IScannerKinematics* m_pKinematicModel = nullptr;
    std::recursive_mutex* m_pKinematicModelLock = nullptr;
    sKeyStoneBlock m_MaxKeyStone;
    sKeyStoneBlock m_CurrentKeyStone;
    cReceptionStatistics m_ReceptionStatistics;
    cCombinationStatistics m_CombinationStatistics;
    // What the mover's scanner loop keeps in the scanner: the frames captured and
    // dropped in the current capture, the triggers a mover may miss in a row, the
    // sensor's current exposure (the drivers update it), the depth of the last
    // stripe between m_dZDepthMin and m_dZDepthMax (0..1) and the text of the
    // last error of the loop.
    uint32_t m_dwNbFramesCaptured = 0;
    uint32_t m_dwNbFramesDropped = 0;
    uint32_t m_dwMaxMissedTriggers = 10;
    uint32_t m_dwCurrentExposureTime = 0;
    double m_dDepthRatio = 0;
    std::string m_sStatusText;

protected:
    // The settings lock: keystone blocks, mode changes, the drivers' settings.
    std::recursive_mutex m_csSettings;
    // The mover-frame lock, then the scanner-frame lock.
    std::mutex m_csMoverFrames;
    std::mutex m_csScannerFrames;
    cFramePeriod m_FramePeriod;  // of the queued frames, under m_csScannerFrames
    std::deque<sMoverFrame> m_MoverFrames;
    std::deque<sScannerFrame> m_ScannerFrames;

    platform::Clock& m_Clock;
    cScanningSettings& m_Settings;
    const ILoggingLevel& m_ServiceLevel;
    IScanningWidget* m_pWidget;

private:
    // One combination step of each trigger mode; 2 after dropping a frame.
    int32_t Combine_Interpolation_Method_V2(uint32_t* pArmInfo, sScannerPositionRecord* pPosition,
                                            sScannerDataHeader* pHeader, sScannerLine* pLines);
    int32_t Combine_No_Interpolation_Method(uint32_t* pArmInfo, sScannerPositionRecord* pPosition,
                                            sScannerDataHeader* pHeader, sScannerLine* pLines);
    // Pops the oldest scanner frame, frees `frame`'s points and counts the drop.
    int32_t DropScannerFrame(sScannerFrame& frame);
    // Copies the frame's capped counts and points into the stripe.
    void CopyStripe(const sScannerFrame& frame, sScannerDataHeader* pHeader, sScannerLine* pLines);
    // Interpolate and CopyStripe: a densified line that fits the record's lines
    // whole is written straight into them.
    void InterpolateStripe(sScannerFrame& frame, sScannerDataHeader* pHeader, sScannerLine* pLines);
    // Copies from a keystone block under the settings lock; null gives 0x25145E01.
    template <class Out, class Copy>
    ResultCode CopyKeyStone(const char* method, Out* out, const sKeyStoneBlock& block, Copy copy);
    // Takes the mover-scanner LoggingLevel; raises "m_pMoverScanner != NULL".
    void TakeLoggingLevel(const char* method);

    std::recursive_mutex m_csScanner;
    std::atomic<uint32_t> m_dwScannerMode{SCANNER_MODE_NONE};
    uint32_t m_dwIdleReason = 0;
    uint32_t m_dwFramesOfferedAtLastAccepted = 0;
    uint32_t m_dwStripeImageTick = 0;
    std::atomic<uint32_t> m_ScannerStatus{0};
    // Guards the warning text, which sensor threads may set.
    std::mutex m_csWarningText;
};
