/*
 * Translates libusb results into UsbStatus in one switch, after zero and positive values, which
 * libusb uses for success and for counts, have been passed as Ok.
 */
#include "platform/usb/libusb_status.h"

#include <libusb.h>

namespace platform::usb {

UsbStatus UsbStatusFromLibusb(int result)
{
    if (result >= 0) return UsbStatus::Ok;
    switch (result) {
        case LIBUSB_ERROR_TIMEOUT:
            return UsbStatus::Timeout;
        case LIBUSB_ERROR_PIPE:
            return UsbStatus::Stall;
        case LIBUSB_ERROR_NO_DEVICE:
            return UsbStatus::NoDevice;
        case LIBUSB_ERROR_OVERFLOW:
            return UsbStatus::Overflow;
        case LIBUSB_ERROR_ACCESS:
            return UsbStatus::Access;
        case LIBUSB_ERROR_BUSY:
            return UsbStatus::Busy;
        case LIBUSB_ERROR_NOT_FOUND:
            return UsbStatus::NotFound;
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return UsbStatus::NotSupported;
        default:
            // Codes without a case, LIBUSB_ERROR_IO and LIBUSB_ERROR_INTERRUPTED among them, all
            // end as Io, so a caller cannot tell them apart.
            return UsbStatus::Io;
    }
}

}  // namespace platform::usb
