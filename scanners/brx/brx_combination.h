#pragma once
// COrxScannerCombinaison_BRX: the stripe computation of the BRX driver, and the
// owner of the process's BRX scanner kit. The kit computes the stripe's points in
// mover coordinates from the sensor poses of the stripe's latches; they go into
// the i, j, k of the valid lines, x, y, z stay the sensor's.
//
// One object lives for the whole process: the driver's Init (or its Combine)
// creates it, and only the main thread's communication restart releases it
// (ReleaseProcessObject), which releases the sensor and deletes the kit; the next
// driver creates both anew.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "scanners/stripe_computation.h"
#include "vendorlibs/brx/brx_kit.h"

// The stripe data of a BRX stripe, in the 92 bytes of sStripeData.
#pragma pack(push, 1)
struct sBRXStripeData {
    int32_t iScanMode;
    int32_t iScanSensitivity;
    int32_t iAcquisitionMode;
    BRXSCANPM iCalculatedParameters;  // entry 8: the number of arm positions
    uint8_t btReserved60[8];
    int32_t iQualityFilter;
    uint8_t btReserved72[20];
};
#pragma pack(pop)
static_assert(sizeof(sBRXStripeData) == sizeof(sStripeData));
static_assert(offsetof(sBRXStripeData, iCalculatedParameters) == 12);
static_assert(offsetof(sBRXStripeData, iQualityFilter) == 68);

class COrxScannerCombinaison_BRX : public IOrxScannerCombinaison {
public:
    explicit COrxScannerCombinaison_BRX(brxkit::IBrXSensor* sensor) : m_pSensor(sensor) {}
    ~COrxScannerCombinaison_BRX() override;

    // The process's object, created with `sensor` when there is none.
    static COrxScannerCombinaison_BRX& Instance(brxkit::IBrXSensor* sensor);
    // The process's object, or null.
    static COrxScannerCombinaison_BRX* Existing();
    // Releases the sensor, deletes the kit and the process's object.
    static void ReleaseProcessObject();

    // The kit, created on first need. A driver shares it, so that a kit released
    // while a driver still holds it stays valid memory for that driver.
    std::shared_ptr<CbrXKit> Kit();
    CbrXKit* ExistingKit() const { return m_pBRXKit.get(); }
    // Releases the sensor and deletes the kit; 0.
    ResultCode FreeBRXToolKitPointer();

    // Modes 1 (solve the poses of the arm blocks), 2 (reuse them) and 3 (the poses
    // were given); raises "Invalid mode %lu" for another mode.
    ResultCode ComputeStripe(sStripeComputation& c) override;

    // The sensor system version of the last successful initialisation.
    std::string m_sSysVersion;

private:
    brxkit::IBrXSensor* m_pSensor;
    std::shared_ptr<CbrXKit> m_pBRXKit;
};
