#pragma once
// CBRX: the scanner driver of the BRX and Corvane laser line sensors, through the
// BRX scanner kit, which it borrows from the process's BRX combination object.
// The sensor connection outlives the driver: Close leaves the sensor initialised,
// the next Init only checks its system version.
//
// The mover's scanner loop calls GetScannerStripes and Combine on its own thread:
// GetScannerStripes holds the settings lock and takes the mover-frame lock inside
// it, Combine takes them the other way round, so both stay on that thread.
//
// Questions and failures shown to the operator go through the message box without
// any lock of the driver held; without a box the default answer is taken (No for
// a question) and logged.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/error_raising.h"
#include "scanners/brx/brx_combination.h"
#include "scanners/scanner.h"
#include "vendorlibs/brx/brx_kit.h"

namespace ui {
class IMessageBox;
}
class cScannerBrx;

// The sensor types of the kit.
enum eBRXSensorType : int32_t {
    BRX_SENSOR_31 = 11,
    BRX_SENSOR_33 = 12,
    BRX_SENSOR_CORVANE_ARM = 41,
    BRX_SENSOR_CORVANE_TRACKER = 51,
    BRX_SENSOR_CORVANE_27_TRACKER = 61,
};

// The acquisition modes of the profile.
enum eBRXAcquisitionMode : int32_t {
    BRX_ACQUISITION_CONTINUOUS = 0,
    BRX_ACQUISITION_SINGLE_STEP = 1,
    BRX_ACQUISITION_DOUBLE_STEP = 2,
};

// What a BRX driver works with besides the scanner's services.
struct sBRXServices {
    brxkit::IBrXSensor* pSensor = nullptr;   // the sensor the kit reaches
    ui::IMessageBox* pMessageBox = nullptr;  // null: no operator
};

class CBRX : public CScanner {
public:
    static constexpr uint32_t kInitialisationTimeOutMs = 9000;
    static constexpr uint32_t kNotReadyPauseMs = 50;
    static constexpr uint32_t kStepTimeOutMs = 1000;
    static constexpr int kLatchTries = 50;
    static constexpr uint32_t kLatchRetryPauseMs = 5;
    static constexpr int kMaxSensorResets = 3;
    static constexpr int32_t kMaxLatchesPerStripe = 10;
    static constexpr uint16_t kSensorMemoryMaxDataSize = 1018;
    static constexpr uint16_t kSensorMemoryMagic = 0x5053;

    CBRX(const sScannerServices& services, const sBRXServices& brx);
    ~CBRX() override;

    ResultCode Init() override;
    ResultCode Close() override;
    ResultCode StartMode(uint32_t mode) override;
    ResultCode StopMode() override;
    ResultCode ReleaseStripeData() override;
    ResultCode ApplySettings() override;
    ResultCode GetScannerStripes(bool bEndOfAcquisition) override;
    ResultCode SensorOnOff(uint32_t on) override;
    double GetTriggerFrequency() override { return dTriggerFrequency; }
    double GetScannerFrameFrequency() override { return dTriggerFrequency; }
    int32_t Combine(uint32_t* pArmInfo, sScannerPositionRecord* pPosition, sScannerDataHeader* pHeader,
                    sScannerLine* pLines) override;

    // Modes, sensitivities, filters and keystone.
    ResultCode GetAvailableModes(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetAvailableModeParameters(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetAvailableSensitivities(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetAvailableFilterTypes(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetAvailableKeyStoneModes(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetCurrentMode(int32_t& mode) override;
    ResultCode GetCurrentSensitivity(int32_t& sensitivity) override;
    ResultCode GetCurrentFilterValue(int32_t filter, int32_t& value) override;
    ResultCode GetModeParameter(int32_t mode, int32_t parameter, std::array<std::byte, 8>& value) override;
    ResultCode GetModeParameter(int32_t mode, int32_t parameter, double* value);
    ResultCode SetCurrentMode(int32_t mode) override;
    ResultCode SetCurrentSensitivity(int32_t sensitivity) override;
    ResultCode SetCurrentFilterValue(int32_t filter, int32_t value) override;
    ResultCode OnModeChanged();

    // Fixed values and the sensor memory.
    ResultCode GetSystemCapabilities(int32_t& capabilities) override;
    ResultCode GetSensorWidth(int32_t& pixels) override;
    ResultCode GetSensorHeight(int32_t& pixels) override;
    ResultCode GetLaserColor(uint32_t& colour) override;
    ResultCode GetSensorMemoryContent(std::vector<uint8_t>& content) override;
    ResultCode SetSensorMemoryContent(const std::vector<uint8_t>& content) override;

    // "<text 1>. <text 2>. SensorErrorCode=0x<sensor code>", or "Unknown error".
    std::string GetKitErrorText(int32_t code);
    static ResultCode KitCodeToResult(int32_t code);
    // The model name of the sensor type; 0x25145E2C "Unsupported sensor" for another.
    ResultCode GetSensorType(std::string& name) const;
    ResultCode FreePointBuffer();

    // Members, in the kit's terms.
    std::string m_sSensorAddress = "192.168.150.100";
    uint16_t m_wSensorPort = 53584;
    uint32_t m_dwInitialisationTimeOut = kInitialisationTimeOutMs;
    int32_t m_lLatchesAdded = 0;
    int32_t m_lStripesRead = 0;
    std::vector<BRXSCANPT> m_PointBuffer;
    uint32_t m_dwPointsPerLine = 0;
    int32_t m_lSensorType = 0;
    double dScanWidth = 0, dScanPitch = 0;
    int32_t iScanPointsPerLine = 0;
    double dScanLinesPerSec = 0, dScanAngle = 0;
    double dTriggerFrequency = 0;
    int32_t m_lAcquisitionMode = BRX_ACQUISITION_CONTINUOUS;
    BRXSCANPM m_CalculatedParameters{};
    std::shared_ptr<CbrXKit> m_pBRXKit;  // the combination object's
    int32_t m_lCapabilities = 0;
    std::string m_sSensorSysVersion;

private:
    // A failed kit call (kitCode not 0) raises "m_pBRXKit-><call> -> <code> (<text>)"
    // with `code` as the result.
    void CheckKit(ResultCode& result, ResultCode code, int32_t kitCode, const char* call);
    cScannerBrx& Profile() const;
    // The address and port of the mover-scanner settings, else the members'.
    void SensorEndpoint(std::string& address, uint16_t& port) const;
    // The initialisation loop; the question to the operator is asked without the lock.
    void InitialiseSensor(ResultCode& result, std::unique_lock<std::recursive_mutex>& lock,
                          const std::string& address, uint16_t port);
    // Asks the Yes/No question of the initialisation; without a box logs and answers No.
    bool AskRetry(const std::string& text);
    // The guard policy of the operations that show their failure in an OK box.
    sGuardPolicy ShowingPolicy();
    // A Set operation of a mode, sensitivity or filter: refused while capturing,
    // the capture stopped, scanner mode 8 while `body` runs.
    template <class Body>
    ResultCode RunSetOperation(const char* method, Body&& body);
    template <class Body>
    ResultCode RunListOperation(const char* method, std::vector<sScannerValueEntryBytes>& entries, bool lock,
                                Body&& body);
    void SetLatchParameter(int32_t mode);
    void FillKeyStones();

    ResultCode GetScannerStripes_ContinuousMode(bool bEndOfAcquisition, bool draw);
    ResultCode GetScannerStripes_SingleDoubleStepMode(bool bEndOfAcquisition, bool draw);
    // The latch matrix of latch `latch` from its mover frame; false when that
    // frame has not arrived yet.
    bool LatchMatrix(int32_t latch, double* matrix);
    // Hands a latch to the kit, retrying while it is busy; false when it did not take it.
    bool AddLatch(int32_t latch, const double* matrix);
    // Offers a frame to the queue; an overflow sets the warning text.
    void PushStripe(sScannerFrame& frame, bool clearWarning);
    // Builds the frame of the point buffer's stripe.
    void BuildFrame(sScannerFrame& frame, uint32_t triggers);
    // Counts a stripe in the reception statistics (an empty one too with `countEmpty`).
    void CountReceived(const sScannerFrame& frame, bool countEmpty);
    int32_t Combine_No_Interpolation_Method(uint32_t* pArmInfo, sScannerPositionRecord* pPosition,
                                            sScannerDataHeader* pHeader, sScannerLine* pLines);
    sBRXStripeData StripeData() const;
    // Selects the probe of this face in the kinematic model when it is another one.
    void SelectProbeFace(int32_t face);

    brxkit::IBrXSensor* m_pSensor;
    ui::IMessageBox* m_pMessageBox;
    class cFailureBox;
    std::unique_ptr<cFailureBox> m_pFailureBox;
};
