// The table of Win32 error codes and their categories.
#include "caserun/platform/error/native/win32_error_kinds.hpp"

namespace caserun::platform {

ErrorKind win32_error_kind(std::int64_t code) {
    switch (code) {
    case 2:      // ERROR_FILE_NOT_FOUND
    case 3:      // ERROR_PATH_NOT_FOUND
        return ErrorKind::NotFound;
    case 5:      // ERROR_ACCESS_DENIED
    case 10013:  // WSAEACCES
        return ErrorKind::PermissionDenied;
    case 8:      // ERROR_NOT_ENOUGH_MEMORY
    case 14:     // ERROR_OUTOFMEMORY
        return ErrorKind::OutOfMemory;
    case 17:     // ERROR_NOT_SAME_DEVICE
        return ErrorKind::CrossesDevices;
    case 19:     // ERROR_WRITE_PROTECT
        return ErrorKind::ReadOnlyFilesystem;
    case 39:     // ERROR_HANDLE_DISK_FULL
    case 112:    // ERROR_DISK_FULL
        return ErrorKind::StorageFull;
    case 80:     // ERROR_FILE_EXISTS
    case 183:    // ERROR_ALREADY_EXISTS
        return ErrorKind::AlreadyExists;
    case 87:     // ERROR_INVALID_PARAMETER
    case 10022:  // WSAEINVAL
        return ErrorKind::InvalidInput;
    case 109:    // ERROR_BROKEN_PIPE
    case 232:    // ERROR_NO_DATA: the pipe is being closed
        return ErrorKind::BrokenPipe;
    case 120:    // ERROR_CALL_NOT_IMPLEMENTED
        return ErrorKind::Unsupported;
    case 123:    // ERROR_INVALID_NAME
    case 161:    // ERROR_BAD_PATHNAME
    case 206:    // ERROR_FILENAME_EXCED_RANGE
        return ErrorKind::InvalidFilename;
    case 132:    // ERROR_SEEK_ON_DEVICE
        return ErrorKind::NotSeekable;
    case 145:    // ERROR_DIR_NOT_EMPTY
        return ErrorKind::DirectoryNotEmpty;
    case 170:    // ERROR_BUSY
        return ErrorKind::ResourceBusy;
    case 223:    // ERROR_FILE_TOO_LARGE
        return ErrorKind::FileTooLarge;
    case 267:    // ERROR_DIRECTORY
        return ErrorKind::NotADirectory;
    case 336:    // ERROR_DIRECTORY_NOT_SUPPORTED
        return ErrorKind::IsADirectory;
    case 121:    // ERROR_SEM_TIMEOUT
    case 258:    // WAIT_TIMEOUT
    case 1460:   // ERROR_TIMEOUT
    case 10060:  // WSAETIMEDOUT
        return ErrorKind::TimedOut;
    case 1131:   // ERROR_POSSIBLE_DEADLOCK
        return ErrorKind::Deadlock;
    case 1142:   // ERROR_TOO_MANY_LINKS
        return ErrorKind::TooManyLinks;
    case 1295:   // ERROR_DISK_QUOTA_EXCEEDED
        return ErrorKind::QuotaExceeded;
    case 10004:  // WSAEINTR
        return ErrorKind::Interrupted;
    case 10035:  // WSAEWOULDBLOCK
        return ErrorKind::WouldBlock;
    case 10048:  // WSAEADDRINUSE
        return ErrorKind::AddrInUse;
    case 10049:  // WSAEADDRNOTAVAIL
        return ErrorKind::AddrNotAvailable;
    case 10053:  // WSAECONNABORTED
        return ErrorKind::ConnectionAborted;
    case 10054:  // WSAECONNRESET
        return ErrorKind::ConnectionReset;
    case 10057:  // WSAENOTCONN
        return ErrorKind::NotConnected;
    case 10061:  // WSAECONNREFUSED
        return ErrorKind::ConnectionRefused;
    default:
        return ErrorKind::Uncategorized;
    }
}

}  // namespace caserun::platform
