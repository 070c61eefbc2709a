// The GoogleTest side of the benchmarks at scale: the same BENCH_CASES trivial tests, with the
// same names in the same order as many_cases, registered at start-up. With BENCH_THREAD_PER_CASE
// set, each test body runs on a thread of its own (bench::run_case_body): the least a runner that
// gives every case a thread of its own can spend, the floor.
#include <gtest/gtest.h>

#include <string>

#include "bench/support/case_thread.hpp"
#include "bench/support/many.hpp"

namespace {

class Trivial : public ::testing::Test {
public:
    explicit Trivial(const std::string* name) : name_(name) {}
    void TestBody() override {
        bench::run_case_body(*name_, [] {});
    }

private:
    const std::string* name_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::size_t count = bench::many_count();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string* name = new std::string(bench::many_name(count, i));
        ::testing::RegisterTest("Many", name->c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [name]() -> ::testing::Test* { return new Trivial(name); });
    }
    return RUN_ALL_TESTS();
}
