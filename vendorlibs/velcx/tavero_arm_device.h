#pragma once
// What stands behind the older arm's communication object (CVelcx): the arm itself.
// The simulated arm (sim/tavero) implements it for tests and demo runs. Every call
// may come from any thread; the arm object serialises its own calls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One latched reading of an axis.
struct sVelcxLatch {
    int32_t lCount = 0;
    int32_t lWord1 = 0;
    int32_t lWord2 = 0;
};

// One axis as the arm reports it.
struct sVelcxAxis {
    int32_t lCount = 0;         // live count
    uint32_t dwStatus = 0;      // encoder status word
    uint32_t dwResetState = 1;  // non-zero once the axis passed its reference mark
    int32_t lWord1 = 0;
    int32_t lWord2 = 0;
    sVelcxLatch Latch1;
    sVelcxLatch Latch2;
};

// Flags of the report: a first and a second latch are waiting.
inline constexpr uint8_t kVelcxFirstLatch = 0x10;
inline constexpr uint8_t kVelcxSecondLatch = 0x20;

// One system report of the arm.
struct sTaveroArmReport {
    std::array<sVelcxAxis, 8> Axes{};
    uint8_t btFlags = 0;
    uint8_t btStatus2 = 0;
    int16_t nProbeNumber = 0;
    std::array<uint32_t, 3> Buttons{};
    std::array<int16_t, 4> Temperatures{};
    uint8_t btStatus = 0;
    int16_t nBattery = 0;
};

// What the arm tells about itself once it is open.
struct sTaveroArmIdentity {
    uint8_t btGeneration = '2';
    uint32_t dwRunCode = 0;
    std::string strSerialNumber;  // empty: the arm gives none
    std::string strLastCalDate;   // "month/day/year", or any text the arm holds
};

class ITaveroArmDevice {
public:
    virtual ~ITaveroArmDevice() = default;
    // Whether the named call of the arm object succeeds this time ("OpenEasy",
    // "GetSystemReport", ...); the arm's error code when not.
    virtual bool Accept(std::string_view call, uint32_t& errorCode) = 0;
    virtual sTaveroArmIdentity Identity() = 0;
    // The next report of the arm (the latest one again when nothing new came).
    virtual sTaveroArmReport NextReport() = 0;
    // Whether every axis has been reset since the arm was powered.
    virtual bool ResetDone() = 0;
    // The id bytes of a one-wire probe, when one answers.
    virtual bool OneWireId(std::array<uint8_t, 8>& id) = 0;
    // Page 0-15 of the mounted one-wire probe's memory.
    virtual std::array<uint8_t, 32> OneWirePage(uint32_t page) = 0;
    virtual std::vector<std::byte> Armspecs() = 0;
    // Whether the stored armspecs body is compressed; what this library stores is.
    virtual bool ArmspecsCompressed() = 0;
    virtual void StoreArmspecs(std::vector<std::byte> bytes) = 0;
    virtual void Sound(uint32_t frequency, uint32_t duration) = 0;
    virtual void Output(uint32_t value, uint32_t channel) = 0;
};
