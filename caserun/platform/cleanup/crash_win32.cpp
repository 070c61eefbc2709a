// What a crash undoes, on Windows: an exception nothing handles, or an abort, removes the listed
// files first, then goes on as it would have.
#include "caserun/platform/cleanup/crash.hpp"

#include <csignal>

#include "caserun/platform/cleanup/native/crash_list.hpp"
#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER filter_before = nullptr;
void (*abort_before)(int) = SIG_DFL;

// The path in UTF-16 on the stack: nothing is allocated while the process dies. The file is
// deleted once its last handle closes, as the process ends (it was made with delete sharing).
void delete_listed(const char* path) {
    wchar_t wide[4096];
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 4096) > 0) (void)::DeleteFileW(wide);
}

LONG WINAPI on_exception(EXCEPTION_POINTERS* info) {
    native::remove_listed(delete_listed);
    return filter_before ? filter_before(info) : EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int sig) {
    native::remove_listed(delete_listed);
    std::signal(sig, abort_before == SIG_ERR ? SIG_DFL : abort_before);
    std::raise(sig);
}

}  // namespace

void remove_crash_files() { native::remove_listed(delete_listed); }

void native::install_crash_handlers() {
    filter_before = ::SetUnhandledExceptionFilter(on_exception);
    abort_before = std::signal(SIGABRT, on_abort);
}

}  // namespace caserun::platform
