// IoError renderings and the errno categories.
#include "caserun/platform/error/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "caserun/platform/text/debug_text.hpp"

using caserun::platform::ErrorKind;
using caserun::platform::IoError;

namespace {

TEST(IoErrorRendering, FourForms) {
    // Code 2 means a missing file both in errno and among the Windows error codes, so the expected
    // kind holds on either system.
    const IoError os = IoError::from_os(2);
    // The wording belongs to the system, so the expected texts are built from what it gives; only
    // the POSIX wording is spelled out below.
    const std::string os_message = caserun::platform::message_of_os_code(2);
    EXPECT_EQ(caserun::platform::debug_string(os), "Os { code: 2, kind: NotFound, message: " + caserun::platform::debug_quote(os_message) + " }");
    EXPECT_EQ(caserun::platform::display_string(os), os_message + " (os error 2)");
#ifndef _WIN32
    EXPECT_EQ(os_message, "No such file or directory");
#endif

    // An error with nothing but a kind shows the kind's name in the debug form and a fixed
    // description of that kind in the display form.
    const IoError simple = IoError::simple(ErrorKind::NotFound);
    EXPECT_EQ(caserun::platform::debug_string(simple), "Kind(NotFound)");
    EXPECT_EQ(caserun::platform::display_string(simple), "entity not found");

    // A message of its own replaces the kind's description in the display form; the kind then
    // shows only in the debug form.
    const IoError message = IoError::with_message(ErrorKind::NotFound, "program not found");
    EXPECT_EQ(caserun::platform::debug_string(message), R"(Error { kind: NotFound, message: "program not found" })");
    EXPECT_EQ(caserun::platform::display_string(message), "program not found");

    // The message holds real quotes and a line break. The raw string expects them as backslash
    // escapes, so the debug form stays on one line.
    const IoError quoted = IoError::with_message(ErrorKind::InvalidInput, "a \"b\"\n");
    EXPECT_EQ(caserun::platform::debug_string(quoted), R"(Error { kind: InvalidInput, message: "a \"b\"\n" })");

    // The inner error is passed as text that is already in debug form. It is put in as it stands,
    // without a second round of quoting, and the display form is that text alone.
    const IoError custom = IoError::custom(ErrorKind::AlreadyExists, caserun::platform::debug_string(message));
    EXPECT_EQ(caserun::platform::debug_string(custom),
              R"(Custom { kind: AlreadyExists, error: Error { kind: NotFound, message: "program not found" } })");
    EXPECT_EQ(caserun::platform::display_string(custom), R"(Error { kind: NotFound, message: "program not found" })");
}

TEST(IoErrorRendering, OsMessageHasNoTrailingWhiteSpace) {
    // The range is walked without asking which codes the system defines: one it does not know must
    // still give some text. Windows ends its own messages with a line break, which has to be
    // trimmed.
    for (int code = 1; code < 140; ++code) {
        const std::string message = caserun::platform::message_of_os_code(code);
        // This one must stop the test, since back() on an empty string is undefined.
        ASSERT_FALSE(message.empty()) << code;
        EXPECT_NE(message.back(), ' ') << code;
        EXPECT_NE(message.back(), '\n') << code;
    }
}

// OS error codes are errno values on POSIX only; the Windows codes have their own table.
#ifndef _WIN32
TEST(ErrnoKinds, StandardCategories) {
    // The mapping is not one to one: EACCES and EPERM share a kind, and codes with no kind of
    // their own, such as EIO and ELOOP, fall to Uncategorized.
    const std::vector<std::pair<int, ErrorKind>> cases = {
        {ENOENT, ErrorKind::NotFound},
        {EACCES, ErrorKind::PermissionDenied},
        {EPERM, ErrorKind::PermissionDenied},
        {EEXIST, ErrorKind::AlreadyExists},
        {EAGAIN, ErrorKind::WouldBlock},
        {EINVAL, ErrorKind::InvalidInput},
        {EPIPE, ErrorKind::BrokenPipe},
        {ENOSPC, ErrorKind::StorageFull},
        {EINTR, ErrorKind::Interrupted},
        {ENOMEM, ErrorKind::OutOfMemory},
        {EISDIR, ErrorKind::IsADirectory},
        {ENOTDIR, ErrorKind::NotADirectory},
        {ENOTEMPTY, ErrorKind::DirectoryNotEmpty},
        {EROFS, ErrorKind::ReadOnlyFilesystem},
        {ETIMEDOUT, ErrorKind::TimedOut},
        {EXDEV, ErrorKind::CrossesDevices},
        {ENAMETOOLONG, ErrorKind::InvalidFilename},
        {E2BIG, ErrorKind::ArgumentListTooLong},
        {EBUSY, ErrorKind::ResourceBusy},
        {ETXTBSY, ErrorKind::ExecutableFileBusy},
        {EDEADLK, ErrorKind::Deadlock},
        {EFBIG, ErrorKind::FileTooLarge},
        {EDQUOT, ErrorKind::QuotaExceeded},
        {ESPIPE, ErrorKind::NotSeekable},
        {EMLINK, ErrorKind::TooManyLinks},
        {ENOSYS, ErrorKind::Unsupported},
        {ECONNREFUSED, ErrorKind::ConnectionRefused},
        {ECONNRESET, ErrorKind::ConnectionReset},
        {EADDRINUSE, ErrorKind::AddrInUse},
        {EIO, ErrorKind::Uncategorized},
        {ELOOP, ErrorKind::Uncategorized},
    };
    for (const auto& [code, kind] : cases)
        EXPECT_EQ(caserun::platform::kind_of_os_code(code), kind) << code << " " << caserun::platform::kind_name(kind);
}

TEST(ErrnoKinds, LastOsErrorReadsErrno) {
    // Set directly before the call that reads it, as library calls in between may change errno.
    errno = EEXIST;
    const IoError error = IoError::last_os_error();
    // The form records that the error came from the system, and the code is kept beside the kind
    // derived from it.
    EXPECT_EQ(error.form, IoError::Form::Os);
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(error.kind, ErrorKind::AlreadyExists);
}

#endif

}  // namespace
