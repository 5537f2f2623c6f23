/*
 * Sets the values both USB transports start from and stores the match settings, which are read at
 * the next open and leave a running link as it is.
 */
#include "arm/transport/usb/orx_comm_usb_base.h"

// m_clock is taken from m_options, so m_options must stay declared before it.
COrxCommUsbBase::COrxCommUsbBase(sOrxUsbOptions options)
    : m_options(std::move(options)), m_clock(m_options.ClockInUse())
{
    m_options.firmwareFolder = m_options.FirmwareFolderInUse();
    m_dwTimeout = kDefaultTimeoutMs;
    m_dwMaxReadSize = kDefaultTransferSize;
    m_dwMaxWriteSize = kDefaultTransferSize;
}

void COrxCommUsbBase::SetDeviceMatch(bool firmwareGiven, uint16_t vendorId, uint16_t productId)
{
    m_bFirmware = firmwareGiven;
    m_wVendorId = vendorId;
    m_wProductId = productId;
}
