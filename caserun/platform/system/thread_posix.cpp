// Named pthreads with a chosen stack size, thread ids and the processor count.
#include "caserun/platform/system/thread.hpp"

#include <memory>
#include <utility>

#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace caserun::platform {

struct Thread::State {
    pthread_t handle;
};

namespace {

// Linux keeps at most 15 bytes of a thread name; the cut backs off to a character boundary
// so that the kept name stays valid UTF-8.
std::string os_thread_name(const std::string& name) {
    std::string cut = name.substr(0, name.find('\0'));
    if (cut.size() <= 15) return cut;
    std::size_t end = 15;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    return cut.substr(0, end);
}

struct Start {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* arg) {
    const std::unique_ptr<Start> start(static_cast<Start*>(arg));
    if (!start->name.empty()) ::pthread_setname_np(::pthread_self(), start->name.c_str());
    start->body();
    return nullptr;
}

// pthread refuses sizes below its minimum, and some systems sizes that are not whole pages.
std::size_t usable_stack_size(std::size_t requested) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t page_size = page > 0 ? static_cast<std::size_t>(page) : 4096;
    const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    const std::size_t size = requested < minimum ? minimum : requested;
    return (size + page_size - 1) / page_size * page_size;
}

}  // namespace

void Thread::FreeState::operator()(State* state) const { delete state; }

void Thread::join() {
    if (!joinable()) return;
    ::pthread_join(state_->handle, nullptr);
    state_.reset();
}

Result<Thread> spawn_thread(const std::string& name, std::size_t stack_size, std::function<void()> body) {
    pthread_attr_t attr;
    if (const int rc = ::pthread_attr_init(&attr); rc != 0) return IoError::from_os(rc);
    if (const int rc = ::pthread_attr_setstacksize(&attr, usable_stack_size(stack_size)); rc != 0) {
        ::pthread_attr_destroy(&attr);
        return IoError::from_os(rc);
    }
    auto start = std::make_unique<Start>(Start{os_thread_name(name), std::move(body)});
    Thread::StatePtr state(new Thread::State{});
    // pthread_create reports its error as the return value, not in errno; EAGAIN is the thread
    // limit and maps to WouldBlock.
    const int rc = ::pthread_create(&state->handle, &attr, thread_main, start.get());
    ::pthread_attr_destroy(&attr);
    if (rc != 0) return IoError::from_os(rc);
    (void)start.release();  // now owned by the new thread
    Thread thread;
    thread.state_ = std::move(state);
    return thread;
}

std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(::syscall(SYS_gettid)); }

std::size_t available_parallelism() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace caserun::platform
