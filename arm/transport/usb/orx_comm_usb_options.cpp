/*
 * Settles two choices for the USB link: the firmware folder, worked out at each call rather than
 * stored, and the transport class for a connection type, where the caller must test for null.
 */
#include "arm/transport/usb/orx_comm_usb_options.h"

#include "arm/transport/usb/orx_comm_usb.h"
#include "arm/transport/usb/orx_comm_usb_jungo.h"
#include "platform/folders.h"

std::filesystem::path sOrxUsbOptions::FirmwareFolderInUse() const
{
    return firmwareFolder.empty() ? platform::ProgramFolder() : firmwareFolder;
}

std::unique_ptr<COrxComm> CreateOrxUsbComm(eCommType type, const sOrxUsbOptions& options)
{
    switch (type) {
        case ORX_COMM_USB_CYPRESS:
            return std::make_unique<COrxCommUSB>(options);
        case ORX_COMM_USB_JUNGO:
            return std::make_unique<COrxCommUSBJungo>(options);
        default:
            return nullptr;
    }
}
