#pragma once
// The one place where libusb error numbers become USB statuses.

#include "platform/usb/usb_host.h"

namespace platform::usb {

// The status of a libusb result (0 or a positive count is Ok).
UsbStatus UsbStatusFromLibusb(int result);

}  // namespace platform::usb
