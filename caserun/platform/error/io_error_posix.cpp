// errno values as IoError categories and messages.
#include "caserun/platform/error/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace caserun::platform {

namespace {

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer); take either.
[[maybe_unused]] const char* strerror_text(int rc, const char* buffer) { return rc == 0 ? buffer : nullptr; }
// Overload resolution on strerror_r's return type picks one of the two helpers at compile time,
// leaving the other unused, hence maybe_unused. The GNU text may lie outside the buffer, so the
// buffer is ignored here.
[[maybe_unused]] const char* strerror_text(const char* text, const char*) { return text; }

}  // namespace

// Matches by the errno macros, since their numbers differ between POSIX systems.
ErrorKind kind_of_os_code(std::int64_t code) {
    switch (code) {
    case E2BIG: return ErrorKind::ArgumentListTooLong;
    case EADDRINUSE: return ErrorKind::AddrInUse;
    case EADDRNOTAVAIL: return ErrorKind::AddrNotAvailable;
    case EBUSY: return ErrorKind::ResourceBusy;
    case ECONNABORTED: return ErrorKind::ConnectionAborted;
    case ECONNREFUSED: return ErrorKind::ConnectionRefused;
    case ECONNRESET: return ErrorKind::ConnectionReset;
    case EDEADLK: return ErrorKind::Deadlock;
    case EDQUOT: return ErrorKind::QuotaExceeded;
    case EEXIST: return ErrorKind::AlreadyExists;
    case EFBIG: return ErrorKind::FileTooLarge;
    case EINTR: return ErrorKind::Interrupted;
    case EINVAL: return ErrorKind::InvalidInput;
    case EISDIR: return ErrorKind::IsADirectory;
    case ENOENT: return ErrorKind::NotFound;
    case ENOMEM: return ErrorKind::OutOfMemory;
    case ENOSPC: return ErrorKind::StorageFull;
    case ENOSYS: return ErrorKind::Unsupported;
    case EMLINK: return ErrorKind::TooManyLinks;
    case ENAMETOOLONG: return ErrorKind::InvalidFilename;
    case ENOTCONN: return ErrorKind::NotConnected;
    case ENOTDIR: return ErrorKind::NotADirectory;
    case ENOTEMPTY: return ErrorKind::DirectoryNotEmpty;
    case EPIPE: return ErrorKind::BrokenPipe;
    case EROFS: return ErrorKind::ReadOnlyFilesystem;
    case ESPIPE: return ErrorKind::NotSeekable;
    case ETIMEDOUT: return ErrorKind::TimedOut;
    case ETXTBSY: return ErrorKind::ExecutableFileBusy;
    case EXDEV: return ErrorKind::CrossesDevices;
    // Both codes count as a refused permission: EACCES comes from access checks, EPERM from
    // operations the caller may not perform at all.
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    case ENOTSUP: return ErrorKind::Unsupported;
    default: break;
    }
    // EWOULDBLOCK may or may not equal EAGAIN, so it cannot share the switch.
    if (code == EAGAIN || code == EWOULDBLOCK) return ErrorKind::WouldBlock;
    // The code is not lost here: from_os keeps it beside the category, so the renderings still
    // show it.
    return ErrorKind::Uncategorized;
}

std::string message_of_os_code(std::int64_t code) {
    char buffer[256] = {};
    // The thread-safe call is used, with a buffer local to this call. In the XSI shape a nonzero
    // result, for an unknown code or a text too long for the buffer, becomes a null text.
    const char* text = strerror_text(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
    // A null text falls back to the number, so code 9999 would read "Unknown error 9999".
    std::string message = text ? text : "Unknown error " + std::to_string(code);
    while (!message.empty() && std::strchr(" \t\r\n", message.back())) message.pop_back();
    return message;
}

// errno is read as the argument, before from_os makes library calls that could change it. Callers
// must likewise ask before any other call that may set errno.
IoError IoError::last_os_error() { return from_os(errno); }

}  // namespace caserun::platform
