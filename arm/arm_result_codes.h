/*
 * Gives names to 32-bit result codes that share the upper half 0x2514 and are grouped by the byte
 * below it: 54 for transports, 55 for Wi-Fi, 5E for general errors. The low byte numbers the code
 * within its group, so 0x25145E10 is entry 10 (hex) of the general group. The constants are
 * inline, so several sources can include them without duplicate definitions.
 */
#pragma once
// The result codes that the arm link reports, by name. Their texts come from
// GetErrorText (foundation/result_codes.h).

#include "foundation/result_codes.h"

namespace armcode {

// Transports (0x251454xx).
inline constexpr ResultCode kUsbReceiveWaitFailure = 0x25145406;
inline constexpr ResultCode kUsbReceiveWaitTimeout = 0x25145407;
inline constexpr ResultCode kUsbSendWaitTimeout = 0x25145409;
inline constexpr ResultCode kUsbConnectionNotOpen = 0x2514540A;
inline constexpr ResultCode kUsbDisconnected = 0x2514540B;
inline constexpr ResultCode kUsbNoDevicesFound = 0x2514541F;
inline constexpr ResultCode kUsbNoFirmwareFile = 0x25145420;
inline constexpr ResultCode kUsbInvalidPidOrVid = 0x25145421;
inline constexpr ResultCode kUsbHardwareError = 0x25145422;
// Listed with the USB codes although its value lies beyond the first TCP codes, 23 to 25. USB and
// TCP share one group, so a range test cannot tell them apart; compare with the names.
inline constexpr ResultCode kUsbLoadingFirmware = 0x25145428;
inline constexpr ResultCode kTcpCannotCreateSocket = 0x25145423;
inline constexpr ResultCode kTcpCannotConnect = 0x25145424;
inline constexpr ResultCode kTcpInvalidIpAddress = 0x25145425;
inline constexpr ResultCode kTcpCannotCommunicate = 0x25145429;

// Wi-Fi (0x251455xx).
inline constexpr ResultCode kNoWirelessInterface = 0x25145503;
inline constexpr ResultCode kWindowsNotManagingWifi = 0x25145507;

// General (0x25145Exx).
inline constexpr ResultCode kUnknown = 0x25145E00;
inline constexpr ResultCode kBadArgument = 0x25145E01;
inline constexpr ResultCode kNotFound = 0x25145E03;
inline constexpr ResultCode kNotConnected = 0x25145E04;
inline constexpr ResultCode kAlreadyConnected = 0x25145E05;
inline constexpr ResultCode kNoAnswer = 0x25145E06;
inline constexpr ResultCode kBadAnswer = 0x25145E07;
inline constexpr ResultCode kBadMessageLength = 0x25145E08;
inline constexpr ResultCode kBadSlaveboardType = 0x25145E09;
inline constexpr ResultCode kBadEventType = 0x25145E0A;
inline constexpr ResultCode kNoMoreElement = 0x25145E0D;
inline constexpr ResultCode kCheckArmReturnCode = 0x25145E0E;
// kUsbReadRingFull below is another name for this same value: the two compare equal, and a switch
// cannot have a case for both.
inline constexpr ResultCode kInsufficientBuffer = 0x25145E0F;
// A USB read longer than the transport's read ring can hold.
inline constexpr ResultCode kUsbReadRingFull = kInsufficientBuffer;
inline constexpr ResultCode kBadCrc = 0x25145E10;
// The numbering has gaps, here from 10 to 12, so the low byte is no dense index into a table.
inline constexpr ResultCode kTooManyElements = 0x25145E12;
inline constexpr ResultCode kWaitingForOtherReadings = 0x25145E13;
inline constexpr ResultCode kInvalidFormat = 0x25145E16;
inline constexpr ResultCode kInvalidMemoryBlocksIndex = 0x25145E1D;
inline constexpr ResultCode kBadArgumentSize = 0x25145E1E;
inline constexpr ResultCode kInvalidSize = 0x25145E1F;
inline constexpr ResultCode kAbortedByUser = 0x25145E22;
inline constexpr ResultCode kSsidNotFound = 0x25145E23;
inline constexpr ResultCode kOnlyIfWireless = 0x25145E25;
inline constexpr ResultCode kUnsupportedStructureVersion = 0x25145E27;
inline constexpr ResultCode kNotSupportedByArm = 0x25145E28;
// Distinct from kUnknown (0x25145E00); a test for one does not match the other.
inline constexpr ResultCode kUnknownException = 0x25145E29;
inline constexpr ResultCode kUnsupportedValue = 0x25145E2C;
inline constexpr ResultCode kBadWifiChipset = 0x25145E37;
inline constexpr ResultCode kSecurityIdComponentNotFound = 0x25145E38;
inline constexpr ResultCode kSecurityIdCorrupted = 0x25145E39;
inline constexpr ResultCode kNoProbeBoard = 0x25145E3E;
inline constexpr ResultCode kUnknownRequest = 0x25145E40;

}  // namespace armcode
