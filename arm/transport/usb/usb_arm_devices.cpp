/*
 * Picks the row that gives a matched device its endpoints and CPU control register; the pointer
 * refers to the constant table, so nobody frees it.
 */
#include "arm/transport/usb/usb_arm_devices.h"

const sUsbArmBoard* MatchUsbArmBoard(uint16_t configuredVendorId, uint16_t configuredProductId,
                                     uint16_t vendorId, uint16_t productId)
{
    // One id that is set is enough to skip the table search: with 0x0547 and 0 configured, only a
    // device whose product id is 0 matches.
    if (configuredVendorId != 0 || configuredProductId != 0) {
        if (vendorId != configuredVendorId || productId != configuredProductId) return nullptr;
        return configuredVendorId == kOldBoardVendorId ? &kUsbArmBoards[0] : &kUsbArmBoards[1];
    }
    if (vendorId != kArmUsbVendorId) return nullptr;
    for (const sUsbArmBoard& board : kUsbArmBoards)
        if (board.productId == productId) return &board;
    return nullptr;
}
