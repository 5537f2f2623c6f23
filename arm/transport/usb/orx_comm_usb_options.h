#pragma once
// What the two USB transports of the arm link are given by their owner, and the
// factory that makes them for the motherboard.

#include <filesystem>
#include <memory>

#include "arm/transport/orx_comm.h"
#include "platform/clock.h"
#include "platform/usb/usb_host.h"

struct sOrxUsbOptions {
    platform::Clock* pClock = nullptr;         // none: the system clock
    platform::usb::IUsbHost* pHost = nullptr;  // none: the machine's USB host
    std::filesystem::path firmwareFolder;      // empty: the program's folder

    // What is in use; the machine's USB host starts only when a device is looked for.
    platform::Clock& ClockInUse() const { return pClock ? *pClock : platform::SystemClock(); }
    platform::usb::IUsbHost& HostInUse() const { return pHost ? *pHost : platform::usb::SystemUsbHost(); }
    std::filesystem::path FirmwareFolderInUse() const;
};

// A new transport of connection type 1 (COrxCommUSB) or 2 (COrxCommUSBJungo);
// none for any other type.
std::unique_ptr<COrxComm> CreateOrxUsbComm(eCommType type, const sOrxUsbOptions& options);
