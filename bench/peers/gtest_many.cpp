// The GoogleTest side of the benchmarks at scale: the same BENCH_CASES trivial tests, with the
// same names in the same order as many_cases, registered at start-up. With BENCH_THREAD_PER_CASE
// set, each test body starts and joins a thread named after the test with a 2 MiB stack, the
// least a runner that gives every case a thread of its own can spend: the floor.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <string>

#include "bench/support/many.hpp"

namespace {

void* named_body(void* name) {
    ::pthread_setname_np(::pthread_self(), static_cast<const std::string*>(name)->substr(0, 15).c_str());
    return nullptr;
}

class Trivial : public ::testing::Test {
public:
    Trivial(const std::string* name, bool thread) : name_(name), thread_(thread) {}
    void TestBody() override {
        if (!thread_) return;
        pthread_attr_t attr;
        ::pthread_attr_init(&attr);
        ::pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
        pthread_t thread;
        if (::pthread_create(&thread, &attr, named_body, const_cast<std::string*>(name_)) != 0) std::abort();
        ::pthread_attr_destroy(&attr);
        ::pthread_join(thread, nullptr);
    }

private:
    const std::string* name_;
    bool thread_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const bool thread = std::getenv("BENCH_THREAD_PER_CASE") != nullptr;
    const std::size_t count = bench::many_count();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string* name = new std::string(bench::many_name(count, i));
        ::testing::RegisterTest("Many", name->c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [name, thread]() -> ::testing::Test* { return new Trivial(name, thread); });
    }
    return RUN_ALL_TESTS();
}
