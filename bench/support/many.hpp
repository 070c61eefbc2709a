// The tables of the benchmarks at scale: how many trivial cases, and their names.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// BENCH_CASES from the environment, 2,000 when unset or not a positive number.
std::size_t many_count();

// The name of the i-th case declared out of `count`: "case_NNNNN", the numbers scrambled so that
// declaration order is not name order.
std::string many_name(std::size_t count, std::size_t i);

}  // namespace bench
