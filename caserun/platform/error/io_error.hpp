// IoError: the one error vocabulary of the platform layer, with its debug and plain renderings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace caserun::platform {

// Categories of operating-system errors. Codes without a category map to Uncategorized.
enum class ErrorKind {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    ConnectionAborted,
    NotConnected,
    AddrInUse,
    AddrNotAvailable,
    BrokenPipe,
    AlreadyExists,
    WouldBlock,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    ReadOnlyFilesystem,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    StorageFull,
    NotSeekable,
    QuotaExceeded,
    FileTooLarge,
    ResourceBusy,
    ExecutableFileBusy,
    Deadlock,
    CrossesDevices,
    TooManyLinks,
    InvalidFilename,
    ArgumentListTooLong,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    Other,
    Uncategorized,
};

// The bare name of a category, as it appears in debug renderings ("NotFound").
std::string_view kind_name(ErrorKind kind);

// An I/O error in one of four forms:
//   Os      an operating-system error code (errno, or a Win32 error code) with its kind and the
//           system's message text, read when the error was made;
//   Simple  a bare category;
//   Message a category with a fixed text ("program not found");
//   Custom  a category wrapping another error, held as that error's debug rendering.
struct IoError {
    enum class Form { Os, Simple, Message, Custom };

    Form form = Form::Simple;
    ErrorKind kind = ErrorKind::Other;
    std::int64_t code = 0;   // Os only
    std::string message;     // Os: system text; Message: the fixed text
    std::string inner;       // Custom only: debug rendering of the wrapped error

    // The error for an OS code, with the platform's category and message for it.
    static IoError from_os(std::int64_t code);
    // The error for the calling thread's last OS error (errno, or GetLastError()).
    static IoError last_os_error();
    static IoError simple(ErrorKind kind) { return {Form::Simple, kind, 0, {}, {}}; }
    static IoError with_message(ErrorKind kind, std::string text) { return {Form::Message, kind, 0, std::move(text), {}}; }
    static IoError custom(ErrorKind kind, std::string inner_debug) { return {Form::Custom, kind, 0, {}, std::move(inner_debug)}; }
};

// Debug rendering, one of:
//   Os { code: 2, kind: NotFound, message: "No such file or directory" }
//   Kind(NotFound)
//   Error { kind: NotFound, message: "program not found" }
//   Custom { kind: AlreadyExists, error: <inner> }
std::string debug_string(const IoError& error);

// Plain text for people: "No such file or directory (os error 2)", "program not found", ...
std::string display_string(const IoError& error);

// The platform's category for an OS error code (implemented per platform).
ErrorKind kind_of_os_code(std::int64_t code);
// The platform's message text for an OS error code, trailing white space removed (per platform).
std::string message_of_os_code(std::int64_t code);

}  // namespace caserun::platform
