#pragma once
// CQZx: the driver of the QZ laser line scanners (generations QZ0 to QZ4 on the
// arm). Its worker thread connects the camera through the camera library, sets it
// up and watches the connection and the camera's temperature; the library's own
// threads hand it status messages, images and point frames through the callbacks,
// which turn points into scanner frames for the combination. The mover's scanner
// loop starts and stops acquisition modes through the commands.
//
// Create it with the scanner's services, the QZ generation (0 to 4, 255 unknown)
// and the options below, call Init; Close before deleting it.
//
// Threads: the settings lock serialises the worker's steps and every command that
// calls the library; the callbacks take no lock of the driver and touch only
// atomics, the frame queue (its own lock) and the stripe image (its own lock).
// Only one driver exists at a time; the callbacks find it through a process-wide
// pointer that the destructor clears, waiting for a callback that is running.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "foundation/thread.h"
#include "platform/event.h"
#include "scanners/scanner.h"
#include "vendorlibs/qzx/qz_api.h"

class cScannerQzx;

namespace qzx {
class cShowFailure;
}

namespace ui {
class IMessageBox;
}

struct sQZxOptions {
    // The Temp folder of the Directories settings: the correction tables' copies.
    std::filesystem::path tempFolder;
    // Whether the arm is linked over Wi-Fi (mover type 1 with feature pack 3).
    std::function<bool()> isWireless;
    // Where failures of Init, Close, the set-up and the modes are shown; null:
    // only logged. Shown as notices, never waited for.
    ui::IMessageBox* messageBox = nullptr;
};

// The scanner status as this driver uses it.
enum eQZxStatus : uint32_t {
    QZX_STATUS_ENDED = 0,
    QZX_STATUS_INITIALISING = 1,
    QZX_STATUS_WAITING_FOR_CAMERA = 2,
    QZX_STATUS_SETTING_CAMERA = SCS_SETTING_CAMERA,
    QZX_STATUS_RUNNING = SCS_WORKING,
    QZX_STATUS_STOPPING = 5,
};

class CQZx : public CScanner, public cThread {
public:
    static constexpr const char* kHeaderVersion = "3.2.0.36";
    static constexpr const char* kHeaderDate = "2017-09-05 14:53:11";
    static constexpr const char* kConnectionName = "halvikcam";
    static constexpr const char* kDefaultAddress = "192.168.178.200";
    static constexpr int32_t kDefaultPort = 40;
    static constexpr uint32_t kMaxPoints = 8192;

    CQZx(const sScannerServices& services, int32_t generation, sQZxOptions options);
    // Clears the callbacks' pointer first (waiting for a callback that runs), then
    // stops the worker thread.
    ~CQZx() override;

    // The library's result text; empty for a code it does not know.
    static std::string GetSRErrorText(int32_t code);

    // CScanner.
    ResultCode Init() override;
    ResultCode Close() override;
    ResultCode StartMode(uint32_t mode) override;
    ResultCode StopMode() override;
    ResultCode ReleaseStripeData() override { return 0; }
    ResultCode ApplySettings() override;
    ResultCode GetScannerStripes(bool) override { return 0; }
    // The line laser: mode 0 live, 1 preview, idle and stopping, 2 capture.
    ResultCode SetLaser(uint32_t mode, uint32_t value) override;
    double GetTriggerFrequency() override;
    double GetScannerFrameFrequency() override;
    ResultCode GetAvailableModes(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetCurrentMode(int32_t& mode) override;
    ResultCode GetAvailableModeParameters(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetModeParameter(int32_t mode, int32_t parameter, std::array<std::byte, 8>& value) override;
    ResultCode GetAvailableSensitivities(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetCurrentSensitivity(int32_t& sensitivity) override;
    ResultCode GetAvailableFilterTypes(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetCurrentFilterValue(int32_t filter, int32_t& value) override;
    ResultCode GetAvailableKeyStoneModes(std::vector<sScannerValueEntryBytes>& entries) override;
    ResultCode GetSensorWidth(int32_t& pixels) override;
    ResultCode GetSensorHeight(int32_t& pixels) override;
    ResultCode GetLaserColor(uint32_t& colour) override;
    ResultCode SetCurrentMode(int32_t mode) override;
    ResultCode SetCurrentSensitivity(int32_t sensitivity) override;
    ResultCode SetCurrentFilterValue(int32_t filter, int32_t value) override;

    // cThread, on the worker thread.
    bool OnInitialize() override;
    uint32_t Run() override;
    bool OnUninitialize() override;
    // One pass of the worker's loop (Run makes one every 10 ms): the step of the
    // scanner status, under the settings lock. True when the loop is to end.
    bool RunStep(bool bStopRequested);

    // The camera set-up (on connection and after ApplySettings).
    ResultCode SetCamera();
    void UpdateBandwidth();

    // Camera commands, each under the settings lock.
    ResultCode SetExposureTime(uint32_t mode, float value) override;
    ResultCode SetSpotLaser(uint32_t mode, float value);
    ResultCode SetOperationMode(uint32_t mode);
    ResultCode SetLedBrightnessControl(uint32_t mode, int32_t value);
    ResultCode StartCamera(uint32_t timeoutMs);
    ResultCode StopCamera(uint32_t timeoutMs);
    ResultCode WaitEndOfCommand(uint32_t timeoutMs);

    // The callbacks the library calls on its threads.
    static int32_t CB_XYZ(void* camera, uint32_t count, void* user, const float* points, sQZFrameInfo* info);
    static int32_t CB_Image(void* camera, uint32_t width, uint32_t height, void* user, const uint8_t* pixels);
    static int32_t CB_StatusMsg(void* camera, void* user, uint32_t messageId);
    static int32_t CB_Connection(sQZCameraRecord* record);

    // The camera record's address text as the driver checked it: a dotted IPv4
    // address of at most 15 characters.
    static bool IsCameraAddress(const std::string& text);

    const sQZCameraRecord& CameraRecord() const { return m_CameraRecord; }
    int32_t GetLastApiResult() const { return m_lLastApiResult; }
    uint32_t GetLastExposureTime() const { return m_dwLastExposureTime; }
    bool IsFirstConnection() const { return m_bFirstConnection; }
    int32_t GetGeneration() const { return m_lGeneration; }
    // The correction table files of the camera with these serial bytes.
    std::filesystem::path LutFile(const uint8_t serial[5]) const;
    std::filesystem::path CrLutFile(const uint8_t serial[5]) const;

    float m_fMaxOperatingTemperature = 45.0f;
    float m_fCameraTemperatureLimit = 66.0f;

private:
    friend class qzx::cShowFailure;

    // The selected QZ profile; raises "m_pScanner != NULL" without one.
    cScannerQzx& Profile();
    int32_t ProductId() const;
    // Reports a failure of a public method to the operator.
    void Show(const std::string& text);
    void ShowUnknown();
    // Fills the connection part of the camera record from the mover settings.
    void FillConnection();
    // The steps of SetCamera's first connection: identity, profile, tables, FOV.
    // A wrong generation stores 0x25145E17 into `result` before it raises.
    void IdentifyCamera(ResultCode& result);
    void LoadCorrectionTables();
    // The stripe image, the depth range and the keystone blocks from the profile.
    void PrepareStripeImage();
    // Uploads the table file when its checksum holds; true when the camera then
    // holds the table it held already (no load from its flash needed).
    bool UploadTableFile(bool crLut, const std::filesystem::path& file, const char* cameraInfo);
    // A table load from the camera's flash, waited for, then saved to `file`.
    void LoadTableFromFlash(bool crLut, const std::filesystem::path& file, const char* cameraInfo,
                            bool saving);
    void ApplyCameraFov();
    void SendWorkDistanceLeds();
    // The step of the loop's current status.
    bool Step(bool bStopRequested);
    // One frame's work in CB_XYZ.
    int32_t ReceivePoints(uint32_t count, const float* points, sQZFrameInfo* info);
    int32_t ReceiveImage(const uint8_t* pixels, uint32_t width, uint32_t height);
    void ReceiveStatus(uint32_t messageId);
    // The camera is started, or its start was asked for and not yet confirmed.
    bool IsCameraStarting() const;
    bool IsWireless() const;
    // A library call under the settings lock: its code is the last API result; a
    // failure is logged "<call> -> <code>" and gives 0x25145E24.
    template <class Call>
    ResultCode Command(const char* method, const char* callName, Call call);
    // `items` (value, text id) while the worker runs, else 0x25145E04.
    ResultCode ListWhileRunning(const char* method, std::vector<sScannerValueEntryBytes>& entries,
                                std::initializer_list<std::pair<int32_t, uint32_t>> items);

    platform::Event m_hCommandDone{platform::ResetMode::Manual};
    std::atomic<uint32_t> m_dwAwaitedStatus{0};
    std::atomic<bool> m_bFirstConnection{true};
    sQZCameraRecord m_CameraRecord;
    std::atomic<int32_t> m_lLastApiResult{0};
    std::atomic<bool> m_bLutLoaded{false};
    std::atomic<uint32_t> m_dwLastExposureTime{0};
    // Set when the camera was asked to start, until it says it started or stopped.
    std::atomic<bool> m_bStartRequested{false};
    int32_t m_lGeneration;
    sQZxOptions m_Options;
};
