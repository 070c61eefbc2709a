// IoError renderings and the platform-independent parts of making one.
#include "caserun/platform/error/io_error.hpp"

#include <string>

#include "caserun/platform/text/debug_text.hpp"

namespace caserun::platform {

namespace {

// Turns an IoError into text and builds one from a system code. kind_text is the single table
// behind the renderings: kind_name takes its name half, and display_string takes its description
// half for an error that carries no text of its own. from_os fills an error through the two
// per-platform functions, kind_of_os_code and message_of_os_code, so the renderings work from
// stored fields and do not ask the system again.
struct KindText {
    std::string_view name;
    std::string_view description;
};

// The switch has no default, so a compiler that checks enum switches can point out a category
// added to ErrorKind but not here.
KindText kind_text(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NotFound: return {"NotFound", "entity not found"};
    case ErrorKind::PermissionDenied: return {"PermissionDenied", "permission denied"};
    case ErrorKind::ConnectionRefused: return {"ConnectionRefused", "connection refused"};
    case ErrorKind::ConnectionReset: return {"ConnectionReset", "connection reset"};
    case ErrorKind::ConnectionAborted: return {"ConnectionAborted", "connection aborted"};
    case ErrorKind::NotConnected: return {"NotConnected", "not connected"};
    case ErrorKind::AddrInUse: return {"AddrInUse", "address in use"};
    case ErrorKind::AddrNotAvailable: return {"AddrNotAvailable", "address not available"};
    case ErrorKind::BrokenPipe: return {"BrokenPipe", "broken pipe"};
    case ErrorKind::AlreadyExists: return {"AlreadyExists", "entity already exists"};
    case ErrorKind::WouldBlock: return {"WouldBlock", "operation would block"};
    case ErrorKind::NotADirectory: return {"NotADirectory", "not a directory"};
    case ErrorKind::IsADirectory: return {"IsADirectory", "is a directory"};
    case ErrorKind::DirectoryNotEmpty: return {"DirectoryNotEmpty", "directory not empty"};
    case ErrorKind::ReadOnlyFilesystem: return {"ReadOnlyFilesystem", "read-only filesystem or storage medium"};
    case ErrorKind::InvalidInput: return {"InvalidInput", "invalid input parameter"};
    case ErrorKind::InvalidData: return {"InvalidData", "invalid data"};
    case ErrorKind::TimedOut: return {"TimedOut", "timed out"};
    case ErrorKind::WriteZero: return {"WriteZero", "write zero"};
    case ErrorKind::StorageFull: return {"StorageFull", "no storage space"};
    case ErrorKind::NotSeekable: return {"NotSeekable", "seek on unseekable file"};
    case ErrorKind::QuotaExceeded: return {"QuotaExceeded", "quota exceeded"};
    case ErrorKind::FileTooLarge: return {"FileTooLarge", "file too large"};
    case ErrorKind::ResourceBusy: return {"ResourceBusy", "resource busy"};
    case ErrorKind::ExecutableFileBusy: return {"ExecutableFileBusy", "executable file busy"};
    case ErrorKind::Deadlock: return {"Deadlock", "deadlock"};
    case ErrorKind::CrossesDevices: return {"CrossesDevices", "cross-device link or rename"};
    case ErrorKind::TooManyLinks: return {"TooManyLinks", "too many links"};
    case ErrorKind::InvalidFilename: return {"InvalidFilename", "invalid filename"};
    case ErrorKind::ArgumentListTooLong: return {"ArgumentListTooLong", "argument list too long"};
    case ErrorKind::Interrupted: return {"Interrupted", "operation interrupted"};
    case ErrorKind::Unsupported: return {"Unsupported", "unsupported"};
    case ErrorKind::UnexpectedEof: return {"UnexpectedEof", "unexpected end of file"};
    case ErrorKind::OutOfMemory: return {"OutOfMemory", "out of memory"};
    case ErrorKind::Other: return {"Other", "other error"};
    case ErrorKind::Uncategorized: return {"Uncategorized", "uncategorized error"};
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it reads
    // as Uncategorized.
    return {"Uncategorized", "uncategorized error"};
}

}  // namespace

// The view points into a string literal, so it stays valid for the whole run.
std::string_view kind_name(ErrorKind kind) { return kind_text(kind).name; }

// The braces fill the fields in declaration order: form, kind, code, message, inner. Reordering
// the fields of IoError would break this and the factories in the header.
IoError IoError::from_os(std::int64_t code) {
    return {Form::Os, kind_of_os_code(code), code, message_of_os_code(code), {}};
}

// Message text is quoted, but inner goes in as it stands because it is already a debug rendering;
// quoting it would escape it twice. An AlreadyExists error wrapping "Kind(NotFound)" gives "Custom
// { kind: AlreadyExists, error: Kind(NotFound) }".
std::string debug_string(const IoError& error) {
    const std::string kind(kind_name(error.kind));
    switch (error.form) {
    case IoError::Form::Os:
        return "Os { code: " + std::to_string(error.code) + ", kind: " + kind +
               ", message: " + debug_quote(error.message) + " }";
    case IoError::Form::Simple:
        return "Kind(" + kind + ")";
    case IoError::Form::Message:
        return "Error { kind: " + kind + ", message: " + debug_quote(error.message) + " }";
    case IoError::Form::Custom:
        return "Custom { kind: " + kind + ", error: " + error.inner + " }";
    }
    return "Kind(" + kind + ")";
}

// Only the Simple form needs the table: a bare NotFound reads "entity not found", while an Os
// error of the same kind shows the system's text followed by its code.
std::string display_string(const IoError& error) {
    switch (error.form) {
    case IoError::Form::Os:
        return error.message + " (os error " + std::to_string(error.code) + ")";
    case IoError::Form::Simple:
        return std::string(kind_text(error.kind).description);
    case IoError::Form::Message:
        return error.message;
    case IoError::Form::Custom:
        // The wrapped error survives only as its debug rendering, so that is what people see here
        // too.
        return error.inner;
    }
    return std::string(kind_text(error.kind).description);
}

}  // namespace caserun::platform
