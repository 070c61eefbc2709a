// Win32 threads: CreateThread with a reserved stack size, names via SetThreadDescription.
#include "caserun/platform/system/thread.hpp"

#include <memory>
#include <utility>

#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

struct Thread::State {
    win32::Handle handle;
};

namespace {

DWORD WINAPI run_body(LPVOID parameter) {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
    (*body)();
    return 0;
}

// SetThreadDescription exists from Windows 10 1607 on; older systems (and some Wine versions)
// lack it, so it is looked up rather than linked.
void set_thread_name(HANDLE thread, const std::string& name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const SetDescription set_description = [] {
        HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        FARPROC found = kernel ? ::GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(found));
    }();
    if (set_description) set_description(thread, win32::to_wide(name).c_str());
}

}  // namespace

void Thread::FreeState::operator()(State* state) const { delete state; }

void Thread::join() {
    if (!joinable()) return;
    ::WaitForSingleObject(state_->handle.get(), INFINITE);
    state_.reset();
}

Result<Thread> spawn_thread(const std::string& name, std::size_t stack_size, std::function<void()> body) {
    auto start = std::make_unique<std::function<void()>>(std::move(body));
    Thread::StatePtr state(new Thread::State{});
    // Without the flag the size would be the committed size, charged up front for every thread.
    HANDLE handle = ::CreateThread(nullptr, stack_size, run_body, start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == nullptr) {
        const DWORD code = ::GetLastError();
        IoError error = IoError::from_os(code);
        // Windows has no separate thread-limit code: a refused thread shows up as lack of
        // memory for its stack or as the thread limit.
        if (code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY || code == ERROR_MAX_THRDS_REACHED) {
            error.kind = ErrorKind::WouldBlock;
        }
        return error;
    }
    (void)start.release();  // now owned by the new thread
    state->handle = win32::Handle(handle);
    set_thread_name(handle, name);
    Thread thread;
    thread.state_ = std::move(state);
    return thread;
}

std::uint64_t current_thread_id() { return ::GetCurrentThreadId(); }

std::size_t available_parallelism() {
    const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (count != 0) return count;
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

}  // namespace caserun::platform
