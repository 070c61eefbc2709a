// The tables of the benchmarks at scale: how many trivial cases, and their names.
#include "bench/support/many.hpp"

#include <cstdio>
#include <cstdlib>

namespace bench {

std::size_t many_count() {
    const char* text = std::getenv("BENCH_CASES");
    const long value = text ? std::atol(text) : 0;
    return value > 0 ? static_cast<std::size_t>(value) : 2000;
}

std::string many_name(std::size_t count, std::size_t i) {
    // 7919 is prime, so i * 7919 mod count visits every number below count once unless 7919
    // divides count.
    char name[32];
    std::snprintf(name, sizeof name, "case_%05zu", i * 7919 % count);
    return name;
}

}  // namespace bench
