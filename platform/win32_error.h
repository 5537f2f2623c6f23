#pragma once
// Win32 error numbers as the system expects them, the mapping from errno (one
// place), and the thread-local last error.

#include <cstdint>
#include <string>

namespace platform {

enum Win32Error : uint32_t {
    kErrorSuccess = 0,
    kErrorInvalidFunction = 1,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidData = 13,
    kErrorOutOfMemory = 14,
    kErrorWriteFault = 29,
    kErrorReadFault = 30,
    kErrorGenFailure = 31,
    kErrorSharingViolation = 32,
    kErrorLockViolation = 33,
    kErrorHandleEof = 38,
    kErrorNotSupported = 50,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorBrokenPipe = 109,
    kErrorDiskFull = 112,
    kErrorInsufficientBuffer = 122,
    kErrorInvalidName = 123,
    kErrorDirNotEmpty = 145,
    kErrorBadArguments = 160,
    kErrorBusy = 170,
    kErrorAlreadyExists = 183,
    kErrorFilenameExcedRange = 206,
    kErrorMoreData = 234,
    kErrorNoMoreItems = 259,
    kErrorNoData = 232,
    kErrorOperationAborted = 995,
    kErrorIoPending = 997,
    kErrorNoToken = 1008,
    kErrorServiceAlreadyRunning = 1056,
    kErrorServiceDoesNotExist = 1060,
    kErrorServiceNotActive = 1062,
    kErrorNotFound = 1168,
    kErrorInvalidWindowHandle = 1400,
    kErrorTimeout = 1460,
    kErrorInvalidState = 5023,
    kWsaeIntr = 10004,
    kWsaeBadf = 10009,
    kWsaeAcces = 10013,
    kWsaeFault = 10014,
    kWsaeInval = 10022,
    kWsaeMfile = 10024,
    kWsaeWouldBlock = 10035,
    kWsaeInProgress = 10036,
    kWsaeAlready = 10037,
    kWsaeNotSock = 10038,
    kWsaeMsgSize = 10040,
    kWsaeAddrInUse = 10048,
    kWsaeAddrNotAvail = 10049,
    kWsaeNetDown = 10050,
    kWsaeNetUnreach = 10051,
    kWsaeNetReset = 10052,
    kWsaeConnAborted = 10053,
    kWsaeConnReset = 10054,
    kWsaeNoBufs = 10055,
    kWsaeIsConn = 10056,
    kWsaeNotConn = 10057,
    kWsaeShutdown = 10058,
    kWsaeTimedOut = 10060,
    kWsaeConnRefused = 10061,
    kWsaeHostDown = 10064,
    kWsaeHostUnreach = 10065,
    kWsaHostNotFound = 11001,
};

// The Win32 number for an errno value (file and general errors).
uint32_t Win32ErrorFromErrno(int err);
// The Windows-socket number for an errno value raised by a socket call.
uint32_t SocketErrorFromErrno(int err);

uint32_t GetLastError();
void SetLastError(uint32_t code);
// Stores `code` as the last error and returns false, for calls that fail that way.
bool FailWith(uint32_t code);
// Stores Win32ErrorFromErrno(err) as the last error and returns it.
uint32_t SetLastErrorFromErrno(int err);

// The system's own text for a Win32 number, on one line (CR and LF become blanks);
// empty when there is none. Returned by value, so threads never share a buffer.
std::string SystemErrorText(uint32_t code);

}  // namespace platform
