/*
 * Translates errno values into Win32 or Windows-socket numbers, keeps one last error per thread,
 * and turns a number into English text. A failing call can pass its errno to
 * SetLastErrorFromErrno, or a ready number to FailWith, and its caller then reads GetLastError on
 * the same thread. The two mapping functions store nothing; the general one hands connection
 * errors to the socket one, so both give the same number for those. The text lookup takes its
 * number as an argument and leaves the last error alone.
 */
#include "platform/win32_error.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace platform {
namespace {

// Each thread has its own copy, starting at 0, so no lock is needed, but an error stored on one
// thread cannot be read from another.
thread_local uint32_t t_lastError = 0;

}  // namespace

// Several errno values share one result, so the mapping cannot be reversed: EACCES, EPERM and
// EROFS all give 5. The choice between this function and SocketErrorFromErrno matters, as the same
// errno can differ: EINVAL is 87 here and 10022 there.
uint32_t Win32ErrorFromErrno(int err)
{
    switch (err) {
        case 0:
            return kErrorSuccess;
        case ENOENT:
            return kErrorFileNotFound;
        case ENOTDIR:
            return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return kErrorAccessDenied;
        case EBADF:
            return kErrorInvalidHandle;
        case ENOMEM:
            return kErrorNotEnoughMemory;
        case EMFILE:
        // EMFILE is the limit of the process, ENFILE that of the whole system; callers see 4 for
        // both.
        case ENFILE:
            return kErrorTooManyOpenFiles;
        // Gives 183, not kErrorFileExists (80), so code that tests for an existing file after this
        // mapping must compare with 183.
        case EEXIST:
            return kErrorAlreadyExists;
        case EINVAL:
            return kErrorInvalidParameter;
        case ENOSPC:
            return kErrorDiskFull;
        case ENAMETOOLONG:
            return kErrorFilenameExcedRange;
        case ENOTEMPTY:
            return kErrorDirNotEmpty;
        case EBUSY:
            return kErrorBusy;
        case EPIPE:
            return kErrorBrokenPipe;
        // Unlike the connection errors below, a timeout keeps a general number here: 1460, where
        // the socket mapping gives 10060.
        case ETIMEDOUT:
            return kErrorTimeout;
        case EAGAIN:
            return kErrorNoData;
        case EIO:
            return kErrorReadFault;
        case ENOSYS:
        // On Linux EOPNOTSUPP has the same value as ENOTSUP, so it lands here too.
        case ENOTSUP:
            return kErrorNotSupported;
        case ECANCELED:
            return kErrorOperationAborted;
        // These arise only from sockets, so they get socket numbers even through the general
        // mapping: ECONNREFUSED becomes 10061. Each label in this group needs its own case in
        // SocketErrorFromErrno, or it would fall to the default there and come out as 10022.
        case ECONNRESET:
        case ECONNREFUSED:
        case ECONNABORTED:
        case ENOTCONN:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return SocketErrorFromErrno(err);
        // An unlisted errno still counts as a failure: EINTR, for example, gives 1 and never 0.
        default:
            return kErrorInvalidFunction;
    }
}

// For errno values from socket calls, where descriptor and argument errors also need socket
// numbers: EBADF gives 10009 here but 6 in the general mapping.
uint32_t SocketErrorFromErrno(int err)
{
    switch (err) {
        case 0:
            return kErrorSuccess;
        case EINTR:
            return kWsaeIntr;
        case EBADF:
            return kWsaeBadf;
        case EACCES:
            return kWsaeAcces;
        case EFAULT:
            return kWsaeFault;
        case EINVAL:
            return kWsaeInval;
        case EMFILE:
            return kWsaeMfile;
        // EWOULDBLOCK equals EAGAIN on Linux, so this case covers both; a second label for it
        // would be a duplicate and not compile.
        case EAGAIN:
            return kWsaeWouldBlock;
        case EINPROGRESS:
            return kWsaeInProgress;
        case EALREADY:
            return kWsaeAlready;
        case ENOTSOCK:
            return kWsaeNotSock;
        case EMSGSIZE:
            return kWsaeMsgSize;
        case EADDRINUSE:
            return kWsaeAddrInUse;
        case EADDRNOTAVAIL:
            return kWsaeAddrNotAvail;
        case ENETDOWN:
            return kWsaeNetDown;
        case ENETUNREACH:
            return kWsaeNetUnreach;
        case ENETRESET:
            return kWsaeNetReset;
        case ECONNABORTED:
            return kWsaeConnAborted;
        case ECONNRESET:
        // Writing to a connection whose other end is gone reports the same 10054 as a reset; the
        // general mapping gives 109 for EPIPE.
        case EPIPE:
            return kWsaeConnReset;
        case ENOBUFS:
            return kWsaeNoBufs;
        case EISCONN:
            return kWsaeIsConn;
        case ENOTCONN:
            return kWsaeNotConn;
        case ESHUTDOWN:
            return kWsaeShutdown;
        case ETIMEDOUT:
            return kWsaeTimedOut;
        case ECONNREFUSED:
            return kWsaeConnRefused;
        case EHOSTDOWN:
            return kWsaeHostDown;
        case EHOSTUNREACH:
            return kWsaeHostUnreach;
        // Shares its number with EINVAL, so 10022 may also mean an errno that has no case here.
        default:
            return kWsaeInval;
    }
}

// Reading does not clear the value: it stays until this thread stores another.
uint32_t GetLastError()
{
    return t_lastError;
}

void SetLastError(uint32_t code)
{
    t_lastError = code;
}

// Lets a bool function record its error and leave in one statement: return FailWith(code).
bool FailWith(uint32_t code)
{
    SetLastError(code);
    return false;
}

// Takes errno as an argument, so the caller should read it before any other call can overwrite it.
// An `err` of 0 stores 0 and so clears the last error.
uint32_t SetLastErrorFromErrno(int err)
{
    t_lastError = Win32ErrorFromErrno(err);
    return t_lastError;
}

// The table is built once, on the first call, and only read afterwards, so threads can look up
// texts together without a lock. Not every number of the enum has an entry: 10040, which EMSGSIZE
// maps to, yields an empty string.
std::string SystemErrorText(uint32_t code)
{
    // The texts the system's message table gives for the numbers this system meets.
    static const std::unordered_map<uint32_t, const char*> kTexts = {
        {kErrorSuccess, "The operation completed successfully."},
        {kErrorInvalidFunction, "Incorrect function."},
        {kErrorFileNotFound, "The system cannot find the file specified."},
        {kErrorPathNotFound, "The system cannot find the path specified."},
        {kErrorTooManyOpenFiles, "The system cannot open the file."},
        {kErrorAccessDenied, "Access is denied."},
        {kErrorInvalidHandle, "The handle is invalid."},
        {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
        {kErrorInvalidData, "The data is invalid."},
        {kErrorOutOfMemory, "Not enough memory resources are available to complete this operation."},
        {kErrorWriteFault, "The system cannot write to the specified device."},
        {kErrorReadFault, "The system cannot read from the specified device."},
        {kErrorGenFailure, "A device attached to the system is not functioning."},
        {kErrorSharingViolation,
         "The process cannot access the file because it is being used by another process."},
        {kErrorLockViolation,
         "The process cannot access the file because another process has locked a portion of the file."},
        {kErrorHandleEof, "Reached the end of the file."},
        {kErrorNotSupported, "The request is not supported."},
        {kErrorFileExists, "The file exists."},
        {kErrorInvalidParameter, "The parameter is incorrect."},
        {kErrorBrokenPipe, "The pipe has been ended."},
        {kErrorDiskFull, "There is not enough space on the disk."},
        {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
        {kErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
        {kErrorDirNotEmpty, "The directory is not empty."},
        {kErrorBadArguments, "One or more arguments are not correct."},
        {kErrorBusy, "The requested resource is in use."},
        {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
        {kErrorFilenameExcedRange, "The filename or extension is too long."},
        {kErrorNoData, "The pipe is being closed."},
        {kErrorMoreData, "More data is available."},
        {kErrorNoMoreItems, "No more data is available."},
        {kErrorOperationAborted,
         "The I/O operation has been aborted because of either a thread exit or an application request."},
        {kErrorIoPending, "Overlapped I/O operation is in progress."},
        {kErrorServiceAlreadyRunning, "An instance of the service is already running."},
        {kErrorServiceDoesNotExist, "The specified service does not exist as an installed service."},
        {kErrorServiceNotActive, "The service has not been started."},
        {kErrorNotFound, "Element not found."},
        {kErrorInvalidWindowHandle, "Invalid window handle."},
        {kErrorTimeout, "This operation returned because the timeout period expired."},
        {kErrorInvalidState,
         "The group or resource is not in the correct state to perform the requested operation."},
        {kWsaeIntr, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
        {kWsaeAcces, "An attempt was made to access a socket in a way forbidden by its access permissions."},
        {kWsaeInval, "An invalid argument was supplied."},
        {kWsaeWouldBlock, "A non-blocking socket operation could not be completed immediately."},
        {kWsaeNotSock, "An operation was attempted on something that is not a socket."},
        {kWsaeAddrInUse,
         "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
        {kWsaeAddrNotAvail, "The requested address is not valid in its context."},
        {kWsaeNetDown, "A socket operation encountered a dead network."},
        {kWsaeNetUnreach, "A socket operation was attempted to an unreachable network."},
        {kWsaeConnAborted, "An established connection was aborted by the software in your host machine."},
        {kWsaeConnReset, "An existing connection was forcibly closed by the remote host."},
        {kWsaeNotConn,
         "A request to send or receive data was disallowed because the socket is not connected and (when "
         "sending on a datagram socket using a sendto call) no address was supplied."},
        {kWsaeTimedOut,
         "A connection attempt failed because the connected party did not properly respond after a period of "
         "time, or established connection failed because connected host has failed to respond."},
        {kWsaeConnRefused, "No connection could be made because the target machine actively refused it."},
        {kWsaeHostUnreach, "A socket operation was attempted to an unreachable host."},
        {kWsaHostNotFound, "No such host is known."},
    };
    // The table is const, so an unknown number is looked up without adding an entry for it.
    const auto it = kTexts.find(code);
    return it == kTexts.end() ? std::string() : std::string(it->second);
}

}  // namespace platform
