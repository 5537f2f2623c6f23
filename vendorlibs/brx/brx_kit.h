#pragma once
// CbrXKit: the BRX scanner kit. One object drives one sensor; every method
// returns the kit's code (0 success; GetErrorString describes the others). The
// sensor is reached through IBrXSensor, in process: the address and port given to
// Initialize are only kept and logged. Without a sensor every call answers
// kCodeCommunication.
//
// Acquisition: latches and stripes are numbered from 1 and their counts only grow
// until the next StartAcquisition. In continuous mode (acquisition mode 0) stripe
// j is made of the calculated parameter 8 latches starting at latch
// 1 + (j - 1) x (line filter + 1) x parameter 9; in the step modes every latch is
// one stripe. A stripe is measured from the pose of its first latch.

#include <cstdint>
#include <string>
#include <vector>

#include "vendorlibs/brx/brx_sensor.h"

class CbrXKit {
public:
    explicit CbrXKit(brxkit::IBrXSensor* sensor) : m_pSensor(sensor) {}

    // Describes a kit code: 0 and the sensor's texts for a known code, else 1.
    int32_t GetErrorString(int32_t code, int32_t* sensorCode, std::string& text1, std::string& text2) const;

    // Connection.
    int32_t IsInitialized();  // 0 = initialised
    int32_t Initialize(const std::string& address, uint16_t port, int32_t powerOn, int32_t flag);
    int32_t ReleaseSensor();
    int32_t GetVersion(std::string& text);
    int32_t GetSysVersion(std::string& text, const std::string& address, uint16_t port);
    int32_t GetType(int32_t* type);
    int32_t GetSysFunction(int32_t* bits);
    int32_t SetBeepLevel(int32_t level);
    int32_t SetSensorPowerState(int32_t on);
    int32_t GetSensorParameter(double* zBaseOffset, double* zOffset, double* zNear, double* zFar);

    // Settings.
    int32_t GetEFMBufferSize(int32_t* value) { return GetSetting("EFMBufferSize", value); }
    int32_t SetEFMBufferSize(int32_t value) { return SetSetting("EFMBufferSize", value); }
    int32_t GetUseGravityRev(int32_t* value) { return GetSetting("UseGravityRev", value); }
    int32_t SetUseGravityRev(int32_t value) { return SetSetting("UseGravityRev", value); }
    int32_t GetGravityRevAve(int32_t* value) { return GetSetting("GravityRevAve", value); }
    int32_t SetGravityRevAve(int32_t value) { return SetSetting("GravityRevAve", value); }
    int32_t GetIndicatorType(int32_t* value) { return GetSetting("IndicatorType", value); }
    int32_t SetIndicatorType(int32_t value) { return SetSetting("IndicatorType", value); }
    int32_t GetFilter(int32_t type, int32_t* value);
    int32_t SetFilter(int32_t type, int32_t value);
    int32_t GetAvailableFilterTypes(uint32_t* count);
    int32_t SetQualityFilter(int32_t value) { return SetSetting("QualityFilter", value); }
    int32_t SetZMoveFilter(int32_t number, double zLimit);
    int32_t SetSleepTime(int32_t value) { return SetSetting("SleepTime", value); }
    int32_t SetStripeDataMode(int32_t value) { return SetSetting("StripeDataMode", value); }
    int32_t SetStoreStripeData(int32_t value) { return SetSetting("StoreStripeData", value); }
    int32_t SetAcquisitionMode(int32_t value) { return SetSetting("AcquisitionMode", value); }

    // Modes.
    int32_t GetMaxCalibratedMode(int32_t* modes, int32_t* sensitivities);
    int32_t GetCalibratedModeState(int32_t mode, int32_t* available);
    int32_t GetCalibratedSensState(int32_t sensitivity, int32_t* available);
    int32_t GetCalibratedModeName(int32_t mode, std::string& name);
    int32_t GetCalibratedSensName(int32_t sensitivity, std::string& name);
    int32_t GetMaxParameters(int32_t* count);
    int32_t GetModeParameter(int32_t mode, int32_t parameter, double* value);
    int32_t SetActiveMode(int32_t mode, int32_t sensitivity);
    int32_t SetLatchParameter(int32_t mode, int32_t type, int32_t frequency, void* reserved);
    int32_t GetHighDefinition(int32_t mode, int32_t* factor);
    int32_t SetHighDefinition(int32_t mode, int32_t factor);
    int32_t GetCalculatedPara(BRXSCANPM* parameters);
    int32_t SetCalculatedPara(BRXSCANPM parameters);

    // Keystone.
    int32_t GetMaxKeyStone(double* k1, double* k2, double* k3, double* k4);
    int32_t GetKeyStone(double* k1, double* k2, double* k3, double* k4);
    int32_t GetKeyStoneMode(int32_t* mode);
    int32_t GetUseKeyStone(int32_t* use);

    // Acquisition.
    int32_t StartAcquisition();
    int32_t EndAcquisition();
    int32_t GetNumLatchedPoints(int32_t* count);
    int32_t AddLatchPoint(int32_t latch, const double* matrix);
    int32_t EndLatchPoint();
    int32_t GetNumStripes(int32_t* count);
    // Fills the active mode's points per line into `points`, which holds
    // `capacity` points; a smaller buffer gets kCodeBadArgument.
    int32_t GetStripeData(int32_t stripe, BRXSCANPT* points, uint32_t capacity, BRXSCANITEM* item = nullptr);
    int32_t DeleteStripeData();
    // The valid ones of `pointCount` points of a stripe in mover coordinates,
    // through the first of `latchCount` matrices; `count` gets the number of
    // valid points and `out` three values for each.
    int32_t CalculatedStripeData(int32_t flag, const BRXSCANPT* points, uint32_t pointCount,
                                 int32_t latchCount, const double* matrices, int32_t* count, double* out);

    // Memory: kLocalDataSize bytes.
    int32_t GetLocalData(uint8_t* buffer);
    int32_t SetLocalData(const uint8_t* buffer, int32_t size);

private:
    // The injected answer of the call, or the one of a missing or unconnected sensor.
    int32_t Enter(const char* call, bool needsConnection = true);
    int32_t GetSetting(const char* name, int32_t* value);
    int32_t SetSetting(const char* name, int32_t value);
    const brxkit::sBrXMode* ActiveMode() const;
    uint32_t PointsPerLine() const;
    // The first latch of stripe `stripe`, or 0 when it is not complete yet.
    int32_t StripeFirstLatch(int32_t stripe) const;

    brxkit::IBrXSensor* m_pSensor;
    std::string m_sAddress;
    uint16_t m_wPort = 0;
    bool m_bAcquiring = false;
    bool m_bLatchesClosed = false;
    std::vector<std::vector<double>> m_LatchMatrices;  // entry i: latch i + 1
    BRXSCANPM m_CalculatedParameters{};
};
