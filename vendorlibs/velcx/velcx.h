#pragma once
// CVelcx: our stand-in for the older arm's communication object. It speaks to the
// arm behind it (ITaveroArmDevice) and keeps what the arm reported in public
// members, which its users read after each call: the last error code, the
// generation byte and run code, the per-axis records with their latches, the
// flags and status bytes, the probe number and one-wire id, the buttons,
// temperatures and battery.
//
// Every operation returns true (non-zero) on success; a failed one keeps the arm's
// error code in m_dwLastError. Calls before OpenEasy fail with kVelcxNotOpen. An
// object may be opened again, also after a failed attempt: the earlier session is
// closed first. Not thread-safe: its users serialise their calls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vendorlibs/velcx/tavero_arm_device.h"

// Error codes of the arm object.
inline constexpr uint32_t kVelcxNotOpen = 0x25145701;
inline constexpr uint32_t kVelcxNoArm = 0x25145702;
inline constexpr uint32_t kVelcxBadArgument = 0x25145703;

// The arm behind every CVelcx made without one: none until set (then opening fails
// with kVelcxNoArm). Process-wide.
void SetTaveroArmDevice(std::shared_ptr<ITaveroArmDevice> device);
std::shared_ptr<ITaveroArmDevice> GetTaveroArmDevice();

class CVelcx {
public:
    enum CommType : int { COMM_DEFAULT = 0, COMM_USB = 1, COMM_WIFI = 2 };
    enum SystemReportType : int { OLD_DATA = 0, NEW_DATA = 1 };
    // The armspecs area; the arm has one.
    static constexpr int kArmspecsArea = 1;
    using Progress = std::function<void(uint32_t done, uint32_t total)>;

    CVelcx();  // the process's arm (SetTaveroArmDevice)
    explicit CVelcx(std::shared_ptr<ITaveroArmDevice> device);

    // Connection.
    bool OpenEasy(int commType, int option);
    bool SetupArmType();
    bool ConfigureCounter(int axis, int mode, int direction, int resolution, double afas, double asnb1,
                          double asnb2);
    bool SetToTavero2(bool oneWire);
    bool InitializeController(int option);
    bool HasResetBeenDone();
    bool InitCountersReset();
    bool AllClear(int option);
    bool GetStatusReport(int option);
    bool GetSerialNumber(std::string& serial);
    bool SetSpeakerVolume(uint32_t volume);
    bool GetLastCalDateFromArm(int area, std::string& date);
    bool CloseConnection();

    // Data.
    bool GetSystemReport(int type, int option);
    bool RequestSystemReport(int type, int option);
    bool EnableSpecialRecordMode(int on, int option);
    // 1 when the reading mode is armed and a report came.
    int SoundAndEnableToggleRecord(int first, int second, int mode);
    bool UpdateProbeID();
    // True when a one-wire probe answered; its id is then in m_btOneWireId.
    bool GetOneWireProbeID();
    // Page 0-15 of the probe's memory into m_btOneWirePage.
    bool ReadOneWireProbeData(uint32_t page);
    bool SpeakerSound(uint32_t frequency, uint32_t duration);
    bool SetOutput(uint32_t value, uint32_t channel);

    // Armspecs. A null buffer asks the length only (GetArmspecsFromArm) or empties
    // the area (SaveArmspecsToArm). `compressed` tells whether the stored body is
    // compressed, as the arm reports it.
    bool GetArmspecsFromArm(int area, std::byte* buffer, uint32_t& length, const Progress& progress,
                            bool& compressed);
    bool SaveArmspecsToArm(int area, const std::byte* buffer, uint32_t length, const Progress& progress);
    bool SaveNumFilesToArm(int area, uint32_t count);
    bool SaveLastCalDateToArmOrx(int area, std::string_view date);
    bool ArmspecsAvailable();
    bool SaveModelToArm(int option);

    // Set before the calls that use them.
    std::string m_strFirmwareFolder;
    int32_t m_nArmTypeCode = 0;

    // What the arm reported.
    uint32_t m_dwLastError = 0;
    uint8_t m_btGeneration = 0;
    uint32_t m_dwRunCode = 0;
    int16_t m_nProbeNumber = 0;
    std::array<uint8_t, 8> m_btOneWireId{};
    std::array<uint8_t, 32> m_btOneWirePage{};
    uint8_t m_btFlags = 0;
    uint8_t m_btStatus2 = 0;
    std::array<sVelcxAxis, 8> m_Axes{};
    std::array<uint32_t, 3> m_dwButtons{};
    std::array<int16_t, 4> m_nTemperatures{};
    uint8_t m_btStatus = 0;
    int16_t m_nBattery = 0;

    // What the object was told (read back by tests).
    int m_nCommType = COMM_DEFAULT;
    bool m_bOneWire = false;
    uint32_t m_dwVolume = 0;
    std::array<std::array<int, 3>, 8> m_Counters{};  // resolution, afas, asnb per axis

private:
    // Whether the call may go to the arm and the arm accepts it.
    bool Call(std::string_view name);
    void TakeReport(const sTaveroArmReport& report);

    std::shared_ptr<ITaveroArmDevice> m_pDevice;
    bool m_bOpen = false;
};
