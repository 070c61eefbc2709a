// BENCH_CASES trivial cases (2,000 by default) declared at start-up, in a scrambled order, and
// run by the runner's own entry with the process's command line: the runner's side of the
// benchmarks at scale (many_cases, many_list, many_startup, many_memory).
#include <cstdio>
#include <cstdlib>

#include "bench/support/many.hpp"
#include "caserun/main.hpp"
#include "caserun/register.hpp"

int main(int argc, char** argv) {
    const std::size_t count = bench::many_count();
    for (std::size_t i = 0; i < count; ++i) {
        caserun::register_case(caserun::declare_case(bench::many_name(count, i), caserun::CaseKind::unit,
                                                     caserun::wrap_case([] {})));
    }
    caserun::run_case_table(argc, argv, caserun::registered_cases());
    return 0;
}
