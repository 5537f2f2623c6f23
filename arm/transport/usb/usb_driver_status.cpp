/*
 * Translates the USB host's statuses into the driver layer's codes, and those codes into text for
 * error messages. The two switches are kept in step by hand: a code added to the first needs its
 * text in the second, or it is shown as unrecognized.
 */
#include "arm/transport/usb/usb_driver_status.h"

#include "platform/format.h"

namespace usbdriver {

using platform::usb::UsbStatus;

uint32_t StatusOf(UsbStatus status)
{
    switch (status) {
        case UsbStatus::Ok:
            return kSuccess;
        case UsbStatus::Timeout:
            return kTimeout;
        case UsbStatus::Stall:
            return kStall;
        case UsbStatus::NoDevice:
            return kDeviceNotFound;
        case UsbStatus::Overflow:
            return kOverflow;
        case UsbStatus::Io:
            return kTransferFailed;
        case UsbStatus::Access:
            return kAccessDenied;
        case UsbStatus::Busy:
            return kBusy;
        case UsbStatus::NotFound:
            return kNotFound;
        case UsbStatus::NotSupported:
            return kNotSupported;
    }
    // The switch has no default, so a compiler can warn when UsbStatus gains a value. A value
    // outside the cases counts as a failed transfer, never as success.
    return kTransferFailed;
}

std::string StatusText(uint32_t status)
{
    switch (status) {
        case kSuccess:
            return "Success";
        case kDeviceNotFound:
            return "Device not found";
        case kTimeout:
            return "Time-out expired";
        case kStall:
            return "Endpoint stalled";
        case kTransferFailed:
            return "Transfer failed";
        case kOverflow:
            return "Data overrun";
        case kAccessDenied:
            return "Access denied";
        case kBusy:
            return "Device busy";
        case kNotFound:
            return "Not found";
        case kNotSupported:
            return "Not supported";
        default:
            // The number is kept in the text, so 0x20000015, which has no case here, can still be
            // traced.
            return platform::Format("Unrecognized status 0x%lX", status);
    }
}

}  // namespace usbdriver
