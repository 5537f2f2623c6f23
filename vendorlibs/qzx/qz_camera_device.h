#pragma once
// The camera behind the QZ camera library stand-in: what the library asks of it
// and what it sends back. A simulated camera (sim/qzx) implements it.

#include <cstdint>
#include <string>
#include <vector>

#include "vendorlibs/qzx/qz_api.h"

namespace qzapi {

enum class eQZTable { Lut = 0, CrLut = 1 };

// What the camera sends; the library hands it to the driver's callbacks on its
// delivery thread, in the order sent.
class IQZCameraEvents {
public:
    virtual ~IQZCameraEvents() = default;
    // `points` holds x, y, z triplets in millimetres.
    virtual void PointFrame(std::vector<float> points, const sQZFrameInfo& info) = 0;
    // Grey pixels, stored column by column (`height` bytes per column).
    virtual void Image(uint32_t width, uint32_t height, std::vector<uint8_t> pixels) = 0;
};

class IQZCameraDevice {
public:
    virtual ~IQZCameraDevice() = default;
    // Whether the camera answers on the network.
    virtual bool IsReachable() = 0;
    virtual float Temperature() = 0;
    virtual sQZSystemInfo SystemInfo() = 0;
    virtual sQZComPars ComPars() = 0;
    // maxZ, maxZmaxY, maxZminY, minZ, minZmaxY, minZminY.
    virtual void Fov(float fov[6]) = 0;
    // The identification text of the table kept in the camera's flash.
    virtual std::string FlashTableInfo(eQZTable table) = 0;
    // The camera starts in this operation mode (3 live images, 1 or 2 points on
    // trigger) and sends what it measures to `events` until Stop.
    virtual void Start(IQZCameraEvents& events, int32_t operationMode) = 0;
    virtual void Stop() = 0;
};

}  // namespace qzapi
