// A peer's case body run as the suite's runner runs a case: on a thread of its own.
#include "bench/support/case_thread.hpp"

#include <pthread.h>

#include <cstdlib>

namespace bench {
namespace {

struct ThreadBody {
    const std::string& name;
    const std::function<void()>& body;
};

void* thread_main(void* raw) {
    const auto* work = static_cast<const ThreadBody*>(raw);
    ::pthread_setname_np(::pthread_self(), work->name.substr(0, 15).c_str());
    work->body();
    return nullptr;
}

}  // namespace

void run_case_body(const std::string& name, const std::function<void()>& body) {
    static const bool thread_per_case = std::getenv("BENCH_THREAD_PER_CASE") != nullptr;
    if (!thread_per_case) return body();
    ThreadBody work{name, body};
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
    pthread_t thread;
    if (::pthread_create(&thread, &attr, thread_main, &work) != 0) std::abort();
    ::pthread_attr_destroy(&attr);
    ::pthread_join(thread, nullptr);
}

}  // namespace bench
